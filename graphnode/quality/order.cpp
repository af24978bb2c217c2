// order.cpp -- stage 4 of the quality layout: the order of the nodes in every row, with few
// crossings.  Each run starts from an initial order (a depth-first search down from the
// sources; every run but the first with its roots and its nodes' first edges shuffled by a
// generator seeded with the run's number), then alternates sweeps down and up: a row is
// sorted by the median of its neighbours' places in the row before it (ties by barycenter,
// then by its place), or in some sweeps (which, by the run's number) by the barycenter of
// its neighbours in both rows beside it, their places taken as fractions of their rows;
// nodes without such neighbours keep their places; then transposition swaps neighbours in
// a row while that takes crossings out (on odd sweeps also on a tie, as long as the sweeps
// take some out), checking the pairs beside each swap again.  Odd runs (or a lone run) on
// graphs whose rows are small enough then sift their best order: every node in turn moves to
// the place in its row, of those up to 128 from its own, where its segments cross the
// fewest, followed by a transposition, for a few passes while that takes crossings out.  The
// crossings of every pair of rows are counted exactly with Barth, Juenger and Mutzel's
// accumulator tree, again only for the pairs next to a row that changed, and the best order
// of the run is kept.  The runs (count by effort and size) run on worker threads; the order
// with the fewest crossings wins, ties to the lowest run, so the order does not depend on
// the threads.  The caller's thread polls the interpreter while the workers run and stops
// them when it must stop; what a worker throws is thrown again on the caller's thread.
// Before: the layered graph (routes.cpp).  After: piece->order, pos, crossings.

#include "piece.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The layered graph as the ordering sees it: nodes renumbered row by row (within a row by
// their ids), so that the places that a row's neighbours look up lie close together.
struct Rows {
    u32 size = 0;
    int rows = 0;
    std::vector<u32> row_first, level, up_first, up, down_first, down;
    std::vector<u32> node_of, roots;             // roots: named nodes without up, by id
    u32 named = 0;
};

void make_rows(const Piece &p, Rows *v, WorkGate *gate)
{
    v->size = p.size;
    v->named = p.named;
    v->rows = p.rows;
    v->row_first = p.row_first;
    std::vector<u32> gid(p.size), cursor(p.row_first.begin(), p.row_first.end() - 1);
    v->node_of.resize(p.size);
    v->level.resize(p.size);
    for (u32 x = 0; x < p.size; ++x) {
        u32 g = cursor[p.level[x]]++;
        gid[x] = g;
        v->node_of[g] = x;
        v->level[g] = static_cast<u32>(p.level[x]);
    }
    auto lists = [&](const std::vector<u32> &first, const std::vector<u32> &list,
                     std::vector<u32> *gfirst, std::vector<u32> *glist) {
        gfirst->assign(p.size + 1, 0);
        glist->clear();
        glist->reserve(list.size());
        for (u32 g = 0; g < p.size; ++g) {
            gate->step();
            u32 x = v->node_of[g];
            for (u32 k = first[x]; k < first[x + 1]; ++k) {
                glist->push_back(gid[list[k]]);
            }
            (*gfirst)[g + 1] = static_cast<u32>(glist->size());
        }
    };
    lists(p.up_first, p.up, &v->up_first, &v->up);
    lists(p.down_first, p.down, &v->down_first, &v->down);
    v->roots.clear();
    for (u32 x = 0; x < p.named; ++x) {
        if (p.up_first[x] == p.up_first[x + 1]) {
            v->roots.push_back(gid[x]);
        }
    }
}

u64 count_row_pair(const Rows &p, const std::vector<u32> &order, const std::vector<u32> &pos,
                   int r, std::vector<u64> *tree, std::vector<u32> *scratch, WorkGate *gate);

constexpr u32 sift_window = 128;
constexpr u64 transpose_checks = 64;

struct Config {
    int runs, sweeps, patience, transpose_passes;
    bool sift;                                   // sifting after the sweeps
    int sift_passes;
};

// Transposition passes on graphs of long edges.  Two long edges cross as chains of route
// points, and a swap on a tie can move their crossing a row along them, so that taking out
// two crossings of the same two chains can take as many passes as the rows between them; the
// passes go on taking crossings out there long after they stop elsewhere.  So where the
// connections have more than long_edge_points route points each on average, the passes are
// multiplied by the square of the excess (in route points a connection), up to
// long_edge_most times 4 + E.  Passes stop anyway once one takes nothing out.
constexpr u64 long_edge_points = 4;
constexpr u64 long_edge_most = 25;

