// layers.cpp -- stage 2 of the quality layout: every named node's row, so that every edge
// runs at least one row down and the rows that edges cross, weighted by how many connections
// run between the same two nodes, are few.
//   - The cheap layering: longest path from the sources, and longest path from the sinks,
//     each followed by passes that move each node whose edges down outweigh its edges up as
//     far down as its lower neighbours allow, and each whose edges up outweigh as far up;
//     the shorter of the two.
//   - Network simplex (Gansner, Koutsofios, North, Vo) from it: a tight spanning tree grown
//     as Prim's algorithm grows one (two heaps of boundary edges by slack, the tree shifted
//     as a whole), cut values from a postorder, then pivots: a tree edge of negative cut
//     value leaves, the boundary edge of least slack across its cut enters, the smaller side
//     of the cut is shifted, the cut values on the cycle are updated and the subtree below
//     the cycle's top is numbered again.  Its work is counted (edges looked at, nodes moved
//     or numbered) and bounded by (nodes + edges) times a factor that grows with the effort
//     (quality.h says how much); where the bound is reached it works on by stretches of the
//     same work as long as each takes out at least 1/200 of the rows crossed, which takes
//     graphs with long edges (cyclic ones) to the least length their size allows.
// The result with fewer crossed rows is kept (network simplex on a tie), then balanced: a
// node whose edges up and down weigh the same moves to the least crowded row it may take.
// Before: piece->turned.  After: piece->rank, 0 for the top row, upper(e) above lower(e).

#include "piece.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>

