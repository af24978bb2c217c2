// quality_count.cpp -- the layout quality benchmark's counter: reads one drawing (node centres
// and edge polylines, in any engine's units, y growing downward) and prints its figures, the
// same way for every engine.
//
// Usage: quality-count DRAWING-FILE    prints "rows R width W crossings C through T upward U
//                                      bends B nodes N edges E"
//        quality-count -check          counts hand-made drawings whose figures are known, and
//                                      random ones against a count of every pair
//
// A drawing file holds lines
//   box W H                    every node's box: W wide and H high around its centre
//   node NAME X Y              a node's centre
//   edge FROM TO X Y X Y ...   an edge's polyline, from the FROM end to the TO end
// The figures:
//   rows       distinct y of the node centres
//   width      the drawing's extent in x (node boxes and polyline points) in box widths
//   crossings  pairs of polyline segments of two edges with no end node in common whose
//              interiors cross at one point (touching, overlapping along a line or meeting at
//              a polyline's point is no crossing)
//   through    pairs of a segment and the box of a node other than its edge's two ends that
//              the segment enters (its open interior; running along a box's side is not)
//   upward     edges whose TO node's centre lies above (smaller y than) its FROM node's
//   bends      interior polyline points where the polyline turns (a point on a straight
//              run, such as a route point of a vertical edge, is no bend)
// Every y is first snapped to a thousandth of the box height.  Crossings are counted band by
// band between the distinct y of all points (a sweep): within a band each segment is straight
// from the band's top to its bottom, and two such cross inside the band when their order at
// the top and at the bottom differ; a horizontal segment crosses the segments that pass
// through its y strictly between its ends.  Pairs of edges that share an end node are taken
// out by counting each node's and each node pair's edges again on their own.  Two segments
// that cross exactly on a band's border line (at the y of another point) are counted only
// where rounding puts them apart there: such a crossing may be missed, none is made up.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Point {
    double x;
    int64_t t; // y in ticks of a thousandth of the box height
};

struct Edge {
    int from;
    int to;
    std::vector<Point> points;
};

struct Drawing {
    double w = 1.0;
    double h = 1.0;
    std::vector<Point> nodes;
    std::vector<Edge> edges;
};

struct Figures {
    int64_t rows = 0;
    double width = 0.0;
    int64_t crossings = 0;
    int64_t through = 0;
    int64_t upward = 0;
    int64_t bends = 0;
};

// A segment with t0 <= t1.
struct Segment {
    double x0, x1;
    int64_t t0, t1;
    int edge;
};

double x_at(const Segment &s, int64_t t)
{
    if (t == s.t0)
        return s.x0;
    if (t == s.t1)
        return s.x1;
    return s.x0 + (s.x1 - s.x0) * double(t - s.t0) / double(s.t1 - s.t0);
}

// Pairs (i < j) with b[j] < b[i] strictly, in a merge sort of b; b is left sorted.
int64_t inversions(std::vector<double> &b, std::vector<double> &scratch, size_t lo, size_t hi)
{
    if (hi - lo < 2)
        return 0;
    size_t mid = (lo + hi) / 2;
    int64_t n = inversions(b, scratch, lo, mid) + inversions(b, scratch, mid, hi);
    size_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        if (b[j] < b[i]) {
            n += int64_t(mid - i);
            scratch[k++] = b[j++];
        } else {
            scratch[k++] = b[i++];
        }
    }
    while (i < mid)
        scratch[k++] = b[i++];
    while (j < hi)
        scratch[k++] = b[j++];
    std::copy(scratch.begin() + lo, scratch.begin() + hi, b.begin() + lo);
    return n;
}

// One segment's piece in a band (x at its top and bottom), or at a level: a point (a == b,
// !span) or a horizontal segment's span (a < b).
struct Item {
    double a, b;
    int edge;
    bool span;
};

