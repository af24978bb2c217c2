// pass.h -- one pass of the layout driver (place.cpp): the stages' states that the driver
// holds for a job, the pass's own record, and the walk of a stage list, each stage followed by
// its check.  The tests run their passes through the same walk.
#pragma once

#include "call/context.h"
#include "check/check.h"
#include "columns/columns.h"
#include "layers/rows.h"
#include "records/graph.h"
#include "route/route.h"
#include "stages.h"

#include <span>

// Columns between the right-most node of one piece and the left-most node of the next.
constexpr int piece_gap = 6;

// The stages' states for one job: made by the driver before the first pass, reused by every
// pass, released when the layout ends.
struct LayoutState {
    RowState rows;
    RouteState route;
    ColumnState columns;
};

// One pass: the job, the states, the call, where the piece's left-most column goes, and the
// start list that the row stage fills and empties.
struct Pass {
    Graph *graph;
    LayoutState *state;
    CallContext *call;
    int offset;
    Node *start_list = nullptr;
};

void start_layout(Graph *graph, LayoutState *state);
void run_stage(Stage stage, Pass *pass);

/*
 *----------------------------------------------------------------------
 * run_pass --
 *	Runs the stages of a list in its order, each by run (run_stage, for the command) and
 *	followed by its check, the call's clock counting each.
 *
 *	Preconditions: the unplaced list is not empty; in-counts are set; earlier pieces are
 *	laid out.
 *	Postconditions, after the described pass: every node of the piece has its row and
 *	column, with route nodes when the job asks for them; right_column is the piece's
 *	right-most column.  After the last pass (no node unplaced) the row and route stages'
 *	states are empty.
 * Results:
 *	None.
 * Side effects:
 *	Those of the stages.
 *----------------------------------------------------------------------
 */
template <typename Run> void run_pass(Pass *pass, std::span<const Stage> stages, Run &&run)
{
    PassCheck check = start_check(pass->graph, pass->offset, &pass->start_list);
    for (const Stage stage : stages) {
        run(stage);
        stage_lap(pass->call, stage);
        check_stage(pass->graph, stage, &check);
        stage_restart(pass->call);
    }
}