namespace {

constexpr u32 none = ~u32{0};

// The piece's edges as laid out, duplicates merged into one edge weighted by their count.
struct Simple {
    u32 n = 0, m = 0;
    std::vector<u32> tail, head;
    std::vector<i64> weight;
    std::vector<u32> inc_first, inc;             // every edge at each node
};

void build_simple(const Piece &p, Simple *s, WorkGate *gate)
{
    // The edges by upper node (a counting sort), each node's by lower node.
    const u32 n = p.named;
    const std::size_t m = p.from.size();
    std::vector<u32> first(n + 1, 0), lower(m);
    for (std::size_t e = 0; e < m; ++e) {
        ++first[p.upper(static_cast<u32>(e)) + 1];
    }
    for (u32 v = 0; v < n; ++v) {
        first[v + 1] += first[v];
    }
    std::vector<u32> at(first.begin(), first.end() - 1);
    for (std::size_t e = 0; e < m; ++e) {
        gate->step();
        lower[at[p.upper(static_cast<u32>(e))]++] = p.lower(static_cast<u32>(e));
    }
    s->n = n;
    for (u32 v = 0; v < n; ++v) {
        gate->step();
        std::sort(lower.begin() + first[v], lower.begin() + first[v + 1]);
        for (u32 i = first[v]; i < first[v + 1]; ++i) {
            if (i > first[v] && lower[i] == lower[i - 1]) {
                ++s->weight.back();
                continue;
            }
            s->tail.push_back(v);
            s->head.push_back(lower[i]);
            s->weight.push_back(1);
        }
    }
    s->m = static_cast<u32>(s->tail.size());
    s->inc_first.assign(s->n + 1, 0);
    for (u32 e = 0; e < s->m; ++e) {
        ++s->inc_first[s->tail[e] + 1];
        ++s->inc_first[s->head[e] + 1];
    }
    for (u32 v = 0; v < s->n; ++v) {
        s->inc_first[v + 1] += s->inc_first[v];
    }
    s->inc.resize(2 * std::size_t{s->m});
    at.assign(s->inc_first.begin(), s->inc_first.end() - 1);
    for (u32 e = 0; e < s->m; ++e) {
        s->inc[at[s->tail[e]]++] = e;
        s->inc[at[s->head[e]]++] = e;
    }
}

i64 length(const Simple &s, const std::vector<i64> &rank)
{
    i64 total = 0;
    for (u32 e = 0; e < s.m; ++e) {
        total += s.weight[e] * (rank[s.head[e]] - rank[s.tail[e]]);
    }
    return total;
}

// Passes bottom up and top down: a node whose edges down outweigh its edges up moves as far
// down as its lower neighbours allow, one whose edges up outweigh moves as far up; until a
// pass moves nothing, or 8 passes.
void promote(const Simple &s, const std::vector<u32> &topo_order, std::vector<i64> *rankp,
             WorkGate *gate)
{
    std::vector<i64> &rank = *rankp;
    const std::vector<u32> *topo = &topo_order;
    for (int pass = 0; pass < 8; ++pass) {
        bool moved = false;
        const bool down = pass % 2 == 0;
        for (std::size_t j = 0; j < topo->size(); ++j) {
            u32 v = (*topo)[down ? topo->size() - 1 - j : j];
            i64 in_w = 0, out_w = 0, lowest = -1, highest = -1;
            for (u32 i = s.inc_first[v]; i < s.inc_first[v + 1]; ++i) {
                gate->step();
                u32 e = s.inc[i];
                if (s.tail[e] == v) {
                    out_w += s.weight[e];
                    i64 r = rank[s.head[e]] - 1;
                    lowest = lowest < 0 ? r : std::min(lowest, r);
                } else {
                    in_w += s.weight[e];
                    highest = std::max(highest, rank[s.tail[e]] + 1);
                }
            }
            if (down && out_w > in_w && lowest > rank[v]) {
                rank[v] = lowest;
                moved = true;
            } else if (!down && in_w > out_w && highest >= 0 && highest < rank[v]) {
                rank[v] = highest;
                moved = true;
            }
        }
        if (!moved && pass > 0) {
            break;
        }
    }
}

// Longest path from the sources, then nodes pulled down; fills topo with a topological order.
void cheap_layering(const Simple &s, std::vector<i64> *rankp, std::vector<u32> *topo,
                    WorkGate *gate)
{
    std::vector<i64> &rank = *rankp;
    rank.assign(s.n, 0);
    std::vector<u32> indeg(s.n, 0);
    for (u32 e = 0; e < s.m; ++e) {
        ++indeg[s.head[e]];
    }
    topo->clear();
    for (u32 v = 0; v < s.n; ++v) {
        if (indeg[v] == 0) {
            topo->push_back(v);
        }
    }
    for (std::size_t k = 0; k < topo->size(); ++k) {
        u32 v = (*topo)[k];
        for (u32 i = s.inc_first[v]; i < s.inc_first[v + 1]; ++i) {
            gate->step();
            u32 e = s.inc[i];
            if (s.tail[e] != v) {
                continue;
            }
            u32 w = s.head[e];
            rank[w] = std::max(rank[w], rank[v] + 1);
            if (--indeg[w] == 0) {
                topo->push_back(w);
            }
        }
    }
    promote(s, *topo, &rank, gate);
    // The same from the sinks: every node as low as its lower neighbours allow.
    std::vector<i64> low(s.n, 0);
    for (std::size_t k = topo->size(); k-- > 0;) {
        u32 v = (*topo)[k];
        for (u32 i = s.inc_first[v]; i < s.inc_first[v + 1]; ++i) {
            gate->step();
            u32 e = s.inc[i];
            if (s.tail[e] == v) {
                low[v] = std::max(low[v], low[s.head[e]] + 1);
            }
        }
    }
    const i64 deepest = *std::max_element(low.begin(), low.end());
    for (i64 &r : low) {
        r = deepest - r;
    }
    promote(s, *topo, &low, gate);
    if (length(s, low) < length(s, rank)) {
        rank.swap(low);
    }
}

class NetworkSimplex {
public:
    NetworkSimplex(const Simple &s, std::vector<i64> *rank, WorkGate *gate, u64 budget,
                   u64 stretches)
        : s_(s), rank_(*rank), gate_(gate), budget_(budget), stretch_(budget),
          stretches_(stretches)
    {
    }
    void run();
    u64 pivots = 0;
    bool bounded = false;

private:
    u32 other(u32 e, u32 v) const { return s_.tail[e] == v ? s_.head[e] : s_.tail[e]; }
    i64 slack(u32 e) const { return rank_[s_.head[e]] - rank_[s_.tail[e]] - 1; }
    bool inside(u32 x, u32 lo, u32 hi) const { return lo <= lim_[x] && lim_[x] <= hi; }
    void spend(u64 steps)
    {
        work_ += steps;
        for (u64 i = 0; i < steps; i += 1024) {
            gate_->step();
        }
    }
    void add_tree_edge(u32 e);
    void remove_tree_edge(u32 e);
    bool tight_tree();
    void number(u32 root, u32 parent_edge, u32 low);
    i64 cut_of(u32 v) const;
    void init_cut_values();
    u32 leave_edge();
    u32 enter_edge(u32 g);
    void pivot(u32 g, u32 f);
#ifdef GRAPHNODE_CHECKS
    void check_cut_values();
#endif

