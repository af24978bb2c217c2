// place.cpp -- the layout driver: lays a job's graph out one piece per pass, each piece given
// its rows, freed of upward edges, compacted, optionally routed, and given its columns.

#include "graph.h"

/*
 * place_graph --
 *      Lays out every node of the job.  Each pass takes the unplaced nodes of least in-count
 *      as start nodes and lays out the piece that they reach; pieces stand side by side,
 *      each 6 columns right of the previous one.
 *
 *      Preconditions: the job holds its connections; every named node is unplaced.
 *      Postconditions: every node has its row and column; route nodes are in place when the
 *      job asks for them; the unplaced list is empty.
 * Results:
 *      TCL_OK.
 * Side effects:
 *      Rewrites rows, columns, lists and edge directions; may add route nodes and chain edges.
 */
extern "C" DLLEXPORT int place_graph(Tcl_Interp *, Graph *graph)
{
    set_node_incount(graph->nodes);
    int offset = 0;
    while (graph->nodes != nullptr) {
        Node *start_list = nullptr;
        select_start_nodes(graph->nodes, &start_list);
        vertical_place(&start_list, graph);
        uncycle_graph(graph);
        vert_compact(graph);
        reduce_density(graph);
        if (graph->route) {
            insert_route_nodes(graph);
        }
        horizontal_place(offset, graph);
        offset = graph->right_column + 6;
    }
    return TCL_OK;
}
