// stages.h -- the layout of a job: the driver (place.cpp), which lays the graph out one piece
// per pass, and the stages of a pass, each in a unit of its own with its preconditions and
// postconditions written at its top, in the order in which a pass runs them.  A stage that
// needs scratch keeps it in a state record of its own (rows.h, route.h, columns.h), which the
// driver holds for the job and passes to it.
#pragma once

#include "columns.h"
#include "graph.h"
#include "route.h"
#include "rows.h"

#include <tcl.h>

// The stages of one pass of the driver, in the order in which it runs them.
enum class Stage {
    Rows,                            // select_start_nodes, vertical_place
    Uncycle,                         // uncycle_graph
    Compact,                         // vert_compact
    Density,                         // reduce_density
    Route,                           // insert_route_nodes, with -route only
    Columns,                         // horizontal_place
};

// Columns between the right-most node of one piece and the left-most node of the next.
constexpr int piece_gap = 6;

// The stages' states for one job: made by the driver before the first pass, reused by every
// pass, released when the layout ends.
struct LayoutState {
    RowState rows;
    RouteState route;
    ColumnState columns;
};

// ---- the driver ----------------------------------------------------------------------------

extern "C" DLLEXPORT int place_graph(Tcl_Interp *interp, Graph *graph);
void start_layout(Graph *graph, LayoutState *state);
int place_piece(Graph *graph, LayoutState *state, int offset, Stage last = Stage::Columns);

// ---- cycle breaking and vertical compaction (compact.cpp) ------------------------------------

void uncycle_graph(Graph *graph);
void vert_compact(Graph *graph);
