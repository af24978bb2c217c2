// quality.h -- the quality layout: an opt-in layered layout that spends more work than the
// described one to draw fewer crossings, no segment through a node's box and few turned edges.
// It takes the graph as dense arrays made once from the reading's records and gives every
// named node a grid position and every connection its points; the command reports them.
//
// The stages (each its own unit of this folder, driven by quality_layout in layout.cpp):
//   pieces.cpp   the weakly connected pieces, laid out one by one, placed side by side
//   turn.cpp     few edges turned: depth-first search or greedy (Eades, Lin, Smyth), then a
//                bounded sifting pass that moves nodes to where they turn fewer edges; on
//                small pieces the driver tries other ways too and keeps the fewest crossings
//   layers.cpp   rows by network simplex with a bound on its work, against a cheap layering
//   routes.cpp   a route point on every row that a long edge crosses
//   order.cpp    median and barycenter sweeps with transposition and sifting, exact
//                crossing counts (accumulator tree), restarts on worker threads, keep the
//                best order
//   columns.cpp  integer columns: blocks in one column (Brandes and Koepf) packed from both
//                sides, cut to keep within 2.5 widest rows, long edges straight down them
//   points.cpp   every connection's points, with short vertical stubs where a straight
//                segment would enter a box or cross what the order does not count
//
// Everything is integer or exactly representable arithmetic in a fixed order, and nothing
// depends on the number of threads: the same input gives the same drawing everywhere.
#pragma once

#include "call/poll.h"

#include <cstdint>
#include <vector>

// The graph: named nodes 0 .. node_count-1 in making order, one from/to pair per connection
// in making order (oldest first), self-loops and duplicates included.
struct QualityInput {
    int node_count = 0;
    std::vector<std::uint32_t> from, to;
    int effort = 4;                  // >= 0: how much work the stages may do (below)
    bool greedy_cycles = false;      // turn edges greedily (fewer rows on cyclic graphs)
    unsigned threads = 1;            // worker threads for the ordering's restarts (1: none)
};

// What the effort E buys, counted in work, never in time:
//   - turning: 2 + E sifting passes (at most 102); without greedy, on pieces of at most
//     20,000 named nodes and connections, up to min(E, 4) more ways of turning edges, each
//     laid out through layers, routes and order like the first, while the ways ordered
//     times the first one's nodes and segments stay within 2,500 x E; a way that turns the
//     same edges as an earlier one, or more than half as many again as the first (plus
//     one), is passed over; the fewest crossings win, ties to the earlier way;
//   - layering: network simplex pivots until its work (edges looked at, nodes moved or
//     numbered) passes (nodes + edges) x (16 + 8E) + 250,000 x (1 + E), at most
//     4,000,000 x (1 + E) (E counted up to 1,000); then up to 8 x (1 + E) more stretches of
//     that work, each only while the one before took out at least 1/200 of the rows that
//     edges cross;
//   - ordering: 1 + 2E runs (fewer on pieces of more than 60,000 nodes and segments, in
//     proportion; at most 1,000), each of at most 8 + 3E sweeps that stops after 4 + E/2
//     sweeps without fewer crossings, with up to 4 + E transposition passes after each
//     (E counted up to 100), or, where the connections have more than 4 route points each
//     on average, that times the square of the excess (route points a connection beyond 4),
//     at most 25 x (4 + E), since a swap on a tie moves a crossing of two long edges a row
//     along them (on pieces over 240,000 nodes and segments at most 4 passes, and over
//     16,000,000 a run stops after 2 sweeps without fewer crossings); then, where the rows' sizes times the places a node of the row looks at
//     (its row's size, at most 257) add up to at most 16,000,000, every odd run (or the
//     only one) sifts its best order for up to 2 + E/4 passes, each node looking at the
//     places up to 128 from its own.
// In crossings: on graphs of a few hundred nodes, effort 0 leaves about 10-50% more than the
// default, effort 10 about 5-10% fewer; the passes on long edges take a further 10-15% out
// where edges span some 9 rows on average (an import graph whose drawing keeps 44 rows for
// 355 nodes), for a few times the ordering's time there.
// The default of QualityInput::effort.
constexpr int quality_default_effort = 4;

// The drawing.  A named node's box is 4 columns wide and half a row high around its position.
// Connection c's points are x[i], y[i] for i in [point_first[c], point_first[c + 1]), from its
// start node to its end node, also for a turned connection:
//   - the first is the start node's position and the last the end node's;
//   - between them, in order along the connection, come the points where it leaves or enters
//     a box by a short vertical stub or through a port (a quarter row above or below the
//     node's position, at its column or, for connections that run between the same two
//     nodes, at a column a fraction apart), and every route point (column, row) of the rows
//     that it crosses, with a stub a quarter row above and below it where one is needed;
//   - a stub point that lies on the straight line through its neighbours is left out;
//   - a self-loop has its node's position twice.
// Columns and rows of nodes and route points are integers; stub points lie on quarter rows and
// ports on 64ths of a column.
struct QualityDrawing {
    std::vector<int> column, row;                // per named node
    std::vector<std::uint32_t> point_first;      // connection_count + 1 entries
    std::vector<double> x, y;
};

// What a layout did, for benchmarks and tests (seconds by steady clock: never used by the
// layout itself).
struct QualityStats {
    enum Stage { Pieces, Turn, Layers, Routes, Order, Columns, Points, StageCount };
    double seconds[StageCount] = {};
    std::uint64_t turned = 0;                    // connections laid out upward
    std::uint64_t route_points = 0;
    std::uint64_t crossings = 0;                 // of the chosen orders, all pieces
    std::uint64_t pivots = 0;                    // network simplex pivots, all pieces
    std::uint64_t bounded_pieces = 0;            // pieces whose network simplex hit its bound
    std::uint64_t cheap_layerings = 0;           // pieces that kept the cheap layering
    int rows = 0;                                // of the tallest piece
    int width = 0;                               // right-most column + 1 over all points
    int packed = 0;                              // the widest row packed tight, all pieces
};

void quality_layout(const QualityInput &input, QualityDrawing *drawing, Poller *poller,
                    QualityStats *stats = nullptr);