// Crossing pairs among ITEMS of one band: their order at the top and the bottom differ.
int64_t band_pairs(std::vector<Item> &items)
{
    std::sort(items.begin(), items.end(), [](const Item &p, const Item &q) {
        return p.a < q.a || (p.a == q.a && p.b < q.b);
    });
    std::vector<double> b(items.size()), scratch(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        b[i] = items[i].b;
    return inversions(b, scratch, 0, b.size());
}

// Crossing pairs among ITEMS of one level: a point strictly inside a span.
int64_t level_pairs(std::vector<Item> &items)
{
    std::vector<double> xs;
    for (const Item &it : items)
        if (!it.span)
            xs.push_back(it.a);
    if (xs.empty())
        return 0;
    std::sort(xs.begin(), xs.end());
    int64_t n = 0;
    for (const Item &it : items) {
        if (!it.span)
            continue;
        n += std::lower_bound(xs.begin(), xs.end(), it.b)
             - std::upper_bound(xs.begin(), xs.end(), it.a);
    }
    return n;
}

// The pairs that COUNT finds among ITEMS, less those of two edges with an end node in
// common: all pairs, less each node's own, plus each node pair's own (counted out twice).
template <typename Count> int64_t
without_shared_ends(const std::vector<Item> &items, const std::vector<Edge> &edges, Count count)
{
    std::vector<Item> all = items;
    int64_t n = count(all);
    if (n == 0)
        return 0;
    std::vector<std::pair<uint64_t, int>> keyed;
    auto groups = [&](int sign) {
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto &p, const auto &q) { return p.first < q.first; });
        std::vector<Item> group;
        for (size_t i = 0; i < keyed.size();) {
            size_t j = i;
            group.clear();
            while (j < keyed.size() && keyed[j].first == keyed[i].first)
                group.push_back(items[size_t(keyed[j++].second)]);
            if (group.size() > 1)
                n += sign * count(group);
            i = j;
        }
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Edge &e = edges[size_t(items[i].edge)];
        keyed.emplace_back(uint64_t(e.from), int(i));
        if (e.to != e.from)
            keyed.emplace_back(uint64_t(e.to), int(i));
    }
    groups(-1);
    keyed.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const Edge &e = edges[size_t(items[i].edge)];
        uint64_t lo = uint64_t(std::min(e.from, e.to)), hi = uint64_t(std::max(e.from, e.to));
        if (lo != hi)
            keyed.emplace_back(lo << 32 | hi, int(i));
    }
    groups(+1);
    return n;
}

// Does the segment P-Q enter the open box (x0, x1) x (y0, y1)?  (Liang and Barsky's clip.)
bool enters(double px, double py, double qx, double qy, double x0, double x1, double y0,
            double y1)
{
    double dx = qx - px, dy = qy - py;
    double p[4] = {-dx, dx, -dy, dy};
    double q[4] = {px - x0, x1 - px, py - y0, y1 - py};
    double enter = 0.0, leave = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] <= 0.0)
                return false;
        } else {
            double t = q[i] / p[i];
            if (p[i] < 0.0)
                enter = std::max(enter, t);
            else
                leave = std::min(leave, t);
        }
    }
    return leave - enter > 1e-12;
}

