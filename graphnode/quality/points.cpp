// points.cpp -- the last stage of a piece: every connection's points.  A segment between two
// rows runs straight from node to node unless, within the quarter row next to one of its
// ends, it would reach the neighbour of that end in its row (or that neighbour's box, or,
// where the neighbour's own straight segments come towards it, half the way); then that
// end's side (all its segments up, or all down) leaves or enters by a short vertical stub to
// the quarter row.  A pass node by node then takes stubs away again where the segments that
// the neighbours keep leave room.  Within the quarter rows next to a row no two segments of
// different nodes can then meet, nor enter a box (a box ends 2 columns from its node, a
// neighbour stands 4 or 6 away), so segments cross exactly where the order says they do,
// and between the quarter rows all segments are straight, where no box is.  Segments between
// the same two named nodes (duplicates, 2-cycles) leave and enter through ports a fraction
// of a column apart, in the order of their other ends, so that they share no segment and
// cross nothing more.  Coordinates are kept in 64ths of a column and quarters of a row,
// integers, until they are stored.
// Before: piece->column.  After: the points of the piece's connections in the store.

#include "piece.h"

#include <algorithm>
#include <limits>

namespace {

constexpr i64 wide = i64{1} << 40;               // the gap beside the last node of a row

struct Sides {
    std::vector<std::uint8_t> up, down;          // per node: its side has stubs
    std::vector<i64> port_up, port_down;         // per segment, 64ths of a column
    std::vector<i64> gap_left, gap_right;        // per node, columns
};

// Ports of the named nodes' sides that have two segments to the same node; those sides get
// stubs.  Every segment of such a side gets a port, in the order of the segments' other ends
// and, between the same two nodes, of the segments' ids, which is their order at both ends.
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
            (side == 0 ? s->down : s->up)[v] = 1;
        }
    }
}

