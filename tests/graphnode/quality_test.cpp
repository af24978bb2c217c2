// quality_test.cpp -- the quality layout (graphnode/quality) on hand-made graphs whose best
// drawing is known, and on random graphs measured with a counter of its own: crossings of the
// drawn segments, segments through boxes, turned connections, spacing, and the same drawing
// for every thread count.

#include "quality/quality.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern "C" int Graphnode_Init(Tcl_Interp *interp);

namespace {

using Strings = std::vector<std::string>;

struct Graph {
    QualityInput input;
    std::map<std::string, int> ids;
    Strings names;
};

Graph graph(const Strings &connections)
{
    Graph g;
    auto id = [&](const std::string &name) {
        auto [it, made] = g.ids.emplace(name, static_cast<int>(g.names.size()));
        if (made) {
            g.names.push_back(name);
        }
        return static_cast<std::uint32_t>(it->second);
    };
    for (const std::string &c : connections) {
        std::istringstream words(c);
        std::string a, b;
        words >> a >> b;
        std::uint32_t ia = id(a), ib = id(b);
        g.input.from.push_back(ia);
        g.input.to.push_back(ib);
    }
    g.input.node_count = static_cast<int>(g.names.size());
    return g;
}

// A random graph: edges from lower to higher ids, and with cyclic some the other way.
QualityInput random_graph(int nodes, int edges, unsigned seed, bool cyclic)
{
    std::mt19937 rng(seed);
    QualityInput in;
    in.node_count = nodes;
    std::uniform_int_distribution<int> pick(0, nodes - 1);
    for (int k = 0; k < edges; ++k) {
        int a = pick(rng), b = pick(rng);
        if (a == b) {
            b = (a + 1) % nodes;
        }
        if (!cyclic && a > b) {
            std::swap(a, b);
        }
        in.from.push_back(static_cast<std::uint32_t>(a));
        in.to.push_back(static_cast<std::uint32_t>(b));
    }
    return in;
}

QualityDrawing draw(const QualityInput &in, QualityStats *stats = nullptr)
{
    QualityDrawing d;
    Poller poller;
    quality_layout(in, &d, &poller, stats);
    return d;
}

// Coordinates in 64ths of a column and quarters of a row, where all points lie.
struct Pt {
    std::int64_t x, y;
    bool operator<(const Pt &o) const { return std::tie(x, y) < std::tie(o.x, o.y); }
    bool operator==(const Pt &o) const { return x == o.x && y == o.y; }
};
struct Seg {
    Pt a, b;
    std::size_t connection;
};

std::vector<Seg> segments(const QualityDrawing &d)
{
    std::vector<Seg> out;
    for (std::size_t c = 0; c + 1 < d.point_first.size(); ++c) {
        for (std::uint32_t k = d.point_first[c]; k + 1 < d.point_first[c + 1]; ++k) {
            Pt a{static_cast<std::int64_t>(d.x[k] * 64), static_cast<std::int64_t>(d.y[k] * 4)};
            Pt b{static_cast<std::int64_t>(d.x[k + 1] * 64),
                 static_cast<std::int64_t>(d.y[k + 1] * 4)};
            EXPECT_EQ(a.x, d.x[k] * 64) << "a point off the 64ths of a column";
            EXPECT_EQ(a.y, d.y[k] * 4) << "a point off the quarter rows";
            if (!(a == b)) {
                out.push_back({a, b, c});
            }
        }
    }
    return out;
}

std::int64_t orient(const Pt &a, const Pt &b, const Pt &c)
{
    std::int64_t v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return (v > 0) - (v < 0);
}

// Proper crossings: two segments of different connections meeting inside both.
std::uint64_t crossings(const QualityDrawing &d)
{
    std::vector<Seg> s = segments(d);
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (std::size_t j = i + 1; j < s.size(); ++j) {
            if (s[i].connection == s[j].connection) {
                continue;
            }
            const Seg &p = s[i], &q = s[j];
            if (std::max(p.a.y, p.b.y) <= std::min(q.a.y, q.b.y) ||
                std::max(q.a.y, q.b.y) <= std::min(p.a.y, p.b.y)) {
                continue;
            }
            if (orient(p.a, p.b, q.a) * orient(p.a, p.b, q.b) < 0 &&
                orient(q.a, q.b, p.a) * orient(q.a, q.b, p.b) < 0) {
                ++count;
            }
        }
    }
    return count;
}

