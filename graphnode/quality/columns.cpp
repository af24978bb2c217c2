// columns.cpp -- stage 5 of the quality layout: every node's column, on the grid's spacing
// (6 columns between named nodes, 4 between a named node and a route point, 2 between route
// points).  Every row starts packed from the left; then sweeps down and up move each row's
// nodes, keeping their order and spacing, to where the squares of their segments' widths are
// least for the neighbours' current columns (segments between route points weigh most, so
// long edges run straight); a last pass sets every long edge's route points to one column
// where their rows have room.  The packing and the spacing kept by every step mean no two
// nodes overlap; the drawing stays about as wide as its widest row packed tight.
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

// Sets every long edge's route points to one column where their rows have room for it:
// the median of their columns, or the first's, or the last's, whichever fits first.
void straighten(const Piece &p, std::vector<i64> *xp, WorkGate *gate)
{
    std::vector<i64> &x = *xp;
    std::vector<i64> cols;
    for (std::size_t e = 0; e < p.from.size(); ++e) {
        u32 a = p.upper(static_cast<u32>(e)), b = p.lower(static_cast<u32>(e));
        int k = p.rank[b] - p.rank[a] - 1;
        if (k < 2) {
            continue;
        }
        const u32 first = p.chain_first[e];
        cols.clear();
        for (int j = 0; j < k; ++j) {
            gate->step();
            cols.push_back(x[first + j]);
        }
        std::vector<i64> tries = {cols.front(), cols.back()};
        std::nth_element(cols.begin(), cols.begin() + k / 2, cols.end());
        tries.insert(tries.begin(), cols[k / 2]);
        for (i64 t : tries) {
            bool fits = true;
            for (int j = 0; j < k && fits; ++j) {
                u32 d = first + j;
                u32 i = p.row_first[p.level[d]] + p.pos[d];
                if (p.pos[d] > 0) {
                    u32 l = p.order[i - 1];
                    fits = x[l] + spacing(p, l, d) <= t;
                }
                if (fits && i + 1 < p.row_first[p.level[d] + 1]) {
                    u32 r = p.order[i + 1];
                    fits = t + spacing(p, d, r) <= x[r];
                }
            }
            if (fits) {
                for (int j = 0; j < k; ++j) {
                    x[first + j] = t;
                }
                break;
            }
        }
    }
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
    // Sweeps enough to settle a drawing, fewer on large graphs.
    const u64 work = u64{p.size} + p.up.size();
    const u64 sweeps = std::clamp<u64>(u64{400000000} / std::max<u64>(work, 1), 8, 32);
    relax(p, &x, static_cast<int>(sweeps), gate);
    straighten(p, &x, gate);
    const i64 least = *std::min_element(x.begin(), x.end());
    piece->column.resize(p.size);
    for (u32 v = 0; v < p.size; ++v) {
        piece->column[v] = static_cast<int>(x[v] - least);
    }
}