    const Simple &s_;
    std::vector<i64> &rank_;
    WorkGate *gate_;
    u64 budget_, work_ = 0;
    u64 stretch_, stretches_;                    // more work, how much and how often
    std::vector<u32> inc_;                       // s_.inc with tree edges first at each node
    std::vector<u32> tree_count_, slot_tail_, slot_head_;
    std::vector<std::uint8_t> in_tree_;
    std::vector<i64> cut_;
    std::vector<u32> par_edge_, low_, lim_, by_lim_;
    std::vector<u32> tree_list_, tree_pos_;
    std::size_t search_from_ = 0;
};

void NetworkSimplex::add_tree_edge(u32 e)
{
    in_tree_[e] = 1;
    for (u32 x : {s_.tail[e], s_.head[e]}) {
        u32 &slot = s_.tail[e] == x ? slot_tail_[e] : slot_head_[e];
        u32 to = s_.inc_first[x] + tree_count_[x]++;
        u32 moved = inc_[to];
        u32 &moved_slot = s_.tail[moved] == x ? slot_tail_[moved] : slot_head_[moved];
        std::swap(inc_[slot], inc_[to]);
        moved_slot = slot;
        slot = to;
    }
    tree_pos_[e] = static_cast<u32>(tree_list_.size());
    tree_list_.push_back(e);
}

void NetworkSimplex::remove_tree_edge(u32 e)
{
    in_tree_[e] = 0;
    for (u32 x : {s_.tail[e], s_.head[e]}) {
        u32 &slot = s_.tail[e] == x ? slot_tail_[e] : slot_head_[e];
        u32 to = s_.inc_first[x] + --tree_count_[x];
        u32 moved = inc_[to];
        u32 &moved_slot = s_.tail[moved] == x ? slot_tail_[moved] : slot_head_[moved];
        std::swap(inc_[slot], inc_[to]);
        moved_slot = slot;
        slot = to;
    }
}

bool NetworkSimplex::tight_tree()
{
    const u32 n = s_.n;
    using Entry = std::pair<i64, u32>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> tail_in, head_in;
    std::vector<std::uint8_t> joined(n, 0);
    std::vector<i64> stored(n, 0);
    i64 shift = 0;                               // a tree node's rank is stored + shift
    std::vector<u32> stack;
    u32 count = 0;
    auto join = [&](u32 x) {
        joined[x] = 1;
        stored[x] = rank_[x] - shift;
        ++count;
        stack.push_back(x);
        while (!stack.empty()) {
            u32 y = stack.back();
            stack.pop_back();
            for (u32 i = s_.inc_first[y]; i < s_.inc_first[y + 1]; ++i) {
                gate_->step();
                u32 e = s_.inc[i], z = other(e, y);
                if (joined[z]) {
                    continue;
                }
                bool y_tail = s_.tail[e] == y;
                i64 ry = stored[y] + shift;
                i64 sl = y_tail ? rank_[z] - ry - 1 : ry - rank_[z] - 1;
                if (sl == 0) {
                    joined[z] = 1;
                    stored[z] = rank_[z] - shift;
                    ++count;
                    add_tree_edge(e);
                    stack.push_back(z);
                } else if (y_tail) {
                    tail_in.push({rank_[z] - stored[y] - 1, e});
                } else {
                    head_in.push({stored[y] - rank_[z] - 1, e});
                }
            }
        }
    };
    join(0);
    while (count < n) {
        gate_->step();
        while (!tail_in.empty() && joined[s_.head[tail_in.top().second]]) {
            tail_in.pop();
        }
        while (!head_in.empty() && joined[s_.tail[head_in.top().second]]) {
            head_in.pop();
        }
        if (tail_in.empty() && head_in.empty()) {
            return false;                        // not connected: keep the ranks as they are
        }
        bool use_tail = !tail_in.empty() &&
                        (head_in.empty() ||
                         tail_in.top().first - shift <= head_in.top().first + shift);
        u32 e, x;
        if (use_tail) {
            e = tail_in.top().second;
            shift += tail_in.top().first - shift;
            tail_in.pop();
            x = s_.head[e];
        } else {
            e = head_in.top().second;
            shift -= head_in.top().first + shift;
            head_in.pop();
            x = s_.tail[e];
        }
        add_tree_edge(e);
        join(x);
    }
    for (u32 v = 0; v < n; ++v) {
        rank_[v] = stored[v] + shift;
    }
    return true;
}

// Numbers the subtree of root in postorder from low on: par_edge, low, lim and by_lim.
void NetworkSimplex::number(u32 root, u32 parent_edge, u32 low)
{
    std::vector<std::pair<u32, u32>> stack;
    u32 counter = low;
    par_edge_[root] = parent_edge;
    low_[root] = counter;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto &[v, i] = stack.back();
        if (i < tree_count_[v]) {
            u32 e = inc_[s_.inc_first[v] + i++];
            if (e == par_edge_[v]) {
                continue;
            }
            u32 w = other(e, v);
            par_edge_[w] = e;
            low_[w] = counter;
            stack.emplace_back(w, 0);
        } else {
            lim_[v] = counter;
            by_lim_[counter] = v;
            ++counter;
            stack.pop_back();
        }
    }
    spend(counter - low);
}

