// route/route.cpp -- route nodes: with -route, splits the long edges of the piece into chains
// through one route node per row crossed.
//
// Preconditions: rows[0 .. max_row] hold the piece; no out-edge of a node of the piece ends
// in a row above its start.
// Postconditions of the route stage, with -route: every unreversed edge that leaves a node
// of the piece downward runs through one route node on each row between its ends, but none
// below row max_row - 1: an edge to a node of an earlier piece that stands below row
// max_row gets route nodes only down to row max_row - 1 and runs straight from there (or
// from its start, on row max_row - 1 or max_row) to its end.  Every reversed edge whose
// lower end is in the piece runs through one route node on each row between its ends.  Each
// route node has its chain edge first in its in_edges; each one made in the pass lies on a
// row from 1 to max_row - 1; node_count counts the route nodes; no other node changes its
// row; max_row and every column are unchanged.

#include "route/route.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace {

// ---- the merged hand-over in one sort per first node --------------------------------------
//
// With merge, the long edges that leave one node share one route node per row, so they form a
// chain, one route node a row.  Handed on row by row, every edge still carried would move at
// every row: the sum of all spans in steps.  The same lists come out of one sort.  Let L be the
// first node's long edges in its list order.  Each hand-over pushes the edges at the head of
// the next route node's list, which reverses them, so the k-th route node's list holds, in L's
// order for an even k and reversed for an odd one, the edges of L still carried there; at its
// own visit it keeps those that end on its next row.  So at the first hand-over L is sorted by
// the row where each edge leaves the chain, and each route node links in only its own group, in
// the order its parity gives; the route node on the last row visited keeps all that is left.
// Route nodes are made at their predecessor's visit, in the same order as before.

/*
 *----------------------------------------------------------------------
 * start_bundle --
 *	The visit of a node that carries no bundle: takes its long edges (those crossing row
 *	t) out of its list, sorts them by the row where they leave, and hands them to a new
 *	route node on row t.
 * Results:
 *	None.
 * Side effects:
 *	Appends to RouteState::carried and next_bundles; makes the route node and its chain
 *	edge.
 *----------------------------------------------------------------------
 */
template <typename Dir> void start_bundle(Node *node, int t, Graph *graph, RouteState *state)
{
    std::vector<CarriedEdge> &carried = state->carried;
    const std::size_t begin = carried.size();
    take_long_edges<Dir>(node, t, [&](Edge *e) {
        carried.push_back({e, Dir::key(e), static_cast<int>(carried.size() - begin)});
    });
    if (carried.size() == begin) {
        return;
    }
    std::sort(carried.begin() + static_cast<std::ptrdiff_t>(begin), carried.end(),
              [](const CarriedEdge &a, const CarriedEdge &b) {
                  return a.key != b.key ? a.key < b.key : a.pos < b.pos;
              });
    Node *route = make_route_node(graph);
    state->next_bundles.push_back({route, begin, carried.size(), 1});
    insert_route_node(route, t, node, graph);
}

/*
 *----------------------------------------------------------------------
 * link_group --
 *	Links carried[begin .. end) into route's list as the route node's own edges: behind
 *	the chain edge already there (the upward pass's), in L's order after an even number of
 *	hand-overs and reversed after an odd one.
 * Results:
 *	None.
 * Side effects:
 *	The edges start (end) at route.
 *----------------------------------------------------------------------
 */
template <typename Dir>
void link_group(Node *route, std::size_t begin, std::size_t end, int hands,
                const RouteState *state)
{
    if (begin == end) {
        return;
    }
    Edge *chain = Dir::list(route);
    if (chain != nullptr) {
        Dir::unlink(chain);
    }
    // Pushing at the head reverses: push in L's order for a reversed group.
    const bool reversed = hands % 2 == 1;
    for (std::size_t i = 0; i < end - begin; i++) {
        Edge *e = state->carried[reversed ? begin + i : end - 1 - i].edge;
        Dir::push(route, e);
        Dir::attach(e, route);
    }
    if (chain != nullptr) {
        Dir::push(route, chain);
    }
}

/*
 *----------------------------------------------------------------------
 * hand_on --
 *	The visit of a route node on row r that carries a bundle: it keeps the edges that
 *	leave on row r + step and hands the rest to a new route node there.
 * Results:
 *	None.
 * Side effects:
 *	Links the kept edges; may make a route node and its chain edge and append its bundle
 *	to RouteState::next_bundles.
 *----------------------------------------------------------------------
 */
template <typename Dir>
void hand_on(const RouteBundle &bundle, int r, Graph *graph, RouteState *state)
{
    const int t = r + Dir::step;
    const std::vector<CarriedEdge> &carried = state->carried;
    std::size_t split = bundle.begin;
    while (split < bundle.end && carried[split].key == Dir::step * t) {
        split++;
    }
    link_group<Dir>(bundle.route, bundle.begin, split, bundle.hands, state);
    if (split == bundle.end) {
        return;
    }
    Node *route = make_route_node(graph);
    state->next_bundles.push_back({route, split, bundle.end, bundle.hands + 1});
    insert_route_node(route, t, bundle.route, graph);
}

