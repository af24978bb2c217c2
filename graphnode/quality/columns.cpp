// columns.cpp -- stage 5 of the quality layout: every node's column, after Brandes and Koepf:
// segments between two route points that cross other segments are marked first (those
// others lose the conflict); then four vertical alignments (rows top down or bottom up,
// each row left to right or right to left) join every node to a median neighbour in the row
// before it where no marked segment and no earlier alignment of the row is in the way; each
// alignment's blocks are packed towards its side as a longest path over the blocks (every
// block as far as the blocks beside it in its rows allow, with the spacing between named
// nodes, route points and both), which cannot overlap; the four are shifted onto the
// narrowest and every node takes the mean of the middle two of its four columns, rounded
// down, which keeps every spacing (order statistics of spaced columns are spaced alike).
// Before: piece->order, pos.  After: piece->column, the left-most 0; in each row a named node
// stands at least 6 columns from a named neighbour and 4 from a route point, and two route
// points stand at least 2 apart.

#include "piece.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr u32 none = ~u32{0};

int spacing(const Piece &p, u32 a, u32 b)
{
    bool na = a < p.named, nb = b < p.named;
    return na && nb ? 6 : na || nb ? 4 : 2;
}

// Marks the segments that cross a segment between two route points (the type 1 conflicts).
void mark_conflicts(const Piece &p, std::vector<std::uint8_t> *mark, WorkGate *gate)
{
    mark->assign(p.up.size(), 0);
    for (int r = 0; r + 1 < p.rows; ++r) {
        const u32 lb = p.row_first[r + 1], le = p.row_first[r + 2];
        const u32 upper = p.row_first[r + 1] - p.row_first[r];
        u32 k0 = 0, l = lb;
        for (u32 l1 = lb; l1 < le; ++l1) {
            gate->step();
            u32 v = p.order[l1];
            u32 inner = none;
            if (v >= p.named) {
                u32 u = p.up[p.up_first[v]];
                if (u >= p.named) {
                    inner = u;
                }
            }
            if (l1 + 1 != le && inner == none) {
                continue;
            }
            u32 k1 = inner != none ? p.pos[inner] : upper - 1;
            for (; l <= l1; ++l) {
                u32 x = p.order[l];
                for (u32 i = p.up_first[x]; i < p.up_first[x + 1]; ++i) {
                    u32 k = p.pos[p.up[i]];
                    if (k < k0 || k > k1) {
                        (*mark)[i] = 1;
                    }
                }
            }
            k0 = k1;
        }
    }
}

struct Entry {
    u32 place, node, seg;
};

