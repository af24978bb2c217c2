// route.cpp -- density reduction and route nodes: lifts nodes back towards their
// predecessors, then (with -route) splits the long edges of the piece into chains through
// one route node per row crossed.
//
// Preconditions: rows[0 .. max_row] hold the piece; no out-edge of a node of the piece ends
// in a row above its start.
// Postconditions of density reduction: it moves nodes only up, none into row 0 and none out
// of row max_row; no out-edge of a node of the piece ends in a row above its start.
// Postconditions of the route stage, with -route: every unreversed edge that leaves a node
// of the piece downward runs through one route node on each row between its ends, but none
// below row max_row - 1: an edge to a node of an earlier piece that stands below row
// max_row gets route nodes only down to row max_row - 1 and runs straight from there (or
// from its start, on row max_row - 1 or max_row) to its end.  Every reversed edge whose
// lower end is in the piece runs through one route node on each row between its ends.  Each
// route node has its chain edge first in its in_edges; each one made in the pass lies on a
// row from 1 to max_row - 1; node_count counts the route nodes; no other node changes its
// row; max_row and every column are unchanged.

#include "stages.h"

/*
 *----------------------------------------------------------------------
 * reduce_density --
 *	Lifts each node of rows 1 .. max_row - 1 that has in-edges to the row just below its
 *	deepest predecessor, when that is higher and the node has no more out-edges than
 *	in-edges.
 * Results:
 *	None.
 * Side effects:
 *	Moves nodes between row lists; never downward.
 *----------------------------------------------------------------------
 */
void reduce_density(Graph *graph)
{
    for (int r = 1; r <= graph->max_row - 1; r++) {
        Node *next;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr; node = next) {
            next = node->next;
            if (node->in_edges == nullptr) {
                continue;
            }
            int outs = 0;
            for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
                outs++;
            }
            int ins = 0;
            int deepest = 0;
            for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
                ins++;
                if (e->from->row > deepest) {
                    deepest = e->from->row;
                }
            }
            int target = deepest + 1;
            if (r > target && outs <= ins) {
                node_move_to_row(graph, node, target);
            }
        }
    }
}

namespace {

/*
 *----------------------------------------------------------------------
 * route_down --
 *	The downward pass: carries every unreversed edge that crosses the next row one row
 *	down onto a route node, rows from the top, so that a long edge moves down a row at a
 *	time.  With merge, the long edges of one node share one route node per row.
 * Results:
 *	None.
 * Side effects:
 *	Makes route nodes and chain edges; moves edges' from onto route nodes.
 *----------------------------------------------------------------------
 */
void route_down(Graph *graph)
{
    for (int r = 0; r <= graph->max_row - 2; r++) {
        int t = r + 1;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            Node *route = nullptr;
            Edge **link = &node->out_edges;
            while (*link != nullptr) {
                Edge *e = *link;
                if (e->to->row <= t || e->reversed != 0) {
                    link = &e->next_out;
                    continue;
                }
                if (route == nullptr) {
                    route = make_route_node(graph);
                }
                unlink_out(e);              // *link now holds e's old successor
                push_out(route, e);
                e->from = route;
                if (graph->merge == 0) {
                    insert_rout_node(route, t, node, graph);
                    route = nullptr;
                }
            }
            if (route != nullptr) {
                insert_rout_node(route, t, node, graph);
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 * route_up --
 *	The upward pass: the mirror of route_down for reversed edges, from the lower end:
 *	carries every reversed in-edge whose upper end lies above the next row up one row
 *	onto a route node, rows from the bottom.
 * Results:
 *	None.
 * Side effects:
 *	Makes route nodes and chain edges; moves edges' to onto route nodes.
 *----------------------------------------------------------------------
 */
void route_up(Graph *graph)
{
    for (int r = graph->max_row; r > 1; r--) {
        int t = r - 1;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            Node *route = nullptr;
            Edge **link = &node->in_edges;
            while (*link != nullptr) {
                Edge *e = *link;
                if (e->from->row >= t || e->reversed == 0) {
                    link = &e->next_in;
                    continue;
                }
                if (route == nullptr) {
                    route = make_route_node(graph);
                }
                unlink_in(e);               // *link now holds e's old successor
                push_in(route, e);
                e->to = route;
                if (graph->merge == 0) {
                    insert_rout_node(route, t, node, graph);
                    route = nullptr;
                }
            }
            if (route != nullptr) {
                insert_rout_node(route, t, node, graph);
            }
        }
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 * insert_route_nodes --
 *	Splits the piece's long edges: unreversed ones top down, then reversed ones bottom up.
 * Results:
 *	None.
 * Side effects:
 *	As route_down and route_up.
 *----------------------------------------------------------------------
 */
void insert_route_nodes(Graph *graph)
{
    route_down(graph);
    route_up(graph);
}

/*
 *----------------------------------------------------------------------
 * insert_rout_node --
 *	Puts a route node at the head of rows[row] and links it to the point before it on its
 *	chain with a new chain edge.
 * Results:
 *	None.
 * Side effects:
 *	The chain edge heads before's out_edges and route's in_edges.
 *----------------------------------------------------------------------
 */
void insert_rout_node(Node *route, int row, Node *before, Graph *graph)
{
    route->row = row;
    node_insert(&graph->rows[static_cast<std::size_t>(row)], route);
    Edge *chain = make_chain_edge(graph);
    chain->from = before;
    chain->to = route;
    push_out(before, chain);
    push_in(route, chain);
}
