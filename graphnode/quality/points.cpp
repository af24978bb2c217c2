// points.cpp -- the last stage of a piece: every connection's points.  A segment between two
// rows runs straight from node to node unless, within the quarter row next to one of its ends,
// it would enter the box of a named node other than its own ends or reach the short vertical
// stub by which a node of that row leaves or enters it; then that end's side (its segments up,
// or down, that run the same way, left or right) leaves or enters by a stub to the quarter row
// too, until no side needs one more.  So in the quarter rows next to a row every part of a
// segment is a stub or straight from its node, in the half row between the parts are straight,
// no part enters a box (a box ends 2 columns from its node, where no stub stands), no straight
// part crosses a stub, and two straight parts cross at most once where both are straight: the
// segments cross exactly where the order says, once.  Straight parts of different nodes may
// cross in a quarter row, as straight segments do.  Segments between the same two named nodes
// (duplicates, 2-cycles) leave and enter through ports a fraction of a column apart, in the
// order of their other ends, so that they share no segment and cross nothing more; where their
// sides need no stubs, they run parallel instead, each shifted to the right of the one before
// in the quarter rows next to the two nodes.  Coordinates are kept in 64ths of a column and
// quarters of a row, integers, until they are stored.
// Before: piece->column.  After: the points of the piece's connections in the store.

#include "piece.h"

#include <algorithm>
#include <limits>

namespace {

// A side's stubs, per direction: the parts that run left, those that run right; a vertical
// part takes the stub if any of its side has one (it stays collinear, but for a port).
constexpr std::uint8_t run_left = 1, run_right = 2, run_both = 3;

std::uint8_t direction(i64 d)
{
    return d < 0 ? run_left : d > 0 ? run_right : run_both;
}

struct Sides {
    std::vector<std::uint8_t> up, down;          // per node: its side's directions with stubs
    std::vector<std::uint8_t> ported_up, ported_down;  // per node: its side has ports
    std::vector<i64> port_up, port_down;         // per segment, 64ths of a column
    std::vector<i64> shift;                      // per segment: its parallel offset, 64ths
    std::vector<u32> next_down, next_up;         // per segment: the side's next other end's,
                                                 // its first segment
};

constexpr u32 no_segment = ~u32{0};

// Ports of the named nodes' sides that have two segments to the same node.  Where such a
// side has stubs, every segment of it leaves by its port, in the order of the segments'
// other ends and, between the same two nodes, of the segments' ids, which is their order at
// both ends; where it has none, the segments between the same two nodes but the first run
// parallel to it, each a shift to the right in the quarter rows next to both nodes.
void make_ports(const Piece &p, Sides *s)
{
    std::vector<std::pair<u32, u32>> list;       // other end's place, segment
    for (u32 v = 0; v < p.named; ++v) {
        for (int side = 0; side < 2; ++side) {
            list.clear();
            if (side == 0) {
                for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
                    list.emplace_back(p.pos[p.down[k]], p.down_seg[k]);
                }
            } else {
                for (u32 k = p.up_first[v]; k < p.up_first[v + 1]; ++k) {
                    list.emplace_back(p.pos[p.up[k]], k);
                }
            }
            std::sort(list.begin(), list.end());
            i64 steps = 0;
            for (std::size_t k = 1; k < list.size(); ++k) {
                steps += list[k].first == list[k - 1].first;
            }
            if (steps == 0) {
                continue;
            }
            const i64 step = std::max<i64>(1, 96 / steps);
            i64 idx = 0;
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (k > 0 && list[k].first == list[k - 1].first) {
                    ++idx;
                }
                i64 off = std::clamp<i64>(idx * step - steps * step / 2, -48, 48);
                (side == 0 ? s->port_down : s->port_up)[list[k].second] = off;
            }
            (side == 0 ? s->ported_down : s->ported_up)[v] = 1;
            for (std::size_t k = 0; k < list.size();) {
                std::size_t end = k + 1;
                while (end < list.size() && list[end].first == list[k].first) {
                    ++end;
                }
                const i64 g = static_cast<i64>(end - k);
                // Odd 64ths, off the sixteenths where straight parts meet the quarter rows,
                // so that a crossing with a shifted segment is never at its corner.
                const i64 step = g > 1 ? (47 / (g - 1)) | 1 : 0;
                for (std::size_t j = k; j < end; ++j) {
                    u32 seg = list[j].second;
                    if (side == 0) {
                        s->shift[seg] = std::min<i64>(47, static_cast<i64>(j - k) * step);
                    }
                    (side == 0 ? s->next_down : s->next_up)[seg] =
                        end < list.size() ? list[end].second : no_segment;
                }
                k = end;
            }
        }
    }
}

struct Point {
    i64 x, y;
    bool stub;
};

} // namespace

