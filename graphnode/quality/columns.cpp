// columns.cpp -- stage 5 of the quality layout: every node's column, on the grid's spacing
// (6 columns between named nodes, 4 between a named node and a route point, 2 between route
// points).  Nodes join blocks that stand in one column, in the manner of Brandes and Koepf
// (a long edge's route points, a node below its median upper neighbour), so that long edges
// run straight down and bend only where they leave the column; the blocks are packed from
// the left and from the right, each row keeping its order and spacing, and every block
// stands midway.  Where that is more than 2.5 times as wide as the widest row packed
// tight, blocks that bind the width are cut in two and packed again, for a bounded number
// of rounds.  Then lone nodes move towards the median of their neighbours, route points
// that were cut apart are set straight in runs where their rows have room, and those where
// their edge still turns move to where it turns less.  The spacing
// kept by every step means no two nodes overlap.  (Should blocks not be ordered, which a
// sound alignment never causes, least-squares sweeps from the packed rows place the nodes
// instead.)
// Before: piece->order, pos.  After: piece->column, the left-most 0; in each row a named node
// stands at least 6 columns from a named neighbour and 4 from a route point, and two route
// points stand at least 2 apart.

#include "piece.h"

#include <algorithm>

namespace {

int spacing(const Piece &p, u32 a, u32 b)
{
    bool na = a < p.named, nb = b < p.named;
    return na && nb ? 6 : na || nb ? 4 : 2;
}

// Sweeps down and up that move every row's nodes, in their order and spacing, to where their
// segments are shortest in the least-squares sense for the neighbours' current columns (each
// segment weighted 1 between named nodes, 2 to a route point, 8 between route points, so
// long edges run straight): per row an isotonic regression by pooling adjacent violators on
// the columns less the row's spacing so far; block means rounded down, so integers.
void relax(const Piece &p, std::vector<i64> *xp, int sweeps, WorkGate *gate)
{
    // The sweeps work on slots (a node's row start plus its place), so that the columns they
    // look up lie close together: each slot's column, offset (the spacing from its row's
    // first slot) and neighbours' slots with their weights.
    const u32 size = p.size;
    std::vector<i64> xs(size), offset(size);
    std::vector<u32> first(size + 1, 0), nb;
    std::vector<std::uint8_t> weight;
    nb.reserve(2 * p.up.size());
    weight.reserve(2 * p.up.size());
    auto slot = [&](u32 v) { return p.row_first[p.level[v]] + p.pos[v]; };
    auto segment_weight = [&](u32 a, u32 b) {
        bool na = a < p.named, nb_ = b < p.named;
        return static_cast<std::uint8_t>(na && nb_ ? 1 : na || nb_ ? 2 : 8);
    };
    for (int r = 0; r < p.rows; ++r) {
        for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
            gate->step();
            u32 v = p.order[i];
            xs[i] = (*xp)[v];
            offset[i] = i == p.row_first[r] ? 0 : offset[i - 1] + spacing(p, p.order[i - 1], v);
            for (u32 k = p.up_first[v]; k < p.up_first[v + 1]; ++k) {
                nb.push_back(slot(p.up[k]));
                weight.push_back(segment_weight(p.up[k], v));
            }
            for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
                nb.push_back(slot(p.down[k]));
                weight.push_back(segment_weight(p.down[k], v));
            }
            first[i + 1] = static_cast<u32>(nb.size());
        }
    }
    struct Block {
        __int128 num;
        i64 den;
        u32 first;
    };
    std::vector<Block> blocks;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int step = 0; step < p.rows; ++step) {
            int r = sweep % 2 == 0 ? step : p.rows - 1 - step;
            const u32 begin = p.row_first[r], end = p.row_first[r + 1];
            blocks.clear();
            for (u32 i = begin; i < end; ++i) {
                gate->step();
                __int128 num = 0;
                i64 den = 0;
                for (u32 k = first[i]; k < first[i + 1]; ++k) {
                    num += static_cast<__int128>(weight[k]) * xs[nb[k]];
                    den += weight[k];
                }
                if (den == 0) {
                    num = xs[i];
                    den = 1;
                }
                Block b{num - static_cast<__int128>(offset[i]) * den, den, i};
                // Pool while the block before wants to stand further right than this one.
                while (!blocks.empty() &&
                       blocks.back().num * b.den > b.num * blocks.back().den) {
                    b.num += blocks.back().num;
                    b.den += blocks.back().den;
                    b.first = blocks.back().first;
                    blocks.pop_back();
                }
                blocks.push_back(b);
            }
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                u32 last = k + 1 < blocks.size() ? blocks[k + 1].first : end;
                __int128 q = blocks[k].num / blocks[k].den;
                if (q * blocks[k].den > blocks[k].num) {
                    --q;
                }
                for (u32 j = blocks[k].first; j < last; ++j) {
                    xs[j] = static_cast<i64>(q) + offset[j];
                }
            }
        }
    }
    for (u32 i = 0; i < size; ++i) {
        (*xp)[p.order[i]] = xs[i];
    }
}