// The cut value of v's edge to its parent, from those of v's other tree edges.
i64 NetworkSimplex::cut_of(u32 v) const
{
    u32 g = par_edge_[v];
    bool child_is_tail = s_.tail[g] == v;
    i64 cv = s_.weight[g];
    for (u32 i = s_.inc_first[v]; i < s_.inc_first[v + 1]; ++i) {
        u32 e = inc_[i];
        if (e == g) {
            continue;
        }
        bool points_to_head = (s_.tail[e] == v) == child_is_tail;
        cv += points_to_head ? s_.weight[e] : -s_.weight[e];
        if (in_tree_[e]) {
            cv += points_to_head ? -cut_[e] : cut_[e];
        }
    }
    return cv;
}

void NetworkSimplex::init_cut_values()
{
    for (u32 k = 0; k + 1 < s_.n; ++k) {
        gate_->step();
        u32 v = by_lim_[k];
        cut_[par_edge_[v]] = cut_of(v);
    }
}

#ifdef GRAPHNODE_CHECKS
void NetworkSimplex::check_cut_values()
{
    std::vector<i64> kept = cut_;
    init_cut_values();
    for (u32 e = 0; e < s_.m; ++e) {
        if (in_tree_[e] && kept[e] != cut_[e]) {
            std::fprintf(stderr, "quality layout: cut value of edge %u is %lld, not %lld\n", e,
                         static_cast<long long>(kept[e]), static_cast<long long>(cut_[e]));
            std::abort();
        }
    }
}
#endif

// A tree edge of negative cut value: the most negative of the first few found, searching on
// from where the last search stopped; none if there is none.
u32 NetworkSimplex::leave_edge()
{
    const std::size_t t = tree_list_.size();
    u32 best = none;
    int found = 0;
    std::size_t k = search_from_;
    for (std::size_t step = 0; step < t; ++step, ++k) {
        if (k == t) {
            k = 0;
        }
        u32 e = tree_list_[k];
        if (cut_[e] < 0) {
            if (best == none || cut_[e] < cut_[best]) {
                best = e;
            }
            if (++found == 30) {
                break;
            }
        }
        if ((step & 1023) == 0) {
            gate_->step();
        }
    }
    spend(std::min<std::size_t>(t, found == 30 ? (k + t - search_from_) % t + 1 : t));
    search_from_ = k < t ? k : 0;
    return best;
}

