// place.cpp -- the layout driver: lays a job's graph out one piece per pass, each piece given
// its rows, freed of upward edges, compacted, optionally routed, and given its columns.

#include "graph.h"

namespace {

/*
 *----------------------------------------------------------------------
 * stops_after --
 *	Ends a stage of a pass: checks the job's invariants after it, in builds with
 *	GRAPHNODE_CHECKS only, and tells whether the pass ends with it.
 * Results:
 *	True when done is the last stage asked for.
 * Side effects:
 *	In builds with GRAPHNODE_CHECKS, aborts when an invariant is broken.
 *----------------------------------------------------------------------
 */
bool stops_after(Graph *graph, Stage done, Stage last)
{
#ifdef GRAPHNODE_CHECKS
    check_stage(graph, done);
#else
    (void)graph;
#endif
    return done == last;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * place_piece --
 *	One pass of the driver: takes the unplaced nodes of least in-count as start nodes and
 *	lays out the piece that they reach, stage by stage up to and including last, its
 *	left-most column at offset.  Stopping before Stage::Columns leaves the piece as that
 *	stage left it, for inspection; the driver itself always runs every stage.
 *
 *	Preconditions: the unplaced list is not empty; in-counts are set; earlier pieces are
 *	laid out.
 *	Postconditions (last = Columns): every node of the piece has its row and column, with
 *	route nodes when the job asks for them; right_column is the piece's right-most column.
 * Results:
 *	The column where the next piece starts: right_column + piece_gap once the columns are
 *	placed, offset when the pass stopped before that.
 * Side effects:
 *	Rewrites rows, columns, lists and edge directions; may add route nodes and chain edges.
 *----------------------------------------------------------------------
 */
int place_piece(Graph *graph, int offset, Stage last)
{
    Node *start_list = nullptr;
    select_start_nodes(graph->nodes, &start_list);
    vertical_place(&start_list, graph);
    if (stops_after(graph, Stage::Rows, last)) {
        return offset;
    }
    uncycle_graph(graph);
    if (stops_after(graph, Stage::Uncycle, last)) {
        return offset;
    }
    vert_compact(graph);
    if (stops_after(graph, Stage::Compact, last)) {
        return offset;
    }
    reduce_density(graph);
    if (stops_after(graph, Stage::Density, last)) {
        return offset;
    }
    if (graph->route) {
        insert_route_nodes(graph);
    }
    if (stops_after(graph, Stage::Route, last)) {
        return offset;
    }
    horizontal_place(offset, graph);
    stops_after(graph, Stage::Columns, last);
    return graph->right_column + piece_gap;
}

/*
 *----------------------------------------------------------------------
 * place_graph --
 *	Lays out every node of the job, one piece per pass of place_piece; pieces stand side
 *	by side, each piece_gap columns right of the previous one.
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
        offset = place_piece(graph, offset);
    }
    return TCL_OK;
}