// Sets long edges' route points straight down in runs: each run the longest that some column
// fits, top down, in every row of it between the nodes beside it (which keeps order and
// spacing), at the column of the edge's end node that it reaches if that fits, else at
// the median of the run's columns brought into the room they share.  Two passes, since a
// run moved makes room or takes it for the next.
void straighten(const Piece &p, std::vector<i64> *xp, WorkGate *gate)
{
    std::vector<i64> &x = *xp;
    constexpr i64 none = i64{1} << 50;
    auto room = [&](u32 d, i64 *lo, i64 *hi) {
        u32 i = p.row_first[p.level[d]] + p.pos[d];
        *lo = -none;
        *hi = none;
        if (p.pos[d] > 0) {
            u32 l = p.order[i - 1];
            *lo = x[l] + spacing(p, l, d);
        }
        if (i + 1 < p.row_first[p.level[d] + 1]) {
            u32 r = p.order[i + 1];
            *hi = x[r] - spacing(p, d, r);
        }
    };
    std::vector<i64> cols;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t e = 0; e < p.from.size(); ++e) {
            u32 a = p.upper(static_cast<u32>(e)), b = p.lower(static_cast<u32>(e));
            const int k = p.rank[b] - p.rank[a] - 1;
            const u32 first = p.chain_first[e];
            for (int j = 0; j < k;) {
                gate->step();
                i64 lo, hi;
                room(first + j, &lo, &hi);
                int end = j + 1;
                for (; end < k; ++end) {
                    i64 l2, h2;
                    room(first + end, &l2, &h2);
                    if (std::max(lo, l2) > std::min(hi, h2)) {
                        break;
                    }
                    lo = std::max(lo, l2);
                    hi = std::min(hi, h2);
                }
                i64 t;
                if (j == 0 && lo <= x[a] && x[a] <= hi) {
                    t = x[a];
                } else if (end == k && lo <= x[b] && x[b] <= hi) {
                    t = x[b];
                } else {
                    cols.assign(x.begin() + first + j, x.begin() + first + end);
                    std::nth_element(cols.begin(), cols.begin() + cols.size() / 2, cols.end());
                    t = std::clamp(cols[cols.size() / 2], lo, hi);
                }
                for (int m = j; m < end; ++m) {
                    x[first + m] = t;
                }
                j = end;
            }
        }
    }
}