// The non-tree edge of least slack that runs from g's head side to its tail side.
u32 NetworkSimplex::enter_edge(u32 g)
{
    u32 t = s_.tail[g], h = s_.head[g];
    bool tail_below = lim_[t] < lim_[h];
    u32 down = tail_below ? t : h;
    u32 lo = low_[down], hi = lim_[down];
    u32 inner = hi - lo + 1;
    u32 best = none;
    i64 best_slack = 0;
    u64 looked = 0;
    auto consider = [&](u32 x) {
        for (u32 i = s_.inc_first[x] + tree_count_[x]; i < s_.inc_first[x + 1]; ++i) {
            u32 e = inc_[i];
            ++looked;
            bool tail_in = inside(s_.tail[e], lo, hi), head_in = inside(s_.head[e], lo, hi);
            bool crosses = tail_below ? (!tail_in && head_in) : (tail_in && !head_in);
            if (crosses && (best == none || slack(e) < best_slack)) {
                best = e;
                best_slack = slack(e);
            }
        }
    };
    if (inner <= s_.n - inner) {
        for (u32 k = lo; k <= hi; ++k) {
            consider(by_lim_[k]);
        }
    } else {
        for (u32 k = 0; k < lo; ++k) {
            consider(by_lim_[k]);
        }
        for (u32 k = hi + 1; k < s_.n; ++k) {
            consider(by_lim_[k]);
        }
    }
    spend(looked + std::min(inner, s_.n - inner));
    return best;
}

void NetworkSimplex::pivot(u32 g, u32 f)
{
    u32 t = s_.tail[g], h = s_.head[g];
    bool tail_below = lim_[t] < lim_[h];
    u32 down = tail_below ? t : h;
    u32 lo = low_[down], hi = lim_[down];
    u32 inner = hi - lo + 1;
    i64 delta = slack(f);
    if (delta > 0) {
        // The tail side moves up by delta, or the head side down by as much.
        if (inner <= s_.n - inner) {
            i64 d = tail_below ? -delta : delta;
            for (u32 k = lo; k <= hi; ++k) {
                rank_[by_lim_[k]] += d;
            }
        } else {
            i64 d = tail_below ? delta : -delta;
            for (u32 k = 0; k < lo; ++k) {
                rank_[by_lim_[k]] += d;
            }
            for (u32 k = hi + 1; k < s_.n; ++k) {
                rank_[by_lim_[k]] += d;
            }
        }
        spend(std::min(inner, s_.n - inner));
    }
    const i64 cv = cut_[g];
    auto walk = [&](u32 v, u32 w, bool dir) {
        u64 steps = 0;
        while (!(low_[v] <= lim_[w] && lim_[w] <= lim_[v])) {
            u32 e = par_edge_[v];
            bool d = v == s_.tail[e] ? dir : !dir;
            cut_[e] += d ? cv : -cv;
            v = other(e, v);
            ++steps;
        }
        spend(steps);
        return v;
    };
    u32 lca = walk(s_.tail[f], s_.head[f], true);
    walk(s_.head[f], s_.tail[f], false);
    cut_[f] = -cv;
    cut_[g] = 0;
    u32 at = tree_pos_[g];
    remove_tree_edge(g);
    add_tree_edge(f);
    tree_list_.pop_back();
    tree_list_[at] = f;
    tree_pos_[f] = at;
    number(lca, par_edge_[lca], low_[lca]);
}

