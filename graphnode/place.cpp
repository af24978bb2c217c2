// place.cpp -- the layout driver: lays a job's graph out one piece per pass, each piece given
// its rows, freed of upward edges, compacted, optionally routed, and given its columns.

#include "stages.h"

#include "check.h"

#include <cstdio>

// The clock's phases of the layout follow the stages one for one.
static_assert(static_cast<int>(Phase::Rows) + static_cast<int>(Stage::Columns)
                  == static_cast<int>(Phase::Columns),
              "one phase for every stage");

/*
 *----------------------------------------------------------------------
 * release_spent_states --
 *	Once the last pass has its rows and routes, gives back what the row stage and the
 *	route stage keep for later passes, since none follows, so that the column stage's
 *	arrays can take their room.  The row walk's tuning and counts stay.
 * Results:
 *	None.
 * Side effects:
 *	Empties the row and route stages' states.
 *----------------------------------------------------------------------
 */
static void release_spent_states(LayoutState *state)
{
    state->rows.release_all();
    state->route = RouteState{};
}

/*
 *----------------------------------------------------------------------
 * place_piece --
 *	One pass of the driver: takes the unplaced nodes of least in-count as start nodes and
 *	lays out the piece that they reach, one stage after another, each followed by its
 *	check, up to and including last, its left-most column at offset.  Stopping before
 *	Stage::Columns leaves the piece as that stage left it, for inspection; the driver
 *	itself always runs every stage.
 *
 *	Preconditions: the unplaced list is not empty; in-counts are set; earlier pieces are
 *	laid out.
 *	Postconditions (last = Columns): every node of the piece has its row and column, with
 *	route nodes when the job asks for them; right_column is the piece's right-most column.
 *	After the last pass (no node unplaced) the row and route stages' states are empty
 *	but for the row walk's tuning and counts.
 * Results:
 *	The column where the next piece starts: right_column + piece_gap once the columns are
 *	placed, offset when the pass stopped before that.
 * Side effects:
 *	Rewrites rows, columns, lists and edge directions; may add route nodes and chain edges.
 *	Releases the row and route stages' states after the last pass's routes.
 *----------------------------------------------------------------------
 */
int place_piece(Graph *graph, LayoutState *state, int offset, Stage last)
{
    Node *start_list = nullptr;
    PassCheck check = start_check(graph, offset, &start_list);
    for (int i = 0; i <= static_cast<int>(last); i++) {
        const auto stage = static_cast<Stage>(i);
        switch (stage) {
        case Stage::Rows:
            select_start_nodes(graph->nodes, &start_list, &state->rows);
            vertical_place(&start_list, graph, &state->rows);
            break;
        case Stage::Uncycle: uncycle_graph(graph); break;
        case Stage::Compact: vert_compact(graph); break;
        case Stage::Density: reduce_density(graph); break;
        case Stage::Route:
            if (graph->route) {
                insert_route_nodes(graph, &state->route);
            }
            break;
        case Stage::Columns:
            if (graph->nodes == nullptr) {
                release_spent_states(state);
            }
            horizontal_place(offset, graph, &state->columns);
            break;
        }
        stage_lap(graph, static_cast<Phase>(static_cast<int>(Phase::Rows) + i));
        check_stage(graph, stage, &check);
        if (graph->times != nullptr) {
            graph->times->restart();
        }
    }
    return last == Stage::Columns ? graph->right_column + piece_gap : offset;
}

// start_layout -- counts every node's in-edges, once per job, before the first pass.
void start_layout(Graph *graph, LayoutState *state)
{
    set_node_incount(graph->nodes, graph, &state->rows);
}

/*
 *----------------------------------------------------------------------
 * place_graph --
 *	Lays out every node of the job, one piece per pass of place_piece; pieces stand side
 *	by side, each piece_gap columns right of the previous one.  The stages' states live
 *	for the layout only.  The long loops give way to interp (interrupt.h): its
 *	asynchronous handlers, a cancel and its limits can stop the layout, and the job's
 *	reporting gives way to it too.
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
extern "C" DLLEXPORT int place_graph(Tcl_Interp *interp, Graph *graph)
{
    PreservedInterp hold(interp);
    graph->poller.interp = interp;
    try {
        LayoutState state;
        start_layout(graph, &state);
        int offset = 0;
        while (graph->nodes != nullptr) {
            offset = place_piece(graph, &state, offset);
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
