// reference_layout.h -- the layout stages of a pass as their rules read, for the tests that
// compare the command's faster ways with them (reference_layout.cpp): the row walk without a
// budget, the route stage's row-by-row hand-over with -merge, and horizontal placement
// walking the row lists.  The library does not hold them.
#pragma once

#include "stages.h"

#include <functional>

namespace reference {

// Which stages a pass lays out the reference way; the others run as the command runs them.
struct Parts {
    bool rows = false;
    bool route = false;
    bool columns = false;
};

void dfs_vplace(Node *node, int depth, Graph *graph);
void vertical_place(Node **start_list, Graph *graph, RowState *state);
void insert_route_nodes(Graph *graph, RouteState *state);
void horizontal_place(int offset, Graph *graph, ColumnState *state);

int pass_by_stages(Graph *graph, LayoutState *state, int offset, const Parts &parts,
                   const std::function<void(Stage)> &look);

} // namespace reference