/*
 *----------------------------------------------------------------------
 * route_merged --
 *	The route stage in direction Dir with -merge: route_rows, but with the long edges of
 *	one node sharing one route node per row, by the sort that the comment above this
 *	section tells.  The route nodes made while a row is visited stand at the head of the
 *	next row's list, newest first, so that row's visit meets them first, in the reverse of
 *	the order their bundles were made.
 * Results:
 *	None.
 * Side effects:
 *	Makes route nodes and chain edges; moves the carried edges' ends onto route nodes.
 *----------------------------------------------------------------------
 */
template <typename Dir> void route_merged(Graph *graph, RouteState *state, Poller *poller)
{
    std::vector<RouteBundle> &bundles = state->bundles;
    std::vector<RouteBundle> &next_bundles = state->next_bundles;
    std::vector<CarriedEdge> &carried = state->carried;
    carried.clear();
    bundles.clear();
    const int first = Dir::first_row(graph);
    const int last = Dir::last_row(graph);
    for (int r = first; Dir::step * (last - r) >= 0; r += Dir::step) {
        next_bundles.clear();
        Node *node = graph->rows[static_cast<std::size_t>(r)];
        for (std::size_t i = bundles.size(); i-- > 0; node = node->next) {
            poll_layout(poller);
            hand_on<Dir>(bundles[i], r, graph, state);
        }
        for (; node != nullptr; node = node->next) {
            poll_layout(poller);
            start_bundle<Dir>(node, r + Dir::step, graph, state);
        }
        bundles.swap(next_bundles);
    }
    // The route nodes on the row after the last visited one keep all they carry.
    for (const RouteBundle &bundle : bundles) {
        std::sort(carried.begin() + static_cast<std::ptrdiff_t>(bundle.begin),
                  carried.begin() + static_cast<std::ptrdiff_t>(bundle.end),
                  [](const CarriedEdge &a, const CarriedEdge &b) { return a.pos < b.pos; });
        link_group<Dir>(bundle.route, bundle.begin, bundle.end, bundle.hands, state);
    }
    bundles.clear();
    carried.clear();
}

/*
 *----------------------------------------------------------------------
 * count_route_nodes --
 *	The route nodes that the piece's long edges take: one for each row that an edge
 *	crosses between its ends, within the piece's rows; with merge, the long edges that
 *	leave a node in one direction share them, as many as the longest of them takes.
 * Results:
 *	The count: what the hand-over of insert_route_nodes makes.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
std::size_t count_route_nodes(Graph *graph, Poller *poller)
{
    std::size_t count = 0;
    auto add = [&](std::size_t *sum, int span) {
        if (span > 0) {
            const auto rows = static_cast<std::size_t>(span);
            *sum = graph->merge != 0 ? std::max(*sum, rows) : *sum + rows;
        }
    };
    for (int r = 0; r <= graph->max_row; r++) {
        for (const Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            poll_layout(poller);
            std::size_t down = 0;
            std::size_t up = 0;
            for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
                if (!e->reversed()) {
                    add(&down, std::min(e->to->row, graph->max_row) - r - 1);
                }
            }
            for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
                if (e->reversed()) {
                    add(&up, r - e->from->row - 1);
                }
            }
            count += down + up;
        }
    }
    return count;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * insert_route_nodes --
 *	Splits the piece's long edges: unreversed ones top down, then reversed ones bottom up,
 *	each onto its own route nodes, or with merge by the merged hand-over.  The room for
 *	every route node and chain edge that the pass may make is asked for first, in one
 *	request each, so that a pass whose route nodes cannot be had fails before it makes
 *	any.
 * Results:
 *	None.
 * Side effects:
 *	As route_rows.  Throws RouteNodesUnavailable when the room cannot be had, or when the
 *	nodes would be more than a node index can number.
 *----------------------------------------------------------------------
 */
void insert_route_nodes(Graph *graph, RouteState *state, Poller *poller)
{
    const std::size_t count = count_route_nodes(graph, poller);
    if (count > static_cast<std::size_t>(INT_MAX - graph->node_count)
        || !graph->route_nodes.reserve(count) || !graph->chain_edges.reserve(count)) {
        throw RouteNodesUnavailable{count};
    }
    if (graph->merge != 0) {
        route_merged<Downward>(graph, state, poller);
        route_merged<Upward>(graph, state, poller);
        return;
    }
    route_rows<Downward>(graph, poller);
    route_rows<Upward>(graph, poller);
}

/*
 *----------------------------------------------------------------------
 * insert_route_node --
 *	Puts a route node at the head of rows[row] and links it to the point before it on its
 *	chain with a new chain edge.
 * Results:
 *	None.
 * Side effects:
 *	The chain edge heads before's out_edges and route's in_edges.
 *----------------------------------------------------------------------
 */
void insert_route_node(Node *route, int row, Node *before, Graph *graph)
{
    route->row = row;
    node_insert(&graph->rows[static_cast<std::size_t>(row)], route);
    Edge *chain = make_chain_edge(graph);
    chain->from = before;
    chain->to = route;
    push_out(before, chain);
    push_in(route, chain);
}
