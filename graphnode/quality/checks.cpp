// checks.cpp -- the quality layout's checks after its stages, in builds with GRAPHNODE_CHECKS
// (the sanitizer and fuzzing builds): every edge strictly downward, the order a permutation
// of every row whose crossings a plain recount (merge sort over the segments) confirms, the
// columns spaced as the grid asks, and every connection's points running strictly down from
// one end to the other with no segment entering the box of a node other than its own ends.

#include "piece.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *stage, const char *what)
{
    std::fprintf(stderr, "quality layout invariant broken after %s: %s\n", stage, what);
    std::abort();
}

// Pairs i < j with b[i] > b[j], counted by merge sort.
u64 inversions(std::vector<i64> *b)
{
    std::vector<i64> tmp(b->size());
    u64 count = 0;
    for (std::size_t width = 1; width < b->size(); width *= 2) {
        for (std::size_t lo = 0; lo < b->size(); lo += 2 * width) {
            std::size_t mid = std::min(lo + width, b->size());
            std::size_t hi = std::min(lo + 2 * width, b->size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if ((*b)[j] < (*b)[i]) {
                    count += mid - i;
                    tmp[k++] = (*b)[j++];
                } else {
                    tmp[k++] = (*b)[i++];
                }
            }
            while (i < mid) {
                tmp[k++] = (*b)[i++];
            }
            while (j < hi) {
                tmp[k++] = (*b)[j++];
            }
        }
        b->swap(tmp);
    }
    return count;
}

// The crossings of the segments between rows when each node stands at place(v).
template <typename Place>
u64 recount(const Piece &p, Place place)
{
    u64 total = 0;
    std::vector<std::pair<i64, i64>> segs;
    std::vector<i64> lower;
    for (int r = 0; r + 1 < p.rows; ++r) {
        segs.clear();
        for (u32 i = p.row_first[r + 1]; i < p.row_first[r + 2]; ++i) {
            u32 q = p.order[i];
            for (u32 k = p.up_first[q]; k < p.up_first[q + 1]; ++k) {
                segs.emplace_back(place(p.up[k]), place(q));
            }
        }
        std::sort(segs.begin(), segs.end());
        lower.clear();
        for (const auto &s : segs) {
            lower.push_back(s.second);
        }
        total += inversions(&lower);
    }
    return total;
}

} // namespace

void check_layers(const Piece &p)
{
    for (std::size_t e = 0; e < p.from.size(); ++e) {
        if (p.rank[p.lower(static_cast<u32>(e))] <= p.rank[p.upper(static_cast<u32>(e))]) {
            broken("layers", "an edge does not run down");
        }
    }
    for (u32 v = 0; v < p.named; ++v) {
        if (p.rank[v] < 0) {
            broken("layers", "a row above the top");
        }
    }
}

void check_order(const Piece &p)
{
    std::vector<std::uint8_t> seen(p.size, 0);
    for (int r = 0; r < p.rows; ++r) {
        for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
            u32 v = p.order[i];
            if (v >= p.size || seen[v] || p.level[v] != r || p.pos[v] != i - p.row_first[r]) {
                broken("order", "the rows are no permutation of the nodes");
            }
            seen[v] = 1;
        }
    }
    if (recount(p, [&](u32 v) { return i64{p.pos[v]}; }) != p.crossings) {
        broken("order", "the crossing count differs from a recount");
    }
}

void check_columns(const Piece &p)
{
    for (int r = 0; r < p.rows; ++r) {
        for (u32 i = p.row_first[r] + 1; i < p.row_first[r + 1]; ++i) {
            u32 a = p.order[i - 1], b = p.order[i];
            int need = a < p.named && b < p.named ? 6 : a < p.named || b < p.named ? 4 : 2;
            if (p.column[b] - p.column[a] < need) {
                broken("columns", "two nodes of a row stand too close");
            }
        }
    }
    if (recount(p, [&](u32 v) { return i64{p.column[v]}; }) != p.crossings) {
        broken("columns", "the columns cross otherwise than the order");
    }
}

