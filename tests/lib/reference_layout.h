// reference_layout.h -- the layout stages of a pass as their rules read, for the tests that
// compare the command's faster ways with them (reference_layout.cpp): the row walk without a
// budget (and its row lists rebuilt by the linear pass's order rule), the route stage's
// row-by-row hand-over with -merge, and horizontal placement walking the row lists.  The
// library does not hold them.
#pragma once

#include "pass.h"

#include <functional>

namespace reference {

// Which stages a pass lays out the reference way; the others run as the command runs them.
struct Parts {
    bool rows = false;
    bool reorder = false;            // with rows: the row lists rebuilt by the order rule
    bool route = false;
    bool columns = false;
};

void dfs_vplace(Node *node, int depth, Graph *graph);
void reorder_rows(Graph *graph, RowState *state);
void vertical_place(Node **start_list, Graph *graph, RowState *state, bool reorder = false);
void insert_route_nodes(Graph *graph, RouteState *state, Poller *poller);
void horizontal_place(int offset, Graph *graph, ColumnState *state);

int pass_by_stages(Graph *graph, LayoutState *state, CallContext *call, int offset,
                   const Parts &parts, const std::function<void(Stage)> &look);

} // namespace reference