int long_edge_passes(const Rows &p, int passes, int effort)
{
    const u64 points = p.size - p.named, edges = p.up.size() - points;
    if (edges == 0 || points <= long_edge_points * edges) {
        return passes;
    }
    const u64 excess = points - long_edge_points * edges;
    const u64 most = long_edge_most * static_cast<u64>(4 + std::min(effort, 100));
    if (excess >= edges * most) {
        return static_cast<int>(most);
    }
    // passes (excess / edges)^2, within [passes, most]; excess < edges most keeps it small.
    using u128 = unsigned __int128;
    const u128 grown = u128{static_cast<u64>(passes)} * excess * excess / (u128{edges} * edges);
    return static_cast<int>(std::max<u64>(static_cast<u64>(passes),
                                          static_cast<u64>(std::min<u128>(grown, most))));
}

Config config_for(const Rows &p, int effort)
{
    const u64 work = u64{p.size} + p.up.size();
    const u64 full = 60000;                          // graphs up to this get every run
    const u64 huge = 16000000;                       // graphs over this get little patience
    u64 runs = 1 + 2 * static_cast<u64>(effort);
    if (work > full) {
        runs = 1 + 2 * static_cast<u64>(effort) * full / work;
    }
    Config c;
    c.runs = static_cast<int>(std::min<u64>(runs, 1000));
    c.sweeps = 8 + 3 * std::min(effort, 100);
    c.patience = 4 + std::min(effort, 100) / 2;
    c.transpose_passes = long_edge_passes(p, 4 + std::min(effort, 100), effort);
    // Sifting a node looks at up to sift_window places on either side of it: a pass costs
    // the row's size times the places looked at, times the segments.
    u64 looks = 0;
    for (int r = 0; r < p.rows; ++r) {
        u64 n = p.row_first[r + 1] - p.row_first[r];
        looks += n * std::min<u64>(n, 2 * sift_window + 1);
    }
    c.sift = looks <= u64{16000000};
    c.sift_passes = 2 + std::min(effort, 100) / 4;
    // On large pieces the sweeps still take crossings out when their count runs out, but
    // transposition passes cost more than they take out; on the largest, a run whose best
    // order comes early stops two sweeps after it.
    if (work > 4 * full) {
        c.transpose_passes = std::min(c.transpose_passes, 4);
    }
    if (work > huge) {
        c.patience = std::min(c.patience, 2);
    }
    return c;
}

u64 mix(u64 x)                                       // splitmix64's finaliser
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

class Run {
public:
    Run(const Rows &p, const Config &c, WorkGate *gate) : p_(p), c_(c), gate_(gate) {}
    void lay(int number);                            // fills best, best_total
    std::vector<u32> best;
    u64 best_total = 0;

private:
    void initial(int number);
    bool sort_row(int r, bool by_up, bool both);
    void neighbours(u32 v, bool by_up, std::vector<u32> *out) const;
    void build_lists(int r);
    void changed(int r);
    i64 sift_row(int r);
    i64 transpose_row(int r, bool ties);
    void transpose(bool ties);
    void load_best();
    void recount(bool all);
#ifdef GRAPHNODE_CHECKS
    i64 counted();
    void check_taken(i64 before, i64 taken, const char *step);
#endif

    const Rows &p_;
    const Config &c_;
    WorkGate *gate_;
    std::vector<u32> order_, pos_;
    std::vector<u64> pair_;
    std::vector<std::uint8_t> dirty_, candidate_;
    std::vector<u64> tree_;
    std::vector<u32> scratch_, snapshot_, work_;
    std::vector<i64> cost_;
    // Per node, the sorted places of its neighbours up and down, at its own entries of the
    // layered graph's lists; per row, whether they are up to date.
    std::vector<u32> up_places_, down_places_;
    std::vector<std::uint8_t> up_fresh_, down_fresh_;
    u64 total_ = 0;
    struct Key {
        i64 median2, sum, count;
        u32 place, node;
    };
    std::vector<Key> keys_;
    std::vector<u32> free_;
};