Figures count(const Drawing &d)
{
    Figures f;
    const int64_t half = 500; // half the box height, in ticks
    std::vector<Segment> segments;
    double xmin = INFINITY, xmax = -INFINITY;
    for (const Point &n : d.nodes) {
        xmin = std::min(xmin, n.x - d.w / 2);
        xmax = std::max(xmax, n.x + d.w / 2);
    }
    for (size_t e = 0; e < d.edges.size(); ++e) {
        const Edge &edge = d.edges[e];
        if (d.nodes[size_t(edge.to)].t < d.nodes[size_t(edge.from)].t)
            ++f.upward;
        std::vector<Point> pts;
        for (const Point &p : edge.points) {
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            if (pts.empty() || pts.back().x != p.x || pts.back().t != p.t)
                pts.push_back(p);
        }
        for (size_t i = 1; i + 1 < pts.size(); ++i) {
            double ax = pts[i].x - pts[i - 1].x, ay = double(pts[i].t - pts[i - 1].t);
            double bx = pts[i + 1].x - pts[i].x, by = double(pts[i + 1].t - pts[i].t);
            double cross = ax * by - ay * bx;
            double scale = std::hypot(ax, ay) * std::hypot(bx, by);
            if (std::fabs(cross) > 1e-9 * scale || ax * bx + ay * by < 0)
                ++f.bends;
        }
        for (size_t i = 1; i < pts.size(); ++i) {
            Point a = pts[i - 1], b = pts[i];
            if (b.t < a.t)
                std::swap(a, b);
            segments.push_back({a.x, b.x, a.t, b.t, int(e)});
        }
    }
    f.width = d.nodes.empty() ? 0.0 : (xmax - xmin) / d.w;

    // Rows, and the nodes of each row by x, for the boxes.
    std::vector<std::pair<int64_t, int>> byrow;
    for (size_t i = 0; i < d.nodes.size(); ++i)
        byrow.emplace_back(d.nodes[i].t, int(i));
    std::sort(byrow.begin(), byrow.end(), [&](const auto &p, const auto &q) {
        return p.first < q.first
               || (p.first == q.first
                   && d.nodes[size_t(p.second)].x < d.nodes[size_t(q.second)].x);
    });
    std::vector<int64_t> row_t;
    std::vector<size_t> row_start;
    for (size_t i = 0; i < byrow.size(); ++i) {
        if (i == 0 || byrow[i].first != byrow[i - 1].first) {
            row_t.push_back(byrow[i].first);
            row_start.push_back(i);
        }
    }
    row_start.push_back(byrow.size());
    f.rows = int64_t(row_t.size());

    // Segments through boxes: the rows whose boxes' height a segment overlaps, and in each
    // the nodes whose boxes its x range there overlaps.
    for (const Segment &s : segments) {
        const Edge &e = d.edges[size_t(s.edge)];
        auto r = std::upper_bound(row_t.begin(), row_t.end(), s.t0 - half);
        for (; r != row_t.end() && *r < s.t1 + half; ++r) {
            size_t ri = size_t(r - row_t.begin());
            int64_t lo = std::max(s.t0, *r - half), hi = std::min(s.t1, *r + half);
            double xa = s.t0 == s.t1 ? s.x0 : x_at(s, lo),
                   xb = s.t0 == s.t1 ? s.x1 : x_at(s, hi);
            double left = std::min(xa, xb) - d.w / 2, right = std::max(xa, xb) + d.w / 2;
            auto first = byrow.begin() + long(row_start[ri]);
            auto last = byrow.begin() + long(row_start[ri + 1]);
            auto it = std::lower_bound(first, last, left, [&](const auto &p, double x) {
                return d.nodes[size_t(p.second)].x <= x;
            });
            for (; it != last && d.nodes[size_t(it->second)].x < right; ++it) {
                int n = it->second;
                if (n == e.from || n == e.to)
                    continue;
                const Point &c = d.nodes[size_t(n)];
                if (enters(s.x0, double(s.t0), s.x1, double(s.t1), c.x - d.w / 2, c.x + d.w / 2,
                           double(c.t - half), double(c.t + half)))
                    ++f.through;
            }
        }
    }

    // Crossings: the sweep over the levels.
    std::vector<int64_t> levels;
    for (const Segment &s : segments) {
        levels.push_back(s.t0);
        levels.push_back(s.t1);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    auto level = [&](int64_t t) {
        return size_t(std::lower_bound(levels.begin(), levels.end(), t) - levels.begin());
    };
    std::vector<std::vector<int>> starting(levels.size()), flat(levels.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment &s = segments[i];
        (s.t0 == s.t1 ? flat : starting)[level(s.t0)].push_back(int(i));
    }
    std::vector<int> active, next;
    std::vector<Item> items;
    for (size_t l = 0; l < levels.size(); ++l) {
        int64_t t = levels[l];
        next.clear();
        for (int i : active)
            if (segments[size_t(i)].t1 > t)
                next.push_back(i);
        if (!flat[l].empty()) {
            items.clear();
            for (int i : next)
                items.push_back(
                    {x_at(segments[size_t(i)], t), 0, segments[size_t(i)].edge, false});
            for (int i : flat[l]) {
                const Segment &s = segments[size_t(i)];
                items.push_back({std::min(s.x0, s.x1), std::max(s.x0, s.x1), s.edge, true});
            }
            f.crossings += without_shared_ends(items, d.edges, level_pairs);
        }
        for (int i : starting[l])
            next.push_back(i);
        active.swap(next);
        if (l + 1 < levels.size() && active.size() > 1) {
            int64_t below = levels[l + 1];
            items.clear();
            for (int i : active) {
                const Segment &s = segments[size_t(i)];
                items.push_back({x_at(s, t), x_at(s, below), s.edge, false});
            }
            f.crossings += without_shared_ends(items, d.edges, band_pairs);
        }
    }
    return f;
}

// Reads a drawing; false with a message on ERR when it is not one.
bool read(std::istream &in, Drawing &d, std::string &err)
{
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> pending; // edge lines, read once every node is known
    std::string line, word, name;
    std::vector<double> ys;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        std::istringstream s(line);
        if (!(s >> word))
            continue;
        if (word == "box") {
            if (!(s >> d.w >> d.h) || d.w <= 0 || d.h <= 0) {
                err = "bad box on line " + std::to_string(lineno);
                return false;
            }
        } else if (word == "node") {
            double x, y;
            if (!(s >> name >> x >> y)) {
                err = "bad node on line " + std::to_string(lineno);
                return false;
            }
            if (ids.emplace(name, int(d.nodes.size())).second) {
                d.nodes.push_back({x, 0});
                ys.push_back(y);
            }
        } else if (word == "edge") {
            pending.push_back(line);
        }
    }
    double tick = d.h / 1000.0;
    for (size_t i = 0; i < d.nodes.size(); ++i)
        d.nodes[i].t = std::llround(ys[i] / tick);
    for (const std::string &l : pending) {
        std::istringstream s(l);
        std::string from, to;
        s >> word >> from >> to;
        auto a = ids.find(from), b = ids.find(to);
        if (a == ids.end() || b == ids.end()) {
            err = "edge of an unknown node: " + l.substr(0, 80);
            return false;
        }
        Edge e{a->second, b->second, {}};
        double x, y;
        while (s >> x >> y)
            e.points.push_back({x, std::llround(y / tick)});
        if (e.points.size() < 2) {
            err = "edge with fewer than two points: " + l.substr(0, 80);
            return false;
        }
        if (e.from != e.to)
            d.edges.push_back(std::move(e));
    }
    return true;
}