// Segments that meet the box (4 columns by half a row) of a named node that is neither of
// their connection's ends.
int through_boxes(const QualityInput &in, const QualityDrawing &d)
{
    int count = 0;
    for (const Seg &s : segments(d)) {
        Pt a = s.a, b = s.b;
        if (a.y > b.y) {
            std::swap(a, b);
        }
        for (int v = 0; v < in.node_count; ++v) {
            if (v == static_cast<int>(in.from[s.connection]) ||
                v == static_cast<int>(in.to[s.connection])) {
                continue;
            }
            std::int64_t bx0 = 64 * std::int64_t{d.column[v]} - 128, bx1 = bx0 + 256;
            std::int64_t by0 = 4 * std::int64_t{d.row[v]} - 1, by1 = by0 + 2;
            std::int64_t ya = std::max(a.y, by0), yb = std::min(b.y, by1);
            if (ya > yb) {
                continue;
            }
            std::int64_t dy = b.y - a.y;
            if (dy == 0) {
                if (std::max(a.x, b.x) >= bx0 && std::min(a.x, b.x) <= bx1) {
                    ++count;
                }
                continue;
            }
            std::int64_t na = a.x * dy + (b.x - a.x) * (ya - a.y);
            std::int64_t nb = a.x * dy + (b.x - a.x) * (yb - a.y);
            if (std::min(na, nb) <= bx1 * dy && std::max(na, nb) >= bx0 * dy) {
                ++count;
            }
        }
    }
    return count;
}

int upward(const QualityDrawing &d)
{
    int count = 0;
    for (std::size_t c = 0; c + 1 < d.point_first.size(); ++c) {
        if (d.y[d.point_first[c]] > d.y[d.point_first[c + 1] - 1]) {
            ++count;
        }
    }
    return count;
}

// What every drawing must be: ends at its nodes, strictly monotone rows, spacing in rows.
void expect_sound(const QualityInput &in, const QualityDrawing &d)
{
    ASSERT_EQ(d.point_first.size(), in.from.size() + 1);
    for (std::size_t c = 0; c < in.from.size(); ++c) {
        std::uint32_t f = d.point_first[c], l = d.point_first[c + 1] - 1;
        ASSERT_GE(l, f + 1);
        EXPECT_EQ(d.x[f], d.column[in.from[c]]);
        EXPECT_EQ(d.y[f], d.row[in.from[c]]);
        EXPECT_EQ(d.x[l], d.column[in.to[c]]);
        EXPECT_EQ(d.y[l], d.row[in.to[c]]);
        if (in.from[c] == in.to[c]) {
            EXPECT_EQ(l, f + 1);
            continue;
        }
        bool down = d.y[l] > d.y[f];
        for (std::uint32_t k = f; k < l; ++k) {
            EXPECT_TRUE(down ? d.y[k + 1] > d.y[k] : d.y[k + 1] < d.y[k]) << "connection " << c;
        }
    }
    std::map<int, std::vector<int>> rows;
    for (int v = 0; v < in.node_count; ++v) {
        rows[d.row[v]].push_back(d.column[v]);
    }
    for (auto &[r, cols] : rows) {
        std::sort(cols.begin(), cols.end());
        for (std::size_t i = 1; i < cols.size(); ++i) {
            EXPECT_GE(cols[i] - cols[i - 1], 6) << "row " << r;
        }
    }
    EXPECT_EQ(through_boxes(in, d), 0);
}

TEST(QualityLayout, SixEdgeCaseDrawsNoCrossing)
{
    Graph g = graph({"v0 v3", "v0 v4", "v1 v3", "v2 v3", "v2 v4", "v3 v4"});
    QualityStats stats;
    QualityDrawing d = draw(g.input, &stats);
    expect_sound(g.input, d);
    EXPECT_EQ(stats.crossings, 0u);
    EXPECT_EQ(crossings(d), 0u);
}

TEST(QualityLayout, HubWithBackEdgesTurnsOneEdge)
{
    Graph g = graph({"main ev", "ev pkg", "pkg m1", "pkg m2", "pkg m3", "pkg m4", "m1 ev",
                     "m2 ev", "m3 ev", "m4 ev"});
    for (bool greedy : {false, true}) {
        g.input.greedy_cycles = greedy;
        QualityStats stats;
        QualityDrawing d = draw(g.input, &stats);
        expect_sound(g.input, d);
        EXPECT_EQ(stats.turned, 1u) << "greedy " << greedy;
        EXPECT_EQ(upward(d), 1) << "greedy " << greedy;
        EXPECT_EQ(crossings(d), 0u);
    }
}