i64 abs64(i64 v)
{
    return v < 0 ? -v : v;
}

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
    s.gap_left.assign(size, wide);
    s.gap_right.assign(size, wide);
    for (int r = 0; r < p.rows; ++r) {
        for (u32 i = p.row_first[r] + 1; i < p.row_first[r + 1]; ++i) {
            u32 a = p.order[i - 1], b = p.order[i];
            i64 g = p.column[b] - p.column[a];
            s.gap_right[a] = g;
            s.gap_left[b] = g;
        }
    }
    make_ports(p, &s);
    // The segment into q from its up entry seg: X of both ends in 64ths.
    auto ends = [&](u32 q, u32 seg, i64 *xp, i64 *xq) {
        u32 a = p.up[seg];
        *xp = 64 * i64{p.column[a]} + (s.down[a] ? s.port_down[seg] : 0);
        *xq = 64 * i64{p.column[q]} + (s.up[q] ? s.port_up[seg] : 0);
    };
    // Which way each node's segments run, up and down (bit 1 left, bit 2 right).
    std::vector<std::uint8_t> ways_up(size, 0), ways_down(size, 0);
    for (u32 q = 0; q < size; ++q) {
        for (u32 seg = p.up_first[q]; seg < p.up_first[q + 1]; ++seg) {
            u32 a = p.up[seg];
            i64 xa, xq;
            ends(q, seg, &xa, &xq);
            if (xq != xa) {
                ways_down[a] |= xq < xa ? 1 : 2;
                ways_up[q] |= xq < xa ? 2 : 1;
            }
        }
    }
    // Whether the segment may leave its upper end (top) or enter its lower end straight: in
    // the quarter row next to that end it must stay short of the neighbour on its side, and
    // of the neighbour's box, and, if that neighbour's straight segments on the same side of
    // the row come towards it, short of half the way.
    auto straight = [&](u32 q, u32 seg, bool top) {
        u32 a = p.up[seg];
        i64 xa, xq;
        ends(q, seg, &xa, &xq);
        i64 dx = xq - xa;
        if (dx == 0) {
            return true;
        }
        u32 end = top ? a : q;
        bool right = top ? dx > 0 : dx < 0;      // the end's neighbour on the way
        u32 i = p.row_first[p.level[end]] + p.pos[end];
        if (right ? i + 1 == p.row_first[p.level[end] + 1] : p.pos[end] == 0) {
            return true;
        }
        u32 n = p.order[right ? i + 1 : i - 1];
        i64 g = right ? s.gap_right[end] : s.gap_left[end];
        i64 quarters = top ? 4 - s.up[q] : 4 - s.down[a];
        bool stubbed = top ? s.down[n] : s.up[n];
        std::uint8_t ways = top ? ways_down[n] : ways_up[n];
        bool towards = !stubbed && (ways & (right ? 1 : 2));
        if (towards) {
            return 2 * abs64(dx) < 64 * g * quarters;
        }
        return abs64(dx) < 64 * (g - (n < p.named ? 2 : 0)) * quarters;
    };
    // Stubs where a straight segment would not do, until none more is needed.
    std::vector<std::pair<u32, bool>> work;      // node, its down side (else up) changed
    auto check_segment = [&](u32 q, u32 seg) {
        u32 a = p.up[seg];
        if (!s.down[a] && !straight(q, seg, true)) {
            s.down[a] = 1;
            work.emplace_back(a, true);
        }
        if (!s.up[q] && !straight(q, seg, false)) {
            s.up[q] = 1;
            work.emplace_back(q, false);
        }
    };
    for (u32 q = 0; q < size; ++q) {
        for (u32 seg = p.up_first[q]; seg < p.up_first[q + 1]; ++seg) {
            gate->step();
            check_segment(q, seg);
        }
    }
    while (!work.empty()) {
        gate->step();
        auto [v, down] = work.back();
        work.pop_back();
        if (down) {
            for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
                check_segment(p.down[k], p.down_seg[k]);
            }
        } else {
            for (u32 seg = p.up_first[v]; seg < p.up_first[v + 1]; ++seg) {
                check_segment(v, seg);
            }
        }
    }
    // Then, node by node, a side whose stubs turn out not to be needed goes straight again:
    // where in the quarter row next to its row its segments reach no nearer to each
    // neighbour than that neighbour's own segments (or ports) leave room for, and stay clear
    // of its box.  A side going straight only lengthens the segments at their other ends, so
    // what was clear stays clear.
    std::vector<std::uint8_t> ported(size, 0);   // bit 1 up side, bit 2 down side
    for (u32 v = 0; v < p.named; ++v) {
        for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
            ported[v] |= s.port_down[p.down_seg[k]] != 0 ? 2 : 0;
        }
        for (u32 k = p.up_first[v]; k < p.up_first[v + 1]; ++k) {
            ported[v] |= s.port_up[k] != 0 ? 1 : 0;
        }
    }
    struct Reach {
        i64 dx = 0, quarters = 1;                // dx 64ths over quarters quarter rows
        void offer(i64 d, i64 q)
        {
            if (d * quarters > dx * q) {
                dx = d;
                quarters = q;
            }
        }
    };
    // How far v's side reaches towards its right (or left) in the quarter row next to it,
    // straight if straight is asked, else as it stands.
    auto reach = [&](u32 v, bool down, bool right, bool straight_side) {
        Reach r;
        bool stubbed = !straight_side && (down ? s.down[v] : s.up[v]);
        if (stubbed) {
            if (ported[v] & (down ? 2 : 1)) {
                r.offer(48, 1);
            }
            return r;
        }
        auto offer = [&](i64 from, i64 to, i64 q) {
            i64 d = to - from;
            if (right ? d > 0 : d < 0) {
                r.offer(abs64(d), q);
            }
        };
        if (down) {
            for (u32 k = p.down_first[v]; k < p.down_first[v + 1]; ++k) {
                u32 q = p.down[k], seg = p.down_seg[k];
                i64 xq = 64 * i64{p.column[q]} + (s.up[q] ? s.port_up[seg] : 0);
                offer(64 * i64{p.column[v]}, xq, 4 - s.up[q]);
            }
        } else {
            for (u32 seg = p.up_first[v]; seg < p.up_first[v + 1]; ++seg) {
                u32 a = p.up[seg];
                i64 xa = 64 * i64{p.column[a]} + (s.down[a] ? s.port_down[seg] : 0);
                offer(64 * i64{p.column[v]}, xa, 4 - s.down[a]);
            }
        }
        return r;
    };
    auto clear_of = [&](u32 v, bool down, bool right) {
        u32 i = p.row_first[p.level[v]] + p.pos[v];
        if (right ? i + 1 == p.row_first[p.level[v] + 1] : p.pos[v] == 0) {
            return true;
        }
        u32 n = p.order[right ? i + 1 : i - 1];
        i64 g = 64 * (right ? s.gap_right[v] : s.gap_left[v]);
        Reach mine = reach(v, down, right, true), theirs = reach(n, down, !right, false);
        if (mine.dx * theirs.quarters + theirs.dx * mine.quarters >=
            g * mine.quarters * theirs.quarters) {
            return false;
        }
        return n >= p.named || mine.dx < (g - 128) * mine.quarters;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (u32 v = 0; v < size; ++v) {
            gate->step();
            for (bool down : {false, true}) {
                std::uint8_t &side = down ? s.down[v] : s.up[v];
                if (side && !(ported[v] & (down ? 2 : 1)) && clear_of(v, down, false) &&
                    clear_of(v, down, true)) {
                    side = 0;
                }
            }
        }
    }
    // The points, top down, then in connection order.
    struct Point {
        i64 x, y;
        bool stub;
    };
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
        if (s.down[u]) {
            pts.push_back({col(u) + s.port_down[first_seg], 4 * i64{p.rank[u]} + 1, true});
        }
        for (int k = 1; k < span; ++k) {
            u32 d = p.chain_first[e] + k - 1;
            i64 y = 4 * i64{p.level[d]};
            if (s.up[d]) {
                pts.push_back({col(d), y - 1, true});
            }
            pts.push_back({col(d), y, false});
            if (s.down[d]) {
                pts.push_back({col(d), y + 1, true});
            }
        }
        if (s.up[v]) {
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