// Route points where a long edge turns move, within the room beside them, to where it turns
// less: to the midpoint of the points before and after, or on the line through the two
// before or the two after, whichever turns the edge at fewest of the three points it
// touches (ties kept as they stand).  A point turns where the steps to the points before and
// after differ; an edge's end nodes stay.  Two passes, each point looked at once a pass.
void smooth(const Piece &p, std::vector<i64> *xp, WorkGate *gate)
{
    std::vector<i64> &x = *xp;
    constexpr i64 none = i64{1} << 50;
    std::vector<i64> cx;                          // the chain's columns, both ends included
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t e = 0; e < p.from.size(); ++e) {
            u32 a = p.upper(static_cast<u32>(e)), b = p.lower(static_cast<u32>(e));
            const int k = p.rank[b] - p.rank[a] - 1;
            if (k < 1) {
                continue;
            }
            const u32 first = p.chain_first[e];
            cx.assign(static_cast<std::size_t>(k) + 2, 0);
            cx[0] = x[a];
            for (int j = 0; j < k; ++j) {
                cx[j + 1] = x[first + j];
            }
            cx[k + 1] = x[b];
            auto turns_at = [&](int i) {
                return i >= 1 && i <= k && cx[i] - cx[i - 1] != cx[i + 1] - cx[i];
            };
            auto local = [&](int i) { return turns_at(i - 1) + turns_at(i) + turns_at(i + 1); };
            for (int i = 1; i <= k; ++i) {
                gate->step();
                if (!turns_at(i)) {
                    continue;
                }
                const u32 d = first + i - 1;
                const u32 at = p.row_first[p.level[d]] + p.pos[d];
                i64 lo = -none, hi = none;
                if (p.pos[d] > 0) {
                    u32 l = p.order[at - 1];
                    lo = x[l] + spacing(p, l, d);
                }
                if (at + 1 < p.row_first[p.level[d] + 1]) {
                    u32 r = p.order[at + 1];
                    hi = x[r] - spacing(p, d, r);
                }
                const i64 was = cx[i];
                i64 best = was;
                int best_turns = local(i);
                i64 cand[3];
                int n = 0;
                if ((cx[i - 1] + cx[i + 1]) % 2 == 0) {
                    cand[n++] = (cx[i - 1] + cx[i + 1]) / 2;
                }
                if (i >= 2) {
                    cand[n++] = 2 * cx[i - 1] - cx[i - 2];
                }
                if (i + 2 <= k + 1) {
                    cand[n++] = 2 * cx[i + 1] - cx[i + 2];
                }
                for (int c = 0; c < n; ++c) {
                    if (cand[c] < lo || cand[c] > hi) {
                        continue;
                    }
                    cx[i] = cand[c];
                    int t = local(i);
                    if (t < best_turns) {
                        best_turns = t;
                        best = cand[c];
                    }
                }
                cx[i] = best;
                x[d] = best;
            }
        }
    }
}