// Two connections between the same two nodes, both ways or the same way: no segment of one
// is a segment of the other.
TEST(QualityLayout, ConnectionsBetweenTheSameNodesShareNoSegment)
{
    const std::vector<Strings> cases = {
        {"a b", "b a", "b c", "a c"},
        {"a b", "a b", "b c"},
        {"a b", "b a"},
        {"x y", "y x", "x y", "x z", "z y"},
    };
    for (const Strings &words : cases) {
        Graph g = graph(words);
        QualityDrawing d = draw(g.input);
        expect_sound(g.input, d);
        for (std::size_t c = 0; c < words.size(); ++c) {
            for (std::size_t k = c + 1; k < words.size(); ++k) {
                std::set<std::uint32_t> ends{g.input.from[c], g.input.to[c]};
                if (ends != std::set<std::uint32_t>{g.input.from[k], g.input.to[k]}) {
                    continue;
                }
                std::set<std::pair<Pt, Pt>> mine;
                for (const Seg &s : segments(d)) {
                    if (s.connection == c) {
                        mine.insert(std::minmax(s.a, s.b));
                    }
                }
                for (const Seg &s : segments(d)) {
                    if (s.connection == k) {
                        EXPECT_EQ(mine.count(std::minmax(s.a, s.b)), 0u)
                            << words[c] << " and " << words[k];
                    }
                }
            }
        }
    }
}

// Long edges past a chain of boxes enter none, and run straight down their route points
// (every point on a whole row between the ends in one column), where the rows have room.
TEST(QualityLayout, LongEdgePastAChainOfBoxesEntersNone)
{
    const std::vector<Strings> cases = {
        {"a b", "b c", "c d", "d e", "a e"},
        {"a b", "b c", "c d", "d e", "e f", "a f", "b f", "a d"},
        {"r a", "a b", "b c", "c d", "r d", "r x", "x y", "y d", "r y"},
    };
    for (const Strings &words : cases) {
        Graph g = graph(words);
        QualityStats stats;
        QualityDrawing d = draw(g.input, &stats);
        expect_sound(g.input, d);
        EXPECT_EQ(crossings(d), stats.crossings);
        for (std::size_t c = 0; c + 1 < d.point_first.size(); ++c) {
            std::set<double> columns;
            for (std::uint32_t k = d.point_first[c] + 1; k + 1 < d.point_first[c + 1]; ++k) {
                if (d.y[k] == static_cast<double>(static_cast<int>(d.y[k]))) {
                    columns.insert(d.x[k]);
                }
            }
            EXPECT_LE(columns.size(), 1u) << words[c];
        }
    }
}

TEST(QualityLayout, PiecesStandLeftToRightBySelfLoopsAndFirstNodes)
{
    Graph g = graph({"p q", "a a", "q r", "s t", "a b"});
    QualityDrawing d = draw(g.input);
    expect_sound(g.input, d);
    int p = g.ids["p"], a = g.ids["a"], s = g.ids["s"];
    EXPECT_LT(d.column[p], d.column[a]);
    EXPECT_LT(d.column[a], d.column[s]);
    EXPECT_EQ(d.row[p], 0);
    EXPECT_EQ(d.row[a], 0);
    EXPECT_EQ(d.row[s], 0);
    // The loop at a: its node's point twice.
    std::uint32_t f = d.point_first[1];
    EXPECT_EQ(d.point_first[2] - f, 2u);
    EXPECT_EQ(d.x[f], d.column[a]);
    EXPECT_EQ(d.x[f + 1], d.column[a]);
}

// Nothing to draw, and nodes that no connection names: one piece each, side by side.
TEST(QualityLayout, EmptyGraphAndLoneNodes)
{
    QualityInput in;
    QualityDrawing d = draw(in);
    EXPECT_TRUE(d.column.empty());
    EXPECT_EQ(d.point_first, std::vector<std::uint32_t>{0});
    in.node_count = 3;
    d = draw(in);
    EXPECT_EQ(d.column, (std::vector<int>{0, 6, 12}));
    EXPECT_EQ(d.row, (std::vector<int>{0, 0, 0}));
}