struct Case {
    const char *what;
    const char *drawing;
    Figures want;
};

// Hand-made drawings (boxes 1 x 1, so 0.5 round each centre) and their figures.
const Case cases[] = {
    {"two edges crossing in an X",
     "box 1 1\nnode a 0 0\nnode b 10 0\nnode c 0 10\nnode d 10 10\n"
     "edge a d 0 0 10 10\nedge b c 10 0 0 10\n",
     {2, 11, 1, 0, 0, 0}},
    {"edges of one node crossing below it are not counted",
     "box 1 1\nnode a 0 0\nnode c 0 10\nnode d 10 10\n"
     "edge a c 0 0 5 5 0 10\nedge a d 0 0 -5 5 10 10\n",
     {2, 15.5, 0, 0, 0, 2}},
    {"a long edge through a box, a parallel one along its side",
     "box 1 1\nnode a 0 0\nnode b 0 10\nnode c 0 20\nnode p 0.5 0\nnode q 0.5 20\n"
     "edge a c 0 0 0 20\nedge p q 0.5 0 0.5 20\n",
     {3, 1.5, 0, 1, 0, 0}},
    {"an edge drawn upward, its route points in a line",
     "box 1 1\nnode a 0 20\nnode b 0 0\nedge a b 0 20 0 10 0 0\n",
     {2, 1, 0, 0, 1, 0}},
    {"a horizontal segment across a vertical edge, and one whose point it meets",
     "box 1 1\nnode a 0 0\nnode b 5 0\nnode c 5 10\nnode d 10 10\nnode e 8 0\nnode f 8 10\n"
     "edge a d 0 0 0 5 10 5 10 10\nedge b c 5 0 5 10\nedge e f 8 0 8 5 8 10\n",
     {2, 11, 1, 0, 0, 2}},
    {"two edges crossing twice, in two bands, and one drawn upward beside them",
     "box 1 1\nnode a 0 0\nnode b 4 0\nnode c 0 20\nnode d 4 20\nnode e 10 20\nnode f 10 0\n"
     "edge a c 0 0 4 10 0 20\nedge b d 4 0 0 10 4 20\nedge e f 10 20 10 0\n",
     {2, 11, 2, 0, 1, 2}},
};

