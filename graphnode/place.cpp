// place.cpp -- the layout driver: lays a job's graph out one piece per pass, each pass the
// described list of stages (stages.h): the piece given its rows, freed of upward edges,
// compacted, optionally routed, and given its columns.  A job that asks for the quality layout
// goes to quality_layout (quality/) instead, which has stages of its own.

#include "place.h"

#include "compact/compact.h"
#include "pass.h"

#include <algorithm>
#include <cstdio>
#include <thread>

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

// The most worker threads that the quality layout's restarts run on.
constexpr unsigned quality_max_threads = 8;

/*
 *----------------------------------------------------------------------
 * place_quality_job --
 *	Lays out every node of the job through the quality layout: the named nodes by their
 *	places and the connections in making order go to quality_layout once, with the job's
 *	effort and cycle breaking, on up to quality_max_threads worker threads (the drawing is
 *	the same for any number), the call's poller polled on the interpreter's thread; then
 *	every named node takes its column and row from the drawing.
 *
 *	Preconditions: the job holds its connections; nothing is laid out yet.
 *	Postconditions: every named node has the drawing's row and column; *drawing holds every
 *	connection's points, by making order; no route node or chain edge is made, and the
 *	records' lists are as the reading left them.
 * Results:
 *	TCL_OK; TCL_ERROR with the interpreter's own message and error code when it stopped
 *	the layout.  std::bad_alloc passes up when memory cannot be had.
 * Side effects:
 *	Runs the interpreter's handlers; starts and joins worker threads, which touch no Tcl
 *	value and call no Tcl function.
 *----------------------------------------------------------------------
 */
int place_quality_job(Graph *graph, CallContext *call, QualityDrawing *drawing)
{
    PreservedInterp hold(call->poller.interp);
    QualityInput input;
    input.node_count = static_cast<int>(graph->named_nodes.size());
    input.from.reserve(graph->connections.size());
    input.to.reserve(graph->connections.size());
    for (const Connection &connection : graph->connections) {
        input.from.push_back(static_cast<std::uint32_t>(connection.start_place));
        input.to.push_back(static_cast<std::uint32_t>(connection.end_place));
    }
    input.effort = graph->effort < 0 ? quality_default_effort : graph->effort;
    input.greedy_cycles = graph->greedy != 0;
    input.threads = std::clamp(std::thread::hardware_concurrency(), 1u, quality_max_threads);
    try {
        quality_layout(input, drawing, &call->poller);
    } catch (const LayoutStopped &) {
        return TCL_ERROR;
    }
    std::size_t place = 0;
    for (NamedNode &node : graph->named_nodes) {
        node.column = drawing->column[place];
        node.row = drawing->row[place];
        place++;
    }
    return TCL_OK;
}
