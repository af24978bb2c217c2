// stages.h -- the layout of a job: the driver (place.cpp), which lays the graph out one piece
// per pass, and the stages of a pass, each in a unit of its own with its preconditions and
// postconditions written at its top, in the order in which a pass runs them.
#pragma once

#include "graph.h"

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

// ---- the driver ----------------------------------------------------------------------------

extern "C" DLLEXPORT int place_graph(Tcl_Interp *interp, Graph *graph);
int place_piece(Graph *graph, int offset, Stage last = Stage::Columns);

// ---- the stages ----------------------------------------------------------------------------

// rows.cpp: layer assignment
void set_node_incount(Node *first);
void select_start_nodes(Node *first, Node **start_list);
void vertical_place(Node **start_list, Graph *graph);
void dfs_vplace(Node *node, int depth, Graph *graph);

// compact.cpp: cycle breaking and vertical compaction
void uncycle_graph(Graph *graph);
void vert_compact(Graph *graph);

// route.cpp: density reduction and route nodes
void reduce_density(Graph *graph);
void insert_route_nodes(Graph *graph);
void insert_rout_node(Node *route, int row, Node *before, Graph *graph);

// columns.cpp: horizontal placement
void horizontal_place(int offset, Graph *graph);
void horizontal_assign(int start, int stop, int wa, int wb, Graph *graph);
void hor_move_node(Node *node, int in_weight, int out_weight);
void hor_distrib_row(Node *first, Graph *graph);
int column_compar(const RowEntry *a, const RowEntry *b);
void horizontal_shift(int offset, Graph *graph);
