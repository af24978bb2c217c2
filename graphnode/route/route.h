// route/route.h -- density reduction (density.cpp) and route nodes (route.cpp): their
// operations, the two directions in which the route stage carries long edges, the plain
// row-by-row hand-over, and the state of the merged hand-over.
//
// The route folder takes a piece with no edge running upward and leaves its nodes lifted back
// towards their predecessors and, with -route, every long edge split into a chain through one
// route node on each row it crosses.
#pragma once

#include "call/poll.h"
#include "records/graph.h"

#include <cstddef>
#include <vector>

// A long edge that a chain of shared route nodes carries (the merged hand-over).
struct CarriedEdge {
    Edge *edge;
    int key;                         // the row where it leaves the chain, signed so that the
                                     // chain meets the keys in ascending order
    int pos;                         // its place among the long edges of its first node
};

// The edges that a shared route node carries on.
struct RouteBundle {
    Node *route;
    std::size_t begin, end;          // RouteState::carried[begin .. end), sorted by key, pos
    int hands;                       // hand-overs from the first node to route
};

// The route stage's state for one job, held by the driver and reused by every pass: the
// merged hand-over's edges and the bundles of the row being visited and of the next.
struct RouteState {
    std::vector<CarriedEdge> carried;
    std::vector<RouteBundle> bundles;
    std::vector<RouteBundle> next_bundles;
};

// Thrown by the route stage when the room for a pass's route nodes cannot be had.
struct RouteNodesUnavailable {
    std::size_t count;               // the route nodes that the pass needed
};

void reduce_density(Graph *graph);
void insert_route_nodes(Graph *graph, RouteState *state, Poller *poller);
void insert_route_node(Node *route, int row, Node *before, Graph *graph);

// The downward pass's view of an edge: carried along out_edges, leaving at its to's row.
struct Downward {
    static Edge *&list(Node *node) { return node->out_edges; }
    static Edge *&next(Edge *e) { return e->next_out; }
    static void unlink(Edge *e) { unlink_out(e); }
    static void push(Node *node, Edge *e) { push_out(node, e); }
    static void attach(Edge *e, Node *route) { e->from = route; }
    static bool long_at(const Edge *e, int t) { return e->to->row > t && !e->reversed(); }
    static int key(const Edge *e) { return e->to->row; }
    static constexpr int step = 1;                 // the rows run downward
    static int first_row(const Graph *) { return 0; }
    static int last_row(const Graph *graph) { return graph->max_row - 2; }
};

// The upward pass's: reversed edges carried along in_edges, leaving at their from's row.
struct Upward {
    static Edge *&list(Node *node) { return node->in_edges; }
    static Edge *&next(Edge *e) { return e->next_in; }
    static void unlink(Edge *e) { unlink_in(e); }
    static void push(Node *node, Edge *e) { push_in(node, e); }
    static void attach(Edge *e, Node *route) { e->to = route; }
    static bool long_at(const Edge *e, int t) { return e->from->row < t && e->reversed(); }
    static int key(const Edge *e) { return -e->from->row; }
    static constexpr int step = -1;
    static int first_row(const Graph *graph) { return graph->max_row; }
    static int last_row(const Graph *) { return 2; }
};

// take_long_edges -- takes each edge of node's Dir list that crosses row t out, in list order,
// and hands it to take.
template <typename Dir, typename Take> void take_long_edges(Node *node, int t, Take &&take)
{
    Edge **link = &Dir::list(node);
    while (*link != nullptr) {
        Edge *e = *link;
        if (!Dir::long_at(e, t)) {
            link = &Dir::next(e);
            continue;
        }
        Dir::unlink(e);                 // *link now holds e's old successor
        take(e);
    }
}

// each_handing_node -- visits, row by row in direction Dir from Dir's first row, every node
// of a row with the row t that its long edges are handed on to.
template <typename Dir, typename Visit>
void each_handing_node(Graph *graph, Poller *poller, Visit &&visit)
{
    const int last = Dir::last_row(graph);
    for (int r = Dir::first_row(graph); Dir::step * (last - r) >= 0; r += Dir::step) {
        const int t = r + Dir::step;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            poll_layout(poller);
            visit(node, t);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * route_rows --
 *	One pass of the route stage in direction Dir, row by row from Dir's first row: every
 *	edge of a node's list (Downward: unreversed out-edges; Upward: reversed in-edges) that
 *	crosses the next row is carried one row on, onto a route node of its own there, so
 *	that a long edge moves a row at a time.  With -merge the route stage runs the merged
 *	hand-over of route.cpp instead.
 * Results:
 *	None.
 * Side effects:
 *	Makes route nodes and chain edges; moves the carried edges' ends onto route nodes.
 *----------------------------------------------------------------------
 */
template <typename Dir> void route_rows(Graph *graph, Poller *poller)
{
    each_handing_node<Dir>(graph, poller, [graph](Node *node, int t) {
        take_long_edges<Dir>(node, t, [&](Edge *e) {
            Node *route = make_route_node(graph);
            Dir::push(route, e);
            Dir::attach(e, route);
            insert_route_node(route, t, node, graph);
        });
    });
}