// Columns in the manner of Brandes and Koepf.  Blocks are made top down: per row pair, the
// most segments between route points that cross none of each other (a longest increasing
// run of their upper places) may join blocks, and a segment that crosses one of those joins
// none; then each node, in its row's order, joins the block of its median upper neighbour
// (of two medians the left first) where that segment may join, it stands right of the last
// one joined in the row and, of the nodes that would join that block, it stands nearest the
// middle of the upper node's lower neighbours (so a hub stands over its children's
// middle).  Each row's neighbours bind their blocks (the right one at least the spacing
// right of the left one); every block is packed as far left as they let it
// (longest paths, Kahn's order) and as far right within that width, and stands midway,
// which keeps every binding.  While the width passes budget, every block of two nodes or
// more with no room either way is cut at its middle, for up to 200,000,000 / (nodes +
// segments) rounds (at least 4, at most 48), so the work stays linear.  Then nodes alone
// in their block move, in a sweep down and one up, to the median of their neighbours'
// columns within the room beside them.  Returns false, leaving x alone, if the blocks could
// not be ordered.
bool place_blocks(const Piece &p, i64 budget, std::vector<i64> *xp, WorkGate *gate)
{
    const u32 size = p.size;
    // Segments (by up entry) that may join no block.
    std::vector<std::uint8_t> marked(p.up.size(), 0);
    auto inner_upper = [&](u32 v) -> i64 {
        if (v < p.named || p.up_first[v] == p.up_first[v + 1]) {
            return -1;
        }
        u32 u = p.up[p.up_first[v]];
        return u < p.named ? -1 : i64{p.pos[u]};
    };
    std::vector<u32> inner, tails, prev;
    std::vector<std::uint8_t> kept;
    for (int r = 1; r < p.rows; ++r) {
        const u32 begin = p.row_first[r], end = p.row_first[r + 1];
        const i64 upper_size = p.row_first[r] - p.row_first[r - 1];
        // The most segments between route points of the row pair that cross none of each
        // other: a longest increasing run of their upper places.
        inner.clear();
        for (u32 l = begin; l < end; ++l) {
            if (inner_upper(p.order[l]) >= 0) {
                inner.push_back(l);
            }
        }
        tails.clear();
        prev.assign(inner.size(), ~u32{0});
        for (u32 k = 0; k < inner.size(); ++k) {
            gate->step();
            i64 key = inner_upper(p.order[inner[k]]);
            auto it = std::lower_bound(tails.begin(), tails.end(), key, [&](u32 t, i64 v) {
                return inner_upper(p.order[inner[t]]) < v;
            });
            if (it != tails.begin()) {
                prev[k] = *(it - 1);
            }
            if (it == tails.end()) {
                tails.push_back(k);
            } else {
                *it = k;
            }
        }
        kept.assign(end - begin, 0);
        for (u32 k = tails.empty() ? ~u32{0} : tails.back(); k != ~u32{0}; k = prev[k]) {
            kept[inner[k] - begin] = 1;
        }
        i64 k0 = 0;
        u32 l = begin;
        for (u32 l1 = begin; l1 < end; ++l1) {
            gate->step();
            bool is_kept = kept[l1 - begin];
            if (l1 + 1 == end || is_kept) {
                i64 k1 = is_kept ? inner_upper(p.order[l1]) : upper_size - 1;
                for (; l <= l1; ++l) {
                    u32 w = p.order[l];
                    for (u32 seg = p.up_first[w]; seg < p.up_first[w + 1]; ++seg) {
                        i64 pu = p.pos[p.up[seg]];
                        bool inner_seg = inner_upper(w) >= 0;
                        if (inner_seg ? !kept[l - begin] : (pu < k0 || pu > k1)) {
                            marked[seg] = 1;
                        }
                    }
                }
                k0 = k1;
            }
        }
    }
    // The blocks: root[v] the block's top node, align[v] the next node down (the last
    // back to the root).
    std::vector<u32> root(size), align(size);
    for (u32 v = 0; v < size; ++v) {
        root[v] = align[v] = v;
    }
    std::vector<std::pair<u32, u32>> ups;        // upper neighbour's place, segment
    // Of the nodes that would join an upper node's block, the one nearest the middle of its
    // lower neighbours (ties to the left) is let join, so that a node over many stands over
    // their middle.
    std::vector<i64> mid_lo(size), mid_hi(size), best_gap(size);
    std::vector<u32> best(size), places;
    auto medians = [&](u32 v) {
        ups.clear();
        for (u32 seg = p.up_first[v]; seg < p.up_first[v + 1]; ++seg) {
            ups.emplace_back(p.pos[p.up[seg]], seg);
        }
        std::sort(ups.begin(), ups.end());
    };
    for (int r = 1; r < p.rows; ++r) {
        for (u32 i = p.row_first[r - 1]; i < p.row_first[r]; ++i) {
            gate->step();
            u32 u = p.order[i];
            best[u] = ~u32{0};
            places.clear();
            for (u32 k = p.down_first[u]; k < p.down_first[u + 1]; ++k) {
                places.push_back(p.pos[p.down[k]]);
            }
            if (places.empty()) {
                continue;
            }
            const std::size_t d = places.size();
            std::nth_element(places.begin(), places.begin() + (d - 1) / 2, places.end());
            mid_lo[u] = places[(d - 1) / 2];
            std::nth_element(places.begin(), places.begin() + d / 2, places.end());
            mid_hi[u] = places[d / 2];
        }
        for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
            gate->step();
            u32 v = p.order[i];
            medians(v);
            const std::size_t d = ups.size();
            for (std::size_t m = d ? (d - 1) / 2 : 1; m <= d / 2 && m < d; ++m) {
                u32 seg = ups[m].second, u = p.up[seg];
                if (marked[seg]) {
                    continue;
                }
                i64 pv = p.pos[v];
                i64 gap = pv < mid_lo[u] ? mid_lo[u] - pv : pv > mid_hi[u] ? pv - mid_hi[u] : 0;
                if (best[u] == ~u32{0} || gap < best_gap[u]) {
                    best[u] = v;
                    best_gap[u] = gap;
                }
            }
        }
        i64 last = -1;
        for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
            gate->step();
            u32 v = p.order[i];
            medians(v);
            if (ups.empty()) {
                continue;
            }
            const std::size_t d = ups.size();
            for (std::size_t m : {(d - 1) / 2, d / 2}) {
                if (align[v] != v) {
                    break;
                }
                u32 seg = ups[m].second, u = p.up[seg];
                if (!marked[seg] && best[u] == v && last < i64{ups[m].first}) {
                    align[u] = v;
                    root[v] = root[u];
                    align[v] = root[v];
                    last = ups[m].first;
                }
            }
        }
    }
    // The bindings between blocks, packed left and right, cut while too wide.
    std::vector<u32> out_first(size + 1), out_to, fill, indeg(size), topo;
    std::vector<std::uint8_t> out_gap;
    std::vector<i64> left(size), right(size);
    out_to.resize(size);
    out_gap.resize(size);
    topo.reserve(size);
    const u64 work = u64{size} + p.up.size();
    const int rounds =
        static_cast<int>(std::clamp<u64>(u64{200000000} / std::max<u64>(work, 1), 4, 48));
    for (int round = 0;; ++round) {
        std::fill(out_first.begin(), out_first.end(), 0);
        std::fill(indeg.begin(), indeg.end(), 0);
        for (int r = 0; r < p.rows; ++r) {
            for (u32 i = p.row_first[r] + 1; i < p.row_first[r + 1]; ++i) {
                ++out_first[root[p.order[i - 1]] + 1];
            }
        }
        for (u32 v = 0; v < size; ++v) {
            out_first[v + 1] += out_first[v];
        }
        fill.assign(out_first.begin(), out_first.end() - 1);
        for (int r = 0; r < p.rows; ++r) {
            for (u32 i = p.row_first[r] + 1; i < p.row_first[r + 1]; ++i) {
                gate->step();
                u32 a = p.order[i - 1], b = p.order[i];
                u32 k = fill[root[a]]++;
                out_to[k] = root[b];
                out_gap[k] = static_cast<std::uint8_t>(spacing(p, a, b));
                ++indeg[root[b]];
            }
        }
        topo.clear();
        u32 blocks = 0;
        for (u32 v = 0; v < size; ++v) {
            if (root[v] == v) {
                ++blocks;
                left[v] = 0;
                if (indeg[v] == 0) {
                    topo.push_back(v);
                }
            }
        }
        for (std::size_t k = 0; k < topo.size(); ++k) {
            gate->step();
            u32 b = topo[k];
            for (u32 j = out_first[b]; j < out_first[b + 1]; ++j) {
                u32 c = out_to[j];
                left[c] = std::max(left[c], left[b] + out_gap[j]);
                if (--indeg[c] == 0) {
                    topo.push_back(c);
                }
            }
        }
        if (topo.size() != blocks) {
            return false;
        }
        i64 width = 0;
        for (u32 b : topo) {
            width = std::max(width, left[b]);
        }
        for (std::size_t k = topo.size(); k-- > 0;) {
            gate->step();
            u32 b = topo[k];
            right[b] = width;
            for (u32 j = out_first[b]; j < out_first[b + 1]; ++j) {
                right[b] = std::min(right[b], right[out_to[j]] - out_gap[j]);
            }
        }
        if (width <= budget || round + 1 >= rounds) {
            break;
        }
        bool cut = false;
        for (u32 b : topo) {
            gate->step();
            if (right[b] != left[b] || align[b] == b) {
                continue;
            }
            u32 n = 1;
            for (u32 w = align[b]; w != b; w = align[w]) {
                ++n;
            }
            u32 tail = b;
            for (u32 k = 1; k < n / 2; ++k) {
                tail = align[tail];
            }
            u32 mid = align[tail];
            align[tail] = b;
            u32 w = mid;
            for (;;) {
                root[w] = mid;
                if (align[w] == b) {
                    align[w] = mid;
                    break;
                }
                w = align[w];
            }
            cut = true;
        }
        if (!cut) {
            break;
        }
    }
    std::vector<i64> &x = *xp;
    for (u32 v = 0; v < size; ++v) {
        u32 b = root[v];
        i64 sum = left[b] + right[b];
        x[v] = sum >= 0 ? sum / 2 : -((1 - sum) / 2);
    }
    // Nodes that stand alone then move, within the room their neighbours leave, to the
    // median of the columns of the nodes they join.
    std::vector<i64> cols;
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int step = 0; step < p.rows; ++step) {
            int r = sweep % 2 == 0 ? step : p.rows - 1 - step;
            for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
                gate->step();
                u32 v = p.order[i];
                if (align[v] != v) {
                    continue;
                }
                cols.clear();
                for (u32 k = p.up_first[v]; k < p.up_first[v + 1]; ++k) {
                    cols.push_back(x[p.up[k]]);
                }
                for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
                    cols.push_back(x[p.down[k]]);
                }
                if (cols.empty()) {
                    continue;
                }
                std::nth_element(cols.begin(), cols.begin() + cols.size() / 2, cols.end());
                i64 t = cols[cols.size() / 2];
                if (i > p.row_first[r]) {
                    u32 l = p.order[i - 1];
                    t = std::max(t, x[l] + spacing(p, l, v));
                }
                if (i + 1 < p.row_first[r + 1]) {
                    u32 rr = p.order[i + 1];
                    t = std::min(t, x[rr] - spacing(p, v, rr));
                }
                x[v] = t;
            }
        }
    }
    return true;
}

} // namespace