// The crossings and passes through boxes of D by trying every pair, for the check.
std::pair<int64_t, int64_t> all_pairs(const Drawing &d)
{
    struct Seg {
        double ax, ay, bx, by;
        size_t edge;
    };
    std::vector<Seg> segs;
    for (size_t e = 0; e < d.edges.size(); ++e) {
        const auto &p = d.edges[e].points;
        for (size_t i = 1; i < p.size(); ++i)
            if (p[i].x != p[i - 1].x || p[i].t != p[i - 1].t)
                segs.push_back({p[i - 1].x, double(p[i - 1].t), p[i].x, double(p[i].t), e});
    }
    auto side = [](double ax, double ay, double bx, double by, double cx, double cy) {
        double v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        return (v > 0) - (v < 0);
    };
    int64_t crossings = 0, through = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        const Seg &s = segs[i];
        const Edge &e = d.edges[s.edge];
        for (size_t j = i + 1; j < segs.size(); ++j) {
            const Seg &u = segs[j];
            const Edge &f = d.edges[u.edge];
            if (e.from == f.from || e.from == f.to || e.to == f.from || e.to == f.to)
                continue;
            if (side(s.ax, s.ay, s.bx, s.by, u.ax, u.ay)
                        * side(s.ax, s.ay, s.bx, s.by, u.bx, u.by)
                    < 0
                && side(u.ax, u.ay, u.bx, u.by, s.ax, s.ay)
                           * side(u.ax, u.ay, u.bx, u.by, s.bx, s.by)
                       < 0)
                ++crossings;
        }
        for (size_t n = 0; n < d.nodes.size(); ++n) {
            if (int(n) == e.from || int(n) == e.to)
                continue;
            const Point &c = d.nodes[n];
            if (enters(s.ax, s.ay, s.bx, s.by, c.x - d.w / 2, c.x + d.w / 2, double(c.t - 500),
                       double(c.t + 500)))
                ++through;
        }
    }
    return {crossings, through};
}

// A random drawing: nodes on a few rows, edges with a few points between their ends, x
// anywhere (so that no two segments cross exactly on another point's y), some points on the
// rows and some horizontal segments.
Drawing random_drawing(unsigned seed)
{
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&](int n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % uint64_t(n));
    };
    auto real = [&](double lo, double hi) {
        return lo + (hi - lo) * next(1 << 20) / double(1 << 20);
    };
    Drawing d;
    int rows = 2 + next(5), nodes = 3 + next(25);
    for (int i = 0; i < nodes; ++i)
        d.nodes.push_back({real(0, 12), int64_t(next(rows)) * 2000});
    int edges = 1 + next(40);
    for (int k = 0; k < edges; ++k) {
        int a = next(nodes), b = next(nodes);
        if (a == b)
            continue;
        Edge e{a, b, {d.nodes[size_t(a)]}};
        for (int m = next(4); m > 0; --m) {
            int64_t t = next(3) ? int64_t(next(rows * 2000)) : int64_t(next(rows)) * 2000;
            if (next(4) == 0)
                e.points.push_back({real(-2, 14), e.points.back().t});
            e.points.push_back({real(-2, 14), t});
        }
        e.points.push_back(d.nodes[size_t(b)]);
        d.edges.push_back(std::move(e));
    }
    return d;
}

int check()
{
    int passed = 0, failed = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Drawing d = random_drawing(seed);
        Figures got = count(d);
        auto [crossings, through] = all_pairs(d);
        if (got.crossings == crossings && got.through == through) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAILED random drawing %u: crossings %lld through %lld, every pair "
                        "%lld %lld\n",
                        seed, (long long)got.crossings, (long long)got.through,
                        (long long)crossings, (long long)through);
        }
    }
    for (const Case &c : cases) {
        Drawing d;
        std::string err;
        std::istringstream in(c.drawing);
        Figures got;
        bool ok = read(in, d, err);
        if (ok)
            got = count(d);
        ok = ok && got.rows == c.want.rows && std::fabs(got.width - c.want.width) < 1e-9
             && got.crossings == c.want.crossings && got.through == c.want.through
             && got.upward == c.want.upward && got.bends == c.want.bends;
        if (ok) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAILED %s: rows %lld width %g crossings %lld through %lld upward %lld "
                        "bends %lld %s\n",
                        c.what, (long long)got.rows, got.width, (long long)got.crossings,
                        (long long)got.through, (long long)got.upward, (long long)got.bends,
                        err.c_str());
        }
    }
    std::printf("quality-count: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quality-count DRAWING-FILE | -check\n");
        return 2;
    }
    if (std::string(argv[1]) == "-check")
        return check();
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "quality-count: cannot read %s\n", argv[1]);
        return 1;
    }
    Drawing d;
    std::string err;
    if (!read(in, d, err)) {
        std::fprintf(stderr, "quality-count: %s: %s\n", argv[1], err.c_str());
        return 1;
    }
    Figures f = count(d);
    std::printf("rows %lld width %.1f crossings %lld through %lld upward %lld bends %lld "
                "nodes %zu edges %zu\n",
                (long long)f.rows, f.width, (long long)f.crossings, (long long)f.through,
                (long long)f.upward, (long long)f.bends, d.nodes.size(), d.edges.size());
    return 0;
}