TEST(QualityLayout, SameDrawingOnEveryThreadCount)
{
    for (bool cyclic : {false, true}) {
        QualityInput in = random_graph(700, 1400, 7, cyclic);
        in.effort = 6;
        in.threads = 1;
        QualityDrawing one = draw(in);
        for (unsigned threads : {2u, 8u}) {
            in.threads = threads;
            QualityDrawing d = draw(in);
            EXPECT_EQ(d.column, one.column) << threads;
            EXPECT_EQ(d.row, one.row) << threads;
            EXPECT_EQ(d.point_first, one.point_first) << threads;
            EXPECT_EQ(d.x, one.x) << threads;
            EXPECT_EQ(d.y, one.y) << threads;
        }
    }
}

// Random graphs of a few sizes, acyclic and cyclic, at a few efforts: sound drawings, every
// crossing drawn is one that the order counted, every turned connection drawn upward.  With
// chain, a path through all nodes comes first, so that the other edges span many rows (far
// more than 4 route points a connection: the ordering's deeper transposition).
TEST(QualityLayout, RandomGraphSweep)
{
    struct Case {
        int nodes, edges;
        unsigned seed;
        bool cyclic, chain;
    };
    const Case cases[] = {
        {2, 1, 1, false, false},     {5, 8, 2, true, false},     {12, 20, 3, false, false},
        {12, 30, 4, true, false},    {40, 60, 5, false, false},  {40, 90, 6, true, false},
        {80, 100, 7, false, false},  {120, 240, 8, true, false}, {150, 160, 9, false, false},
        {200, 500, 10, false, false}, {60, 60, 11, false, true}, {50, 80, 12, true, true},
    };
    for (const Case &c : cases) {
        QualityInput in = random_graph(c.nodes, c.edges, c.seed, c.cyclic);
        if (c.chain) {
            for (int k = c.nodes - 1; k-- > 0;) {
                in.from.insert(in.from.begin(), static_cast<std::uint32_t>(k));
                in.to.insert(in.to.begin(), static_cast<std::uint32_t>(k + 1));
            }
        }
        for (int effort : {0, 2, 8}) {
            in.effort = effort;
            in.greedy_cycles = effort == 2;
            in.threads = effort == 8 ? 3 : 1;
            QualityStats stats;
            QualityDrawing d = draw(in, &stats);
            SCOPED_TRACE(testing::Message() << c.nodes << " nodes, seed " << c.seed
                                            << ", effort " << effort);
            expect_sound(in, d);
            EXPECT_EQ(crossings(d), stats.crossings);
            EXPECT_EQ(static_cast<std::uint64_t>(upward(d)), stats.turned);
        }
    }
}

// Cyclic graphs whose network simplex reaches its first bound of work while its pivots still
// shorten the edges: it works on, stretch by stretch, as long as each pays, here to the least
// total length (no piece left bounded), and the drawing stays sound.
TEST(QualityLayout, LayeringWorksOnWhileItPays)
{
    struct Case {
        int nodes;
        unsigned seed;
        int effort;
    };
    const Case cases[] = {{2500, 11, 0}, {4000, 12, 4}};
    for (const Case &c : cases) {
        QualityInput in = random_graph(c.nodes, 2 * c.nodes, c.seed, true);
        in.effort = c.effort;
        in.threads = 4;
        QualityStats stats;
        QualityDrawing d = draw(in, &stats);
        SCOPED_TRACE(testing::Message() << c.nodes << " nodes, effort " << c.effort);
        EXPECT_EQ(stats.bounded_pieces, 0u);
        expect_sound(in, d);
    }
}

// A cancel from another thread while the restarts run on workers: the caller's thread sees
// it, the workers stop, and the layout throws LayoutStopped with Tcl's error code.
TEST(QualityLayout, CancelStopsTheWorkers)
{
    tcl_interp t;
    ASSERT_EQ(Graphnode_Init(t.ip), TCL_OK);
    QualityInput in = random_graph(6000, 12000, 3, false);
    in.effort = 40;
    in.threads = 4;
    Poller poller;
    poller.interp = t.ip;
    QualityDrawing d;
    std::thread canceler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Tcl_CancelEval(t.ip, nullptr, nullptr, 0);
    });
    EXPECT_THROW(quality_layout(in, &d, &poller), LayoutStopped);
    canceler.join();
    EXPECT_EQ(t.error_code(), "TCL CANCEL ICANCEL {eval canceled}");
}

} // namespace