void Run::initial(int number)
{
    const u32 size = p_.size;
    order_.assign(size, 0);
    pos_.assign(size, 0);
    std::vector<u32> cursor(p_.row_first.begin(), p_.row_first.end() - 1);
    std::vector<std::uint8_t> seen(size, 0);
    std::vector<u32> roots = p_.roots;
    u64 state = static_cast<u64>(number);
    if (number > 0) {
        for (std::size_t i = roots.size(); i > 1; --i) {
            state = mix(state);
            std::swap(roots[i - 1], roots[state % i]);
        }
    }
    std::vector<std::pair<u32, u32>> stack;          // node, down entries taken
    auto place = [&](u32 v) {
        seen[v] = 1;
        u32 r = static_cast<u32>(p_.level[v]);
        pos_[v] = cursor[r] - p_.row_first[r];
        order_[cursor[r]++] = v;
        stack.emplace_back(v, 0);
    };
    for (u32 root : roots) {
        if (seen[root]) {
            continue;
        }
        place(root);
        while (!stack.empty()) {
            gate_->step();
            auto [v, taken] = stack.back();
            u32 d = p_.down_first[v + 1] - p_.down_first[v];
            if (taken == d) {
                stack.pop_back();
                continue;
            }
            stack.back().second = taken + 1;
            u32 first = number == 0 ? 0 : static_cast<u32>(mix(state ^ (u64{v} << 20)) % d);
            u32 w = p_.down[p_.down_first[v] + (first + taken) % d];
            if (!seen[w]) {
                place(w);
            }
        }
    }
}

void Run::neighbours(u32 v, bool by_up, std::vector<u32> *out) const
{
    out->clear();
    const std::vector<u32> &first = by_up ? p_.up_first : p_.down_first;
    const std::vector<u32> &list = by_up ? p_.up : p_.down;
    for (u32 i = first[v]; i < first[v + 1]; ++i) {
        out->push_back(pos_[list[i]]);
    }
}

// Sorts row r by its neighbours in the row above (by_up) or below; true if it changed.
bool Run::sort_row(int r, bool by_up, bool both)
{
    const u32 begin = p_.row_first[r], end = p_.row_first[r + 1];
    keys_.clear();
    free_.clear();
    // Both rows: places as fractions of their rows, (2 place + 1) / (2 size), over a common
    // denominator.
    const i64 above = r > 0 ? p_.row_first[r] - p_.row_first[r - 1] : 1;
    const i64 below = r + 1 < p_.rows ? p_.row_first[r + 2] - p_.row_first[r + 1] : 1;
    for (u32 i = begin; i < end; ++i) {
        gate_->step();
        u32 v = order_[i];
        if (both) {
            i64 sum = 0, d = 0;
            for (u32 k = p_.up_first[v]; k < p_.up_first[v + 1]; ++k, ++d) {
                sum += (2 * i64{pos_[p_.up[k]]} + 1) * below;
            }
            for (u32 k = p_.down_first[v]; k < p_.down_first[v + 1]; ++k, ++d) {
                sum += (2 * i64{pos_[p_.down[k]]} + 1) * above;
            }
            if (d > 0) {
                keys_.push_back({0, sum, d, i - begin, v});
                free_.push_back(i);
            }
            continue;
        }
        neighbours(v, by_up, &scratch_);
        if (scratch_.empty()) {
            continue;
        }
        std::sort(scratch_.begin(), scratch_.end());
        std::size_t d = scratch_.size();
        i64 median2 = d % 2 ? 2 * i64{scratch_[d / 2]}
                            : i64{scratch_[d / 2 - 1]} + scratch_[d / 2];
        i64 sum = 0;
        for (u32 x : scratch_) {
            sum += x;
        }
        keys_.push_back({median2, sum, static_cast<i64>(d), i - begin, v});
        free_.push_back(i);
    }
    std::sort(keys_.begin(), keys_.end(), [](const Key &x, const Key &y) {
        if (x.median2 != y.median2) {
            return x.median2 < y.median2;
        }
        __int128 l = static_cast<__int128>(x.sum) * y.count;
        __int128 rr = static_cast<__int128>(y.sum) * x.count;
        if (l != rr) {
            return l < rr;
        }
        return x.place < y.place;
    });
    bool changed = false;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        u32 slot = free_[k];
        u32 v = keys_[k].node;
        if (order_[slot] != v) {
            changed = true;
            order_[slot] = v;
            pos_[v] = slot - begin;
        }
    }
    return changed;
}