void NetworkSimplex::run()
{
    const u32 n = s_.n, m = s_.m;
    inc_ = s_.inc;
    tree_count_.assign(n, 0);
    slot_tail_.assign(m, 0);
    slot_head_.assign(m, 0);
    for (u32 v = 0; v < n; ++v) {
        for (u32 i = s_.inc_first[v]; i < s_.inc_first[v + 1]; ++i) {
            u32 e = inc_[i];
            (s_.tail[e] == v ? slot_tail_[e] : slot_head_[e]) = i;
        }
    }
    in_tree_.assign(m, 0);
    cut_.assign(m, 0);
    tree_pos_.assign(m, none);
    tree_list_.clear();
    tree_list_.reserve(n);
    par_edge_.assign(n, none);
    low_.assign(n, 0);
    lim_.assign(n, 0);
    by_lim_.assign(n, 0);
    if (!tight_tree()) {
        return;
    }
    number(0, none, 0);
    init_cut_values();
    i64 mark = length(s_, rank_);
    for (;;) {
        if (work_ > budget_) {
            // Another stretch of work while the last one took out at least 1/200 of the
            // length.
            const i64 now = length(s_, rank_);
#ifdef GRAPHNODE_CHECKS
            if (now > mark) {
                std::fprintf(stderr, "quality layout: pivots lengthened edges, %lld to %lld\n",
                             static_cast<long long>(mark), static_cast<long long>(now));
                std::abort();
            }
#endif
            if (stretches_ == 0 || (mark - now) * 200 < now) {
                bounded = true;
                break;
            }
            --stretches_;
            budget_ += stretch_;
            mark = now;
        }
        u32 g = leave_edge();
        if (g == none) {
            break;
        }
        u32 f = enter_edge(g);
        if (f == none) {
            break;
        }
        pivot(g, f);
        ++pivots;
#ifdef GRAPHNODE_CHECKS
        if (n <= 300) {
            check_cut_values();
        }
#endif
    }
}

// Nodes whose edges up and down weigh the same can stand on any row between their neighbours
// at no cost: each moves, in id order, to the row of that range with the fewest named nodes
// (ties to where it stands, then to the top), which narrows the widest rows.
void balance(const Simple &s, std::vector<i64> *rankp, WorkGate *gate)
{
    std::vector<i64> &rank = *rankp;
    i64 deepest = 0;
    for (i64 r : rank) {
        deepest = std::max(deepest, r);
    }
    std::vector<u64> count(static_cast<std::size_t>(deepest) + 1, 0);
    for (i64 r : rank) {
        ++count[static_cast<std::size_t>(r)];
    }
    for (u32 v = 0; v < s.n; ++v) {
        i64 in_w = 0, out_w = 0, top = 0, bottom = deepest;
        for (u32 i = s.inc_first[v]; i < s.inc_first[v + 1]; ++i) {
            gate->step();
            u32 e = s.inc[i];
            if (s.tail[e] == v) {
                out_w += s.weight[e];
                bottom = std::min(bottom, rank[s.head[e]] - 1);
            } else {
                in_w += s.weight[e];
                top = std::max(top, rank[s.tail[e]] + 1);
            }
        }
        if (in_w != out_w || top >= bottom) {
            continue;
        }
        i64 best = rank[v];
        for (i64 r = top; r <= bottom; ++r) {
            if (count[static_cast<std::size_t>(r)] + 1
                < count[static_cast<std::size_t>(best)]) {
                best = r;
            }
        }
        --count[static_cast<std::size_t>(rank[v])];
        ++count[static_cast<std::size_t>(best)];
        rank[v] = best;
    }
}

} // namespace

void assign_layers(Piece *piece, int effort, WorkGate *gate)
{
    Simple s;
    build_simple(*piece, &s, gate);
    std::vector<i64> cheap, ns;
    std::vector<u32> topo;
    cheap_layering(s, &cheap, &topo, gate);
    ns = cheap;
    const u64 e = static_cast<u64>(std::min(effort, 1000));
    const u64 budget = std::min((u64{s.n} + s.m) * (16 + 8 * e) + 250000 * (1 + e),
                                u64{4000000} * (1 + e));
    NetworkSimplex simplex(s, &ns, gate, budget, 8 * (1 + e));
    if (s.n > 1) {
        simplex.run();
    }
    i64 least = *std::min_element(ns.begin(), ns.end());
    for (i64 &r : ns) {
        r -= least;
    }
    piece->pivots = simplex.pivots;
    piece->bounded = simplex.bounded;
    piece->cheap = length(s, cheap) < length(s, ns);
    std::vector<i64> &chosen = piece->cheap ? cheap : ns;
    balance(s, &chosen, gate);
    piece->rank.assign(chosen.begin(), chosen.end());
}