namespace {

// Every segment of the drawing between rows r and r + 1 as its polyline's x at the row,
// the quarter rows below it and above the next, and the next row (in 64ths of a column,
// times 12, so exact where a part spans 1 to 4 quarter rows), and its nodes' places in the
// two rows.  Sorted by x at each of the four heights, places breaking ties, neighbouring
// heights must swap no pair that the two rows' order does not swap, and none twice: then
// the drawing crosses exactly where the order counts.  (Segments between the same two nodes
// leave and enter through ports in one order, which breaks their ties.)
void check_bands(const Piece &p, const PointStore &store, int offset)
{
    struct Sample {
        i64 at[4];
        i64 up, low;
    };
    std::vector<std::vector<Sample>> bands(p.rows > 0 ? p.rows - 1 : 0);
    std::vector<i64> xs, ys;
    for (std::size_t e = 0; e < p.from.size(); ++e) {
        u32 c = p.connections[e];
        xs.clear();
        ys.clear();
        for (u32 k = store.start[c]; k < store.start[c] + store.count[c]; ++k) {
            xs.push_back(static_cast<i64>((store.x[k] - offset) * 64));
            ys.push_back(static_cast<i64>(store.y[k] * 4));
        }
        if (p.turned[e]) {
            std::reverse(xs.begin(), xs.end());
            std::reverse(ys.begin(), ys.end());
        }
        u32 u = p.upper(static_cast<u32>(e)), v = p.lower(static_cast<u32>(e));
        auto node_at = [&](int r) {
            return r == p.rank[u]   ? u
                   : r == p.rank[v] ? v
                                    : p.chain_first[e] + static_cast<u32>(r - p.rank[u] - 1);
        };
        std::size_t k = 0;
        for (int r = p.rank[u]; r < p.rank[v]; ++r) {
            Sample sm;
            const i64 heights[4] = {4 * i64{r}, 4 * i64{r} + 1, 4 * i64{r} + 3, 4 * i64{r} + 4};
            for (int h = 0; h < 4; ++h) {
                while (k + 2 < ys.size() && ys[k + 1] < heights[h]) {
                    ++k;
                }
                i64 dy = ys[k + 1] - ys[k];
                if (dy < 1 || dy > 4 || ys[k] > heights[h] || ys[k + 1] < heights[h]) {
                    broken("points", "a part of a connection spans more than a row");
                }
                sm.at[h] = (xs[k] * (ys[k + 1] - heights[h]) +
                            xs[k + 1] * (heights[h] - ys[k])) * (12 / dy);
            }
            sm.up = p.pos[node_at(r)];
            sm.low = p.pos[node_at(r + 1)];
            bands[static_cast<std::size_t>(r)].push_back(sm);
        }
    }
    std::vector<u32> idx;
    std::vector<i64> seq;
    for (auto &band : bands) {
        const std::size_t n = band.size();
        std::vector<std::vector<u32>> rank(4, std::vector<u32>(n));
        idx.resize(n);
        for (int h = 0; h < 4; ++h) {
            for (std::size_t i = 0; i < n; ++i) {
                idx[i] = static_cast<u32>(i);
            }
            std::sort(idx.begin(), idx.end(), [&](u32 a, u32 b) {
                const Sample &x = band[a], &y = band[b];
                if (x.at[h] != y.at[h]) {
                    return x.at[h] < y.at[h];
                }
                if (x.up != y.up || x.low != y.low) {
                    return x.up != y.up ? x.up < y.up : x.low < y.low;
                }
                return x.at[1] != y.at[1] ? x.at[1] < y.at[1] : x.at[2] < y.at[2];
            });
            for (std::size_t i = 0; i < n; ++i) {
                rank[h][idx[i]] = static_cast<u32>(i);
            }
        }
        auto swaps = [&](int h0, int h1) {
            seq.assign(n, 0);
            for (std::size_t i = 0; i < n; ++i) {
                seq[rank[h0][i]] = rank[h1][i];
            }
            return inversions(&seq);
        };
        if (swaps(0, 1) + swaps(1, 2) + swaps(2, 3) != swaps(0, 3)) {
            broken("points", "two segments cross other than the order says");
        }
    }
}

} // namespace

void check_points(const Piece &p, const PointStore &store, int offset)
{
    check_bands(p, store, offset);
    // Named nodes of each row by column, in 64ths, for the box test.
    for (std::size_t e = 0; e < p.from.size(); ++e) {
        u32 c = p.connections[e];
        u32 start = store.start[c], count = store.count[c];
        u32 a = p.from[e], b = p.to[e];
        if (count < 2 || store.x[start] != p.column[a] + offset ||
            store.y[start] != p.rank[a] ||
            store.x[start + count - 1] != p.column[b] + offset ||
            store.y[start + count - 1] != p.rank[b]) {
            broken("points", "a connection does not run from its start node to its end node");
        }
        for (u32 k = start; k + 1 < start + count; ++k) {
            bool down = !p.turned[e];
            if (down ? store.y[k + 1] <= store.y[k] : store.y[k + 1] >= store.y[k]) {
                broken("points", "a connection's points do not run strictly down");
            }
            i64 x0 = static_cast<i64>((store.x[k] - offset) * 64);
            i64 y0 = static_cast<i64>(store.y[k] * 4);
            i64 x1 = static_cast<i64>((store.x[k + 1] - offset) * 64);
            i64 y1 = static_cast<i64>(store.y[k + 1] * 4);
            if (y0 > y1) {
                std::swap(x0, x1);
                std::swap(y0, y1);
            }
            // Rows whose boxes (y - 1 .. y + 1 quarters) the segment's y range meets.
            const i64 top = std::max<i64>(0, (y0 + 2) / 4);
            for (i64 r = top; r <= (y1 + 1) / 4 && r < p.rows; ++r) {
                i64 ya = std::max(y0, 4 * r - 1), yb = std::min(y1, 4 * r + 1);
                if (ya > yb) {
                    continue;
                }
                // x at ya and yb as fractions over dy = y1 - y0 > 0.
                i64 dy = y1 - y0;
                i64 na = x0 * dy + (x1 - x0) * (ya - y0), nb = x0 * dy + (x1 - x0) * (yb - y0);
                i64 lo = std::min(na, nb), hi = std::max(na, nb);
                for (u32 i = p.row_first[r]; i < p.row_first[r + 1]; ++i) {
                    u32 v = p.order[i];
                    if (v >= p.named || v == a || v == b) {
                        continue;
                    }
                    i64 bx0 = 64 * i64{p.column[v]} - 128, bx1 = 64 * i64{p.column[v]} + 128;
                    if (lo <= bx1 * dy && hi >= bx0 * dy) {
                        broken("points", "a segment enters the box of another node");
                    }
                }
            }
        }
    }
}