// Crossings among the segments of node a and node b towards one row (first and places: their
// neighbours' sorted places there), with a left of b (ab) and the other way round (ba).
inline void pair_counts(const std::vector<u32> &first, const std::vector<u32> &places, u32 a,
                        u32 b, u64 *ab, u64 *ba)
{
    const u32 *x = places.data() + first[a], *xe = places.data() + first[a + 1];
    const u32 *y = places.data() + first[b], *ye = places.data() + first[b + 1];
    if (x == xe || y == ye) {
        return;
    }
    if (xe - x == 1 && ye - y == 1) {
        *ab += *x > *y;
        *ba += *x < *y;
        return;
    }
    if ((xe - x) * (ye - y) <= 16) {
        for (const u32 *i = x; i < xe; ++i) {
            for (const u32 *j = y; j < ye; ++j) {
                *ab += *i > *j;
                *ba += *i < *j;
            }
        }
        return;
    }
    const std::size_t ny = static_cast<std::size_t>(ye - y);
    std::size_t below = 0, not_above = 0;        // entries of y < *i and <= *i
    for (const u32 *i = x; i < xe; ++i) {
        while (below < ny && y[below] < *i) {
            ++below;
        }
        while (not_above < ny && y[not_above] <= *i) {
            ++not_above;
        }
        *ab += below;
        *ba += ny - not_above;
    }
}

// The sorted places of the neighbours up and down of every node of row r, where the row
// above or below has changed since they were made.
void Run::build_lists(int r)
{
    const u32 begin = p_.row_first[r], end = p_.row_first[r + 1];
    auto make = [&](const std::vector<u32> &first, const std::vector<u32> &list,
                    std::vector<u32> *places) {
        for (u32 v = begin; v < end; ++v) {
            gate_->step();
            for (u32 k = first[v]; k < first[v + 1]; ++k) {
                (*places)[k] = pos_[list[k]];
            }
            if (first[v + 1] - first[v] > 1) {
                std::sort(places->begin() + first[v], places->begin() + first[v + 1]);
            }
        }
    };
    if (!up_fresh_[r]) {
        make(p_.up_first, p_.up, &up_places_);
        up_fresh_[r] = 1;
    }
    if (!down_fresh_[r]) {
        make(p_.down_first, p_.down, &down_places_);
        down_fresh_[r] = 1;
    }
}

// Row r's order has changed: its crossings are to be counted again, and the lists of the
// rows beside it made again.
void Run::changed(int r)
{
    dirty_[r] = 1;
    if (r > 0) {
        down_fresh_[r - 1] = 0;
    }
    if (r + 1 < p_.rows) {
        up_fresh_[r + 1] = 0;
    }
}

// Sifting: every node of row r in turn moves to the place in its row, of those at most
// sift_window places from where it stands, where its segments cross the fewest others (ties
// to where it stands, then leftmost); returns the crossings taken out.
i64 Run::sift_row(int r)
{
    const u32 begin = p_.row_first[r], end = p_.row_first[r + 1];
    const u32 n = end - begin;
    if (n < 2) {
        return 0;
    }
    build_lists(r);
    snapshot_.assign(order_.begin() + begin, order_.begin() + end);
    i64 gain = 0;
    for (u32 v : snapshot_) {
        const u32 at = pos_[v];
        // T(k): crossings of v's segments with the others' when v stands at place k.
        // Only the places lo .. hi - 1 are looked at: T counts the crossings with the nodes
        // there, those with the nodes further off stay as they are.
        const u32 lo = at > sift_window ? at - sift_window : 0;
        const u32 hi = std::min(n, at + sift_window + 1);
        i64 t = 0, best_t, here = 0;
        u32 best_k = lo;
        cost_.resize(n);
        for (u32 j = lo; j < hi; ++j) {
            if (j == at) {
                continue;
            }
            gate_->step();
            u64 vw = 0, wv = 0;
            const u32 w = order_[begin + j];
            pair_counts(p_.up_first, up_places_, v, w, &vw, &wv);
            pair_counts(p_.down_first, down_places_, v, w, &vw, &wv);
            t += static_cast<i64>(vw);
            cost_[j] = static_cast<i64>(wv) - static_cast<i64>(vw);
        }
        best_t = t;
        for (u32 j = lo, k = lo; j < hi; ++j) {
            if (j == at) {
                here = t;
                continue;
            }
            t += cost_[j];
            ++k;
            if (t < best_t) {
                best_t = t;
                best_k = k;
            }
        }
        // here: T at v's own place; best_k: the others left of v at the best place.
        if (best_t >= here) {
            continue;
        }
        gain += here - best_t;
        // Move v from at to best_k (a place among the others).
        if (best_k < at) {
            for (u32 j = at; j > best_k; --j) {
                order_[begin + j] = order_[begin + j - 1];
                pos_[order_[begin + j]] = j;
            }
        } else {
            for (u32 j = at; j < best_k; ++j) {
                order_[begin + j] = order_[begin + j + 1];
                pos_[order_[begin + j]] = j;
            }
        }
        order_[begin + best_k] = v;
        pos_[v] = best_k;
        changed(r);
    }
    return gain;
}