// One alignment and its packing; columns grow towards the alignment's side from 0.
void align_and_pack(const Piece &p, const std::vector<std::uint8_t> &mark, bool top_down,
                    bool leftward, std::vector<i64> *x, WorkGate *gate)
{
    const u32 size = p.size;
    std::vector<u32> root(size), align(size);
    for (u32 v = 0; v < size; ++v) {
        root[v] = v;
        align[v] = v;
    }
    std::vector<Entry> nb;
    for (int step = 1; step < p.rows; ++step) {
        int r = top_down ? step : p.rows - 1 - step;
        const u32 begin = p.row_first[r], end = p.row_first[r + 1];
        i64 bound = leftward ? -1 : std::numeric_limits<i64>::max();
        for (u32 k = 0; k < end - begin; ++k) {
            gate->step();
            u32 v = p.order[leftward ? begin + k : end - 1 - k];
            nb.clear();
            if (top_down) {
                for (u32 i = p.up_first[v]; i < p.up_first[v + 1]; ++i) {
                    nb.push_back({p.pos[p.up[i]], p.up[i], i});
                }
            } else {
                for (u32 i = p.down_first[v]; i < p.down_first[v + 1]; ++i) {
                    nb.push_back({p.pos[p.down[i]], p.down[i], p.down_seg[i]});
                }
            }
            if (nb.empty()) {
                continue;
            }
            std::sort(nb.begin(), nb.end(), [leftward](const Entry &a, const Entry &b) {
                return leftward ? a.place < b.place : a.place > b.place;
            });
            const std::size_t d = nb.size();
            const std::size_t medians[2] = {(d - 1) / 2, d / 2};
            for (int t = 0; t < (medians[0] == medians[1] ? 1 : 2); ++t) {
                if (align[v] != v) {
                    break;
                }
                const Entry &u = nb[medians[t]];
                i64 place = u.place;
                if (!mark[u.seg] && (leftward ? bound < place : bound > place)) {
                    align[u.node] = v;
                    root[v] = root[u.node];
                    align[v] = root[v];
                    bound = place;
                }
            }
        }
    }
    // The blocks' constraints: each node after its neighbour in the row, towards the side.
    std::vector<u32> first(size + 1, 0), indeg(size, 0);
    for (int r = 0; r < p.rows; ++r) {
        for (u32 i = p.row_first[r]; i + 1 < p.row_first[r + 1]; ++i) {
            u32 a = p.order[leftward ? i : i + 1], b = p.order[leftward ? i + 1 : i];
            ++first[root[a] + 1];
            ++indeg[root[b]];
        }
    }
    for (u32 v = 0; v < size; ++v) {
        first[v + 1] += first[v];
    }
    std::vector<u32> to(first[size]), at(first.begin(), first.end() - 1);
    std::vector<int> sep(first[size]);
    for (int r = 0; r < p.rows; ++r) {
        for (u32 i = p.row_first[r]; i + 1 < p.row_first[r + 1]; ++i) {
            u32 a = p.order[leftward ? i : i + 1], b = p.order[leftward ? i + 1 : i];
            u32 k = at[root[a]]++;
            to[k] = root[b];
            sep[k] = spacing(p, a, b);
        }
    }
    std::vector<i64> bx(size, 0);
    std::vector<u32> queue;
    u32 roots = 0;
    for (u32 v = 0; v < size; ++v) {
        if (root[v] == v) {
            ++roots;
            if (indeg[v] == 0) {
                queue.push_back(v);
            }
        }
    }
    for (std::size_t q = 0; q < queue.size(); ++q) {
        gate->step();
        u32 b = queue[q];
        for (u32 k = first[b]; k < first[b + 1]; ++k) {
            bx[to[k]] = std::max(bx[to[k]], bx[b] + sep[k]);
            if (--indeg[to[k]] == 0) {
                queue.push_back(to[k]);
            }
        }
    }
    x->assign(size, 0);
    if (queue.size() != roots) {
        // A cycle among the blocks cannot come from a sound alignment; pack node by node.
        for (int r = 0; r < p.rows; ++r) {
            const u32 b = p.row_first[r], e = p.row_first[r + 1];
            i64 c = 0;
            for (u32 j = 0; j < e - b; ++j) {
                u32 k = leftward ? b + j : e - 1 - j;
                if (j > 0) {
                    c += spacing(p, p.order[leftward ? k - 1 : k + 1], p.order[k]);
                }
                (*x)[p.order[k]] = leftward ? c : -c;
            }
        }
        return;
    }
    for (u32 v = 0; v < size; ++v) {
        (*x)[v] = leftward ? bx[root[v]] : -bx[root[v]];
    }
}