void assign_columns(Piece *piece, WorkGate *gate)
{
    const Piece &p = *piece;
    std::vector<i64> x(p.size, 0);
    for (int r = 0; r < p.rows; ++r) {
        i64 c = 0;
        for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
            if (i > p.row_first[r]) {
                c += spacing(p, p.order[i - 1], p.order[i]);
            }
            x[p.order[i]] = c;
        }
    }
    // The blocks may make the drawing at most 2.5 times as wide as its widest row packed
    // tight; should they fail, sweeps enough to settle a drawing (fewer on large graphs)
    // and straight runs instead.
    i64 packed = 0;
    for (int r = 0; r < p.rows; ++r) {
        if (p.row_first[r + 1] > p.row_first[r]) {
            packed = std::max(packed, x[p.order[p.row_first[r + 1] - 1]]);
        }
    }
    if (!place_blocks(p, packed * 5 / 2, &x, gate)) {
        const u64 work = u64{p.size} + p.up.size();
        const u64 sweeps = std::clamp<u64>(u64{400000000} / std::max<u64>(work, 1), 8, 32);
        relax(p, &x, static_cast<int>(sweeps), gate);
    }
    straighten(p, &x, gate);
    smooth(p, &x, gate);
    const i64 least = *std::min_element(x.begin(), x.end());
    piece->column.resize(p.size);
    for (u32 v = 0; v < p.size; ++v) {
        piece->column[v] = static_cast<int>(x[v] - least);
    }
}