i64 Run::transpose_row(int r, bool ties)
{
    const u32 begin = p_.row_first[r], end = p_.row_first[r + 1];
    if (end - begin < 2) {
        return 0;
    }
    build_lists(r);
    i64 gain = 0;
    bool swapped = false;
    auto swap_at = [&](u32 i, bool tie) {
        const u32 v = order_[i], w = order_[i + 1];
        u64 vw = 0, wv = 0;
        pair_counts(p_.up_first, up_places_, v, w, &vw, &wv);
        pair_counts(p_.down_first, down_places_, v, w, &vw, &wv);
        if (!(wv < vw || (tie && vw > 0 && wv == vw))) {
            return false;
        }
        order_[i] = w;
        order_[i + 1] = v;
        pos_[w] = i - begin;
        pos_[v] = i + 1 - begin;
        gain += static_cast<i64>(vw) - static_cast<i64>(wv);
        swapped = true;
        return true;
    };
    // One scan left to right, then the pairs beside every swap again (strict gains only, at
    // most transpose_checks times the row's size), so that a node can move left by more than
    // one place too.
    work_.clear();
    for (u32 i = begin; i + 1 < end; ++i) {
        gate_->step();
        if (swap_at(i, ties) && i > begin) {
            work_.push_back(i - 1);
        }
    }
    for (u64 budget = u64{end - begin} * transpose_checks; !work_.empty() && budget > 0;
         --budget) {
        gate_->step();
        u32 i = work_.back();
        work_.pop_back();
        if (swap_at(i, false)) {
            if (i > begin) {
                work_.push_back(i - 1);
            }
            if (i + 2 < end) {
                work_.push_back(i + 1);
            }
        }
    }
    if (swapped) {
        changed(r);
        candidate_[r] = 1;
        if (r > 0) {
            candidate_[r - 1] = 1;
        }
        if (r + 1 < p_.rows) {
            candidate_[r + 1] = 1;
        }
    }
    return gain;
}

void Run::transpose(bool ties)
{
#ifdef GRAPHNODE_CHECKS
    const i64 before = counted();
    i64 taken = 0;
#endif
    for (int pass = 0; pass < c_.transpose_passes; ++pass) {
        i64 gain = 0;
        for (int r = 0; r < p_.rows; ++r) {
            if (candidate_[r]) {
                candidate_[r] = 0;
                gain += transpose_row(r, ties);
            }
        }
#ifdef GRAPHNODE_CHECKS
        taken += gain;
#endif
        if (gain < 1) {
            break;
        }
    }
    std::fill(candidate_.begin(), candidate_.end(), 0);
#ifdef GRAPHNODE_CHECKS
    check_taken(before, taken, "transposition");
#endif
}

#ifdef GRAPHNODE_CHECKS
// The crossings of the current order (the changed rows' pairs counted again first).
i64 Run::counted()
{
    recount(false);
    return static_cast<i64>(total_);
}

// The crossings that a step says it took out are those that a count finds gone.
void Run::check_taken(i64 before, i64 taken, const char *step)
{
    if (before - taken != counted()) {
        std::fprintf(stderr, "quality layout invariant broken in order: %s took out other "
                             "crossings than it counted\n", step);
        std::abort();
    }
}
#endif