// Sweeps down and up that move every row's nodes, in their order and spacing, to where their
// segments are shortest in the least-squares sense for the neighbours' current columns (each
// segment weighted 1 between named nodes, 2 to a route point, 8 between route points, so
// long edges run straight): per row an isotonic regression by pooling adjacent violators on
// the columns less the row's spacing so far; block means rounded down, so integers.
void relax(const Piece &p, std::vector<i64> *xp, int sweeps, WorkGate *gate)
{
    std::vector<i64> &x = *xp;
    struct Block {
        __int128 num;
        i64 den;
        u32 first;
    };
    std::vector<Block> blocks;
    std::vector<i64> offset;
    auto weight = [&](u32 a, u32 b) {
        bool na = a < p.named, nb = b < p.named;
        return na && nb ? 1 : na || nb ? 2 : 8;
    };
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (int step = 0; step < p.rows; ++step) {
            int r = sweep % 2 == 0 ? step : p.rows - 1 - step;
            const u32 begin = p.row_first[r], end = p.row_first[r + 1];
            blocks.clear();
            offset.assign(end - begin, 0);
            i64 spent = 0;
            for (u32 i = begin; i < end; ++i) {
                gate->step();
                u32 v = p.order[i];
                if (i > begin) {
                    spent += spacing(p, p.order[i - 1], v);
                }
                offset[i - begin] = spent;
                __int128 num = 0;
                i64 den = 0;
                for (u32 k = p.up_first[v]; k < p.up_first[v + 1]; ++k) {
                    i64 w = weight(p.up[k], v);
                    num += static_cast<__int128>(w) * x[p.up[k]];
                    den += w;
                }
                for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
                    i64 w = weight(p.down[k], v);
                    num += static_cast<__int128>(w) * x[p.down[k]];
                    den += w;
                }
                if (den == 0) {
                    num = x[v];
                    den = 1;
                }
                Block b{num - static_cast<__int128>(spent) * den, den, i - begin};
                // Pool while the block before wants to stand further right than this one.
                while (!blocks.empty() && blocks.back().num * b.den > b.num * blocks.back().den) {
                    b.num += blocks.back().num;
                    b.den += blocks.back().den;
                    b.first = blocks.back().first;
                    blocks.pop_back();
                }
                blocks.push_back(b);
            }
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                u32 last = k + 1 < blocks.size() ? blocks[k + 1].first : end - begin;
                __int128 q = blocks[k].num / blocks[k].den;
                if (q * blocks[k].den > blocks[k].num) {
                    --q;
                }
                for (u32 j = blocks[k].first; j < last; ++j) {
                    x[p.order[begin + j]] = static_cast<i64>(q) + offset[j];
                }
            }
        }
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

i64 floor_half(i64 s)
{
    return s >= 0 ? s / 2 : -((-s + 1) / 2);
}

} // namespace

void assign_columns(Piece *piece, WorkGate *gate)
{
    const Piece &p = *piece;
    std::vector<std::uint8_t> mark;
    mark_conflicts(p, &mark, gate);
    std::array<std::vector<i64>, 4> xs;
    std::array<i64, 4> lo{}, hi{};
    for (int k = 0; k < 4; ++k) {
        align_and_pack(p, mark, k < 2, k % 2 == 0, &xs[k], gate);
        lo[k] = *std::min_element(xs[k].begin(), xs[k].end());
        hi[k] = *std::max_element(xs[k].begin(), xs[k].end());
    }
    int narrow = 0;
    for (int k = 1; k < 4; ++k) {
        if (hi[k] - lo[k] < hi[narrow] - lo[narrow]) {
            narrow = k;
        }
    }
    for (int k = 0; k < 4; ++k) {
        i64 shift = k % 2 == 0 ? lo[narrow] - lo[k] : hi[narrow] - hi[k];
        for (i64 &c : xs[k]) {
            c += shift;
        }
    }
    std::vector<i64> mid(p.size);
    i64 least = std::numeric_limits<i64>::max();
    for (u32 v = 0; v < p.size; ++v) {
        std::array<i64, 4> c{xs[0][v], xs[1][v], xs[2][v], xs[3][v]};
        std::sort(c.begin(), c.end());
        mid[v] = floor_half(c[1] + c[2]);
        least = std::min(least, mid[v]);
    }
    for (i64 &c : mid) {
        c -= least;
    }
    // As many sweeps as take a drawing near its narrowest, fewer on large graphs.
    const u64 work = u64{p.size} + p.up.size();
    relax(p, &mid, static_cast<int>(std::clamp<u64>(u64{400000000} / std::max<u64>(work, 1), 8, 100)),
          gate);
    straighten(p, &mid, gate);
    least = *std::min_element(mid.begin(), mid.end());
    piece->column.resize(p.size);
    for (u32 v = 0; v < p.size; ++v) {
        piece->column[v] = static_cast<int>(mid[v] - least);
    }
}