void draw_points(const Piece &p, int offset, PointStore *store, WorkGate *gate)
{
    const u32 size = p.size;
    const std::size_t segs = p.up.size();
    Sides s;
    s.up.assign(size, 0);
    s.down.assign(size, 0);
    s.port_up.assign(segs, 0);
    s.port_down.assign(segs, 0);
    s.ported_up.assign(size, 0);
    s.ported_down.assign(size, 0);
    s.shift.assign(segs, 0);
    s.next_down.assign(segs, no_segment);
    s.next_up.assign(segs, no_segment);
    make_ports(p, &s);
    // The segments' ends as drawn: the top one a quarter row below its upper node where that
    // node's down side has stubs (at its port, if any), else at the node; the bottom one
    // alike.  X in 64ths.
    std::vector<u32> low(segs);
    for (u32 q = 0; q < size; ++q) {
        for (u32 seg = p.up_first[q]; seg < p.up_first[q + 1]; ++seg) {
            low[seg] = q;
        }
    }
    auto xat = [&](u32 v) { return 64 * i64{p.column[v]}; };
    // Whether a segment leaves its upper node, or enters its lower one, by a stub: its
    // side has stubs in the direction it runs (by the nodes' columns).
    auto stub_down = [&](u32 seg) {
        u32 a = p.up[seg];
        return (s.down[a] & direction(xat(low[seg]) - xat(a))) != 0;
    };
    auto stub_up = [&](u32 seg) {
        u32 q = low[seg];
        return (s.up[q] & direction(xat(p.up[seg]) - xat(q))) != 0;
    };
    auto top_x = [&](u32 seg) {
        return xat(p.up[seg]) + (stub_down(seg) ? s.port_down[seg] : 0);
    };
    auto bottom_x = [&](u32 seg) {
        return xat(low[seg]) + (stub_up(seg) ? s.port_up[seg] : 0);
    };
    // Stubs, side by side, until none more is needed.  In the quarter row below a row (and
    // above it, alike) every segment is straight from its node, or a stub straight down; so
    // are all of them in the other quarter row of their row pair, and in the half row
    // between they are straight.  A straight part must stay clear of the box of every named
    // node but its own and must not reach another node's stub, or its side gets stubs too;
    // two straight parts cross at most once in the rows they share, so that segments cross
    // exactly where the order says and once.  A row's sides are looked at from the left
    // (the straight parts that run left) and from the right, each against the nearest named
    // node or stubbed side passed; a side that gets stubs makes the other parts of its
    // segments longer, so the passes repeat until none changes (each only adds stubs, so
    // that ends; if it still goes on after many passes, every side gets stubs, which is
    // always sound).  The parts of a side that run left and those that run right get stubs
    // apart: a part that runs left and one that runs right from the same node part at once,
    // whichever of them leaves by a stub.
    // The side of v that runs to the row below (down) or above: for each straight part,
    // its far end's X less v's, over the quarter rows to it.
    auto scan = [&](u32 i, bool down, i64 *left_limit, bool from_left) {
        u32 v = p.order[i];
        std::uint8_t &side = down ? s.down[v] : s.up[v];
        const std::uint8_t was = side;
        const std::uint8_t bit = from_left ? run_left : run_right;
        const i64 xv = xat(v);
        // A side with ports and no stubs: its shifted segments must stay left of the next
        // segment of the side in the quarter row, or it takes stubs.
        if (!side && (down ? s.ported_down[v] : s.ported_up[v])) {
            const u32 k0 = down ? p.down_first[v] : p.up_first[v];
            const u32 k1 = down ? p.down_first[v + 1] : p.up_first[v + 1];
            for (u32 k = k0; k < k1 && !side; ++k) {
                const u32 seg = down ? p.down_seg[k] : k;
                const u32 next = down ? s.next_down[seg] : s.next_up[seg];
                if (s.shift[seg] == 0 || next == no_segment) {
                    continue;
                }
                auto reach = [&](u32 g, i64 *q) {
                    *q = 4 - (down ? stub_up(g) : stub_down(g));
                    return (down ? bottom_x(g) : top_x(g)) - xv;
                };
                i64 qa, qb;
                const i64 da = reach(seg, &qa), db = reach(next, &qb);
                if ((da + s.shift[seg] * qa) * qb >= db * qa) {
                    side = run_both;
                }
            }
        }
        if (!(side & bit)) {
            auto part = [&](i64 far, i64 quarters) {
                i64 d = far - xv;
                bool hits = from_left ? d < 0 && (xv - *left_limit) * quarters + d <= 0
                                      : d > 0 && (*left_limit - xv) * quarters - d <= 0;
                if (hits) {
                    side |= (down ? s.ported_down[v] : s.ported_up[v]) ? run_both : bit;
                }
            };
            // The far end as stub_up and bottom_x (stub_down and top_x) have it, inline.
            if (down) {
                const bool ported = s.ported_down[v] != 0;
                for (u32 k = p.down_first[v]; k < p.down_first[v + 1] && !(side & bit); ++k) {
                    const u32 seg = p.down_seg[k], w = p.down[k];
                    const i64 xw = xat(w);
                    const bool stub = (s.up[w] & direction(xv - xw)) != 0;
                    const i64 q = 4 - stub;
                    part(xw + (stub ? s.port_up[seg] : 0) + (ported ? s.shift[seg] * q : 0), q);
                }
            } else {
                const bool ported = s.ported_up[v] != 0;
                for (u32 seg = p.up_first[v]; seg < p.up_first[v + 1] && !(side & bit); ++seg) {
                    const u32 w = p.up[seg];
                    const i64 xw = xat(w);
                    const bool stub = (s.down[w] & direction(xv - xw)) != 0;
                    const i64 q = 4 - stub;
                    part(xw + (stub ? s.port_down[seg] : 0) + (ported ? s.shift[seg] * q : 0),
                         q);
                }
            }
        }
        if (v < p.named) {
            *left_limit = from_left ? xv + 128 : xv - 128;
        } else if (side) {
            *left_limit = xv;
        }
        return side != was;
    };
    bool changed = true;
    for (int pass = 0; changed; ++pass) {
        changed = false;
        if (pass == 64) {
            std::fill(s.up.begin(), s.up.end(), run_both);
            std::fill(s.down.begin(), s.down.end(), run_both);
            break;
        }
        for (int r = 0; r < p.rows; ++r) {
            const u32 begin = p.row_first[r], end = p.row_first[r + 1];
            for (bool down : {true, false}) {
                i64 limit = std::numeric_limits<i64>::min() / 8;
                for (u32 i = begin; i < end; ++i) {
                    gate->step();
                    changed |= scan(i, down, &limit, true);
                }
                limit = std::numeric_limits<i64>::max() / 8;
                for (u32 i = end; i-- > begin;) {
                    gate->step();
                    changed |= scan(i, down, &limit, false);
                }
            }
        }
    }
    // The points, top down, then in connection order.
    std::vector<Point> pts, kept;
    const u32 m = static_cast<u32>(p.from.size());
    for (u32 e = 0; e < m; ++e) {
        gate->step();
        u32 u = p.upper(e), v = p.lower(e);
        int span = p.rank[v] - p.rank[u];
        pts.clear();
        auto col = [&](u32 x) { return 64 * i64{p.column[x]}; };
        pts.push_back({col(u), 4 * i64{p.rank[u]}, false});
        u32 first_seg = span == 1 ? p.last_seg[e] : p.up_first[p.chain_first[e]];
        const i64 shift = span == 1 ? s.shift[first_seg] : 0;
        if (stub_down(first_seg)) {
            pts.push_back({col(u) + s.port_down[first_seg], 4 * i64{p.rank[u]} + 1, true});
        }
        if (shift != 0) {
            // Parallel to the line from the segment's top end to its bottom end, a shift to
            // the right, in the quarter rows next to the nodes that have no stub for it.
            const bool top = stub_down(first_seg), bottom = stub_up(first_seg);
            const Point a = top ? pts.back() : pts.front();
            const Point b = bottom ? Point{bottom_x(first_seg), 4 * i64{p.rank[v]} - 1, true}
                                   : Point{col(v), 4 * i64{p.rank[v]}, false};
            auto at = [&](i64 y) {
                i64 num = (b.x - a.x) * (y - a.y), den = b.y - a.y;
                i64 q = num / den;
                if (q * den > num) {
                    --q;
                }
                return Point{a.x + q + shift, y, true};
            };
            if (!top) {
                pts.push_back(at(4 * i64{p.rank[u]} + 1));
            }
            if (!bottom) {
                pts.push_back(at(4 * i64{p.rank[v]} - 1));
            }
        }
        for (int k = 1; k < span; ++k) {
            u32 d = p.chain_first[e] + k - 1;
            u32 out = k + 1 < span ? p.up_first[d + 1] : p.last_seg[e];
            i64 y = 4 * i64{p.level[d]};
            if (stub_up(p.up_first[d])) {
                pts.push_back({col(d), y - 1, true});
            }
            pts.push_back({col(d), y, false});
            if (stub_down(out)) {
                pts.push_back({col(d), y + 1, true});
            }
        }
        if (stub_up(p.last_seg[e])) {
            pts.push_back({col(v) + s.port_up[p.last_seg[e]], 4 * i64{p.rank[v]} - 1, true});
        }
        pts.push_back({col(v), 4 * i64{p.rank[v]}, false});
        kept.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (pts[i].stub && i + 1 < pts.size()) {
                const Point &a = kept.back(), &b = pts[i], &c = pts[i + 1];
                if ((b.x - a.x) * (c.y - b.y) == (c.x - b.x) * (b.y - a.y)) {
                    continue;
                }
            }
            kept.push_back(pts[i]);
        }
        if (p.turned[e]) {
            std::reverse(kept.begin(), kept.end());
        }
        u32 c = p.connections[e];
        store->start[c] = static_cast<u32>(store->x.size());
        store->count[c] = static_cast<u32>(kept.size());
        for (const Point &pt : kept) {
            store->x.push_back(static_cast<double>(pt.x) / 64.0 + offset);
            store->y.push_back(static_cast<double>(pt.y) / 4.0);
        }
    }
}