void Run::recount(bool all)
{
    for (int r = 0; r + 1 < p_.rows; ++r) {
        if (all || dirty_[r] || dirty_[r + 1]) {
            total_ -= pair_[r];
            pair_[r] = count_row_pair(p_, order_, pos_, r, &tree_, &scratch_, gate_);
            total_ += pair_[r];
        }
    }
    std::fill(dirty_.begin(), dirty_.end(), 0);
}

// Makes the run's best order the current one, its crossings counted again.
void Run::load_best()
{
    order_ = best;
    for (int r = 0; r < p_.rows; ++r) {
        for (u32 i = p_.row_first[r]; i < p_.row_first[r + 1]; ++i) {
            pos_[order_[i]] = i - p_.row_first[r];
        }
    }
    recount(true);
    std::fill(up_fresh_.begin(), up_fresh_.end(), 0);
    std::fill(down_fresh_.begin(), down_fresh_.end(), 0);
}

void Run::lay(int number)
{
    const int rows = p_.rows;
    pair_.assign(static_cast<std::size_t>(rows), 0);
    dirty_.assign(static_cast<std::size_t>(rows), 0);
    candidate_.assign(static_cast<std::size_t>(rows), 0);
    up_fresh_.assign(static_cast<std::size_t>(rows), 0);
    down_fresh_.assign(static_cast<std::size_t>(rows), 0);
    up_places_.resize(p_.up.size());
    down_places_.resize(p_.down.size());
    total_ = 0;
    initial(number);
    recount(true);
    best = order_;
    best_total = total_;
    int idle = 0;
    for (int sweep = 0; sweep < c_.sweeps && best_total > 0 && idle < c_.patience; ++sweep) {
        bool down = sweep % 2 == 0;
        // Sweeps that sort by both neighbouring rows: from the third on in a single run, in
        // every second pair of sweeps in runs 0, 2, 3, 5, ..., from the third on in runs
        // 1, 4, 7, ...
        bool late = c_.runs == 1 || number % 3 == 1;
        bool both = late ? sweep >= 2 : sweep % 4 >= 2;
        if (down) {
            for (int r = both ? 0 : 1; r < rows; ++r) {
                if (sort_row(r, true, both)) {
                    changed(r);
                    candidate_[r] = 1;
                }
            }
        } else {
            for (int r = both ? rows : rows - 1; r-- > 0;) {
                if (sort_row(r, false, both)) {
                    changed(r);
                    candidate_[r] = 1;
                }
            }
        }
        if (sweep == 0) {
            std::fill(candidate_.begin(), candidate_.end(), 1);
        }
        transpose(sweep % 2 == 1);
        recount(false);
        if (total_ < best_total) {
            best_total = total_;
            best = order_;
            idle = 0;
        } else {
            ++idle;
        }
    }
    // Odd runs sift (and a lone run): the last of an odd number of runs is then one that
    // does not, so that runs shared out among threads end close together.
    if (!c_.sift || best_total == 0 || (c_.runs > 1 && number % 2 == 0)) {
        return;
    }
    load_best();
    for (int pass = 0; pass < c_.sift_passes; ++pass) {
#ifdef GRAPHNODE_CHECKS
        const i64 before = counted();
#endif
        i64 gain = 0;
        for (int r = 0; r < rows; ++r) {
            gain += sift_row(r);
        }
#ifdef GRAPHNODE_CHECKS
        check_taken(before, gain, "sifting");
#endif
        std::fill(candidate_.begin(), candidate_.end(), 1);
        transpose(false);
        recount(false);
        if (total_ < best_total) {
            best_total = total_;
            best = order_;
        }
        if (gain == 0) {
            break;
        }
    }
}

// The best of a set of runs: fewest crossings, ties to the lowest run number.
struct Best {
    u64 total = 0;
    int number = -1;
    std::vector<u32> order;
    void offer(Run *run, int number_)
    {
        if (number < 0 || run->best_total < total ||
            (run->best_total == total && number_ < number)) {
            total = run->best_total;
            number = number_;
            order.swap(run->best);
        }
    }
};

