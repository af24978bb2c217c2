// place.cpp -- the layout driver: lays a job's graph out one piece per pass, each piece given
// its rows, freed of upward edges, compacted, optionally routed, and given its columns.

#include "graph.h"

// Checks of the job's invariants after each stage, in builds with GRAPHNODE_CHECKS only.
#ifdef GRAPHNODE_CHECKS
#define CHECK_STAGE(stage, level) check_stage(graph, stage, level)
#else
#define CHECK_STAGE(stage, level) ((void)0)
#endif

/*
 *----------------------------------------------------------------------
 * place_graph --
 *	Lays out every node of the job.  Each pass takes the unplaced nodes of least in-count
 *	as start nodes and lays out the piece that they reach; pieces stand side by side,
 *	each 6 columns right of the previous one.
 *
 *	Preconditions: the job holds its connections; every named node is unplaced.
 *	Postconditions: every node has its row and column; route nodes are in place when the
 *	job asks for them; the unplaced list is empty.
 * Results:
 *	TCL_OK.
 * Side effects:
 *	Rewrites rows, columns, lists and edge directions; may add route nodes and chain edges.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int place_graph(Tcl_Interp *, Graph *graph)
{
    set_node_incount(graph->nodes);
    int offset = 0;
    while (graph->nodes != nullptr) {
        Node *start_list = nullptr;
        select_start_nodes(graph->nodes, &start_list);
        vertical_place(&start_list, graph);
        CHECK_STAGE("vertical_place", 0);
        uncycle_graph(graph);
        CHECK_STAGE("uncycle_graph", 1);
        vert_compact(graph);
        CHECK_STAGE("vert_compact", 1);
        reduce_density(graph);
        CHECK_STAGE("reduce_density", 1);
        if (graph->route) {
            insert_route_nodes(graph);
            CHECK_STAGE("insert_route_nodes", 1);
        }
        horizontal_place(offset, graph);
        CHECK_STAGE("horizontal_place", 1);
        offset = graph->right_column + 6;
    }
    return TCL_OK;
}
