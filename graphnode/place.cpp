// place.cpp -- the layout driver: lays a job's graph out one piece per pass, each pass the
// described list of stages (stages.h): the piece given its rows, freed of upward edges,
// compacted, optionally routed, and given its columns.

#include "place.h"

#include "compact/compact.h"
#include "pass.h"

#include <cstdio>

/*
 *----------------------------------------------------------------------
 * run_stage --
 *	Runs one stage of a pass on its piece:
 *	- Rows: takes the unplaced nodes of least in-count as start nodes and gives the piece
 *	  they reach its rows;
 *	- Uncycle, Compact, Density: turns the upward edges, sinks and lifts the nodes;
 *	- Route: with -route, the long edges' route nodes;
 *	- Release: once the last pass has its rows and routes (no node unplaced), gives back
 *	  what the row and route stages keep for later passes, so that the column stage's
 *	  arrays can take their room;
 *	- Columns: the piece's columns, its left-most at the pass's offset.
 * Results:
 *	None.
 * Side effects:
 *	Those of the stage's routine.
 *----------------------------------------------------------------------
 */
void run_stage(Stage stage, Pass *pass)
{
    Graph *graph = pass->graph;
    LayoutState *state = pass->state;
    Poller *poller = &pass->call->poller;
    switch (stage) {
    case Stage::Rows:
        select_start_nodes(graph->nodes, &pass->start_list, &state->rows);
        vertical_place(&pass->start_list, graph, &state->rows, poller);
        break;
    case Stage::Uncycle: uncycle_graph(graph, poller); break;
    case Stage::Compact: vert_compact(graph, poller); break;
    case Stage::Density: reduce_density(graph); break;
    case Stage::Route:
        if (graph->route) {
            insert_route_nodes(graph, &state->route, poller);
        }
        break;
    case Stage::Release:
        if (graph->nodes == nullptr) {
            state->rows.release_all();
            state->route = RouteState{};
        }
        break;
    case Stage::Columns: horizontal_place(pass->offset, graph, &state->columns, poller); break;
    }
}

// start_layout -- counts every node's in-edges, once per job, before the first pass.
void start_layout(Graph *graph, LayoutState *state)
{
    set_node_incount(graph->nodes, graph, &state->rows);
}

/*
 *----------------------------------------------------------------------
 * place_job --
 *	Lays out every node of the job, one piece per pass of the described stages; pieces
 *	stand side by side, each piece_gap columns right of the previous one.  The stages'
 *	states live for the layout only.  The long loops give way to the call's interpreter
 *	(call/poll.h): its asynchronous handlers, a cancel and its limits can stop the layout.
 *
 *	Preconditions: the job holds its connections; every named node is unplaced.
 *	Postconditions: every node has its row and column; route nodes are in place when the
 *	job asks for them; the unplaced list is empty.
 * Results:
 *	TCL_OK; TCL_ERROR with the interpreter's own message and error code when it stopped
 *	the layout, or GRAPHNODE MEMORY when the route nodes cannot be had.  After an error
 *	the job can only be released.
 * Side effects:
 *	Rewrites rows, columns, lists and edge directions; may add route nodes and chain edges.
 *	Runs the interpreter's handlers.
 *----------------------------------------------------------------------
 */
int place_job(Graph *graph, CallContext *call)
{
    Tcl_Interp *interp = call->poller.interp;
    PreservedInterp hold(interp);
    try {
        LayoutState state;
        start_layout(graph, &state);
        int offset = 0;
        while (graph->nodes != nullptr) {
            Pass pass{graph, &state, call, offset};
            run_pass(&pass, described_pass, [&pass](Stage stage) { run_stage(stage, &pass); });
            offset = graph->right_column + piece_gap;
        }
    } catch (const LayoutStopped &) {
        return TCL_ERROR;
    } catch (const RouteNodesUnavailable &e) {
        if (interp != nullptr) {
            char message[64];
            std::snprintf(message, sizeof message, "not enough memory for %zu route nodes",
                          e.count);
            Tcl_ResetResult(interp);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
            Tcl_SetErrorCode(interp, "GRAPHNODE", "MEMORY", static_cast<char *>(nullptr));
        }
        return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * place_graph --
 *	Lays out every node of the job, as place_job does for a call that gives way to
 *	interp (none: it never stops) and keeps no clock.
 * Results:
 *	As place_job.
 * Side effects:
 *	As place_job.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int place_graph(Tcl_Interp *interp, Graph *graph)
{
    CallContext call;
    call.poller.interp = interp;
    return place_job(graph, &call);
}