// The worker threads of one ordering; stops and joins them however the scope is left.
struct Crew {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    ~Crew()
    {
        stop.store(true);
        for (std::thread &t : threads) {
            t.join();
        }
    }
};

void run_on_threads(const Rows &p, const Config &c, unsigned threads, WorkGate *gate,
                    Best *best)
{
    const unsigned workers = std::min({threads, 64u, static_cast<unsigned>(c.runs)});
    std::vector<Best> bests(workers);
    std::vector<std::exception_ptr> failures(workers);
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable done_cv;
    unsigned done = 0;
    {
        Crew crew;
        auto work = [&](unsigned w) {
            try {
                WorkGate own;
                own.stop = &crew.stop;
                Run run(p, c, &own);
                for (int k; (k = next.fetch_add(1)) < c.runs;) {
                    run.lay(k);
                    bests[w].offer(&run, k);
                }
            } catch (const WorkStopped &) {
            } catch (...) {
                failures[w] = std::current_exception();
                crew.stop.store(true);
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            done_cv.notify_one();
        };
        unsigned started = 0;
        for (unsigned w = 0; w < workers; ++w) {
            try {
                crew.threads.emplace_back(work, w);
                ++started;
            } catch (const std::system_error &) {
                break;
            }
        }
        if (started == 0) {
            Run run(p, c, gate);
            for (int k = 0; k < c.runs; ++k) {
                run.lay(k);
                best->offer(&run, k);
            }
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        while (done < started) {
            done_cv.wait_for(lock, std::chrono::milliseconds(1));
            lock.unlock();
            if (gate->poller != nullptr && poll_interp(gate->poller)) {
                throw LayoutStopped{};                   // the crew stops and joins
            }
            lock.lock();
        }
    }
    for (unsigned w = 0; w < workers; ++w) {
        if (failures[w]) {
            std::rethrow_exception(failures[w]);
        }
    }
    for (unsigned w = 0; w < workers; ++w) {
        if (bests[w].number >= 0) {
            if (best->number < 0 || bests[w].total < best->total ||
                (bests[w].total == best->total && bests[w].number < best->number)) {
                best->total = bests[w].total;
                best->number = bests[w].number;
                best->order.swap(bests[w].order);
            }
        }
    }
}

u64 count_row_pair(const Rows &p, const std::vector<u32> &order, const std::vector<u32> &pos,
                   int r, std::vector<u64> *tree, std::vector<u32> *scratch, WorkGate *gate)
{
    const u32 lower = p.row_first[r + 2] - p.row_first[r + 1];
    u32 first = 1;
    while (first < lower) {
        first <<= 1;
    }
    tree->assign(2 * std::size_t{first} - 1, 0);
    u64 crossings = 0;
    for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
        gate->step();
        u32 u = order[i];
        scratch->clear();
        for (u32 k = p.down_first[u]; k < p.down_first[u + 1]; ++k) {
            scratch->push_back(pos[p.down[k]]);
        }
        std::sort(scratch->begin(), scratch->end());
        for (u32 q : *scratch) {
            std::size_t index = q + first - 1;
            ++(*tree)[index];
            while (index > 0) {
                if (index % 2 == 1) {
                    crossings += (*tree)[index + 1];
                }
                index = (index - 1) / 2;
                ++(*tree)[index];
            }
        }
    }
    return crossings;
}

} // namespace

void order_rows(Piece *piece, int effort, unsigned threads, WorkGate *gate)
{
    Rows rows;
    make_rows(*piece, &rows, gate);
    const Config c = config_for(rows, effort);
    Best best;
    if (threads > 1 && c.runs > 1 && u64{rows.size} + rows.up.size() >= 500) {
        run_on_threads(rows, c, threads, gate, &best);
    } else {
        Run run(rows, c, gate);
        for (int k = 0; k < c.runs; ++k) {
            run.lay(k);
            best.offer(&run, k);
        }
    }
    piece->crossings = best.total;
    piece->order.resize(piece->size);
    piece->pos.assign(piece->size, 0);
    for (int r = 0; r < piece->rows; ++r) {
        for (u32 i = piece->row_first[r]; i < piece->row_first[r + 1]; ++i) {
            u32 v = rows.node_of[best.order[i]];
            piece->order[i] = v;
            piece->pos[v] = i - piece->row_first[r];
        }
    }
}
