// routes.cpp -- stage 3 of the quality layout: the layered graph.  Every edge that spans more
// than one row gets a route point on each row between its ends, so that every segment joins
// two consecutive rows; segments of duplicates and 2-cycles stay apart as segments of their
// own.
// Before: piece->rank, piece->turned.  After: piece->size, rows, level, chain_first, the up
// and down lists and row_first (the number of nodes of each row, as prefix sums).

#include "piece.h"

#include <algorithm>
#include <new>

void insert_route_points(Piece *piece, WorkGate *gate)
{
    Piece &p = *piece;
    const u32 n = p.named;
    const u32 m = static_cast<u32>(p.from.size());
    p.chain_first.assign(m, 0);
    p.last_seg.assign(m, 0);
    u64 size = n;
    int rows = 1;
    for (u32 v = 0; v < n; ++v) {
        rows = std::max(rows, p.rank[v] + 1);
    }
    for (u32 e = 0; e < m; ++e) {
        p.chain_first[e] = static_cast<u32>(size);
        size += static_cast<u64>(p.rank[p.lower(e)] - p.rank[p.upper(e)] - 1);
    }
    if (size >= (u64{1} << 32) - 1) {
        throw std::bad_alloc();
    }
    p.size = static_cast<u32>(size);
    p.rows = rows;
    p.level.resize(p.size);
    for (u32 v = 0; v < n; ++v) {
        p.level[v] = p.rank[v];
    }
    p.up_first.assign(p.size + 1, 0);
    p.down_first.assign(p.size + 1, 0);
    u64 segments = 0;
    for (u32 e = 0; e < m; ++e) {
        gate->step();
        u32 a = p.upper(e), b = p.lower(e);
        int top = p.rank[a], span = p.rank[b] - top;
        for (int k = 1; k < span; ++k) {
            p.level[p.chain_first[e] + k - 1] = top + k;
        }
        for (int k = 0; k < span; ++k) {
            u32 x = k == 0 ? a : p.chain_first[e] + k - 1;
            u32 y = k == span - 1 ? b : p.chain_first[e] + k;
            ++p.down_first[x + 1];
            ++p.up_first[y + 1];
        }
        segments += static_cast<u64>(span);
    }
    if (segments >= (u64{1} << 32) - 1) {
        throw std::bad_alloc();
    }
    for (u32 v = 0; v < p.size; ++v) {
        p.up_first[v + 1] += p.up_first[v];
        p.down_first[v + 1] += p.down_first[v];
    }
    p.up.resize(segments);
    p.down.resize(segments);
    p.down_seg.resize(segments);
    std::vector<u32> up_at(p.up_first.begin(), p.up_first.end() - 1);
    std::vector<u32> down_at(p.down_first.begin(), p.down_first.end() - 1);
    for (u32 e = 0; e < m; ++e) {
        gate->step();
        u32 a = p.upper(e), b = p.lower(e);
        int span = p.rank[b] - p.rank[a];
        for (int k = 0; k < span; ++k) {
            u32 x = k == 0 ? a : p.chain_first[e] + k - 1;
            u32 y = k == span - 1 ? b : p.chain_first[e] + k;
            u32 seg = up_at[y]++;
            if (k == span - 1) {
                p.last_seg[e] = seg;
            }
            p.up[seg] = x;
            p.down[down_at[x]] = y;
            p.down_seg[down_at[x]++] = seg;
        }
    }
    p.row_first.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (u32 v = 0; v < p.size; ++v) {
        ++p.row_first[p.level[v] + 1];
    }
    for (int r = 0; r < rows; ++r) {
        p.row_first[r + 1] += p.row_first[r];
    }
}
