// reference_layout.cpp -- the layout stages as their rules read, for the comparison tests and
// the fuzz target: the row walk that re-walks a node's subtree each time it reaches it deeper,
// however long that takes, and for a test of the linear pass's order rule its row lists
// rebuilt by that rule; the route stage handing every edge on row by row with -merge; and
// the five sweeps of horizontal placement over the row lists.  The command lays out the same
// rows, lists and columns by the budgeted walk and its linear pass, the merged hand-over in
// one sort, and the row arrays.

#include "tests/lib/reference_layout.h"

#include "columns/piece.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace reference {

// One step of the walk's path: a node and the next of its out-edges to follow.
struct PathStep {
    Node *node;
    Edge *edge;
};

/*
 *----------------------------------------------------------------------
 * dfs_vplace --
 *	Places a node on row depth, unless it is on the walk path or already at least that
 *	deep, and then, in out_edges order, every node it reaches one row deeper, as a
 *	depth-first walk.  A node reached again deeper moves down and its subtree is walked
 *	again.  The path is an explicit stack; the visiting order is that of the recursion.
 * Results:
 *	None.
 * Side effects:
 *	Moves nodes into rows, sets their rows and states, may raise max_row.
 *----------------------------------------------------------------------
 */
void dfs_vplace(Node *node, int depth, Graph *graph)
{
    auto enter = [&](Node *next, int at) {
        const WalkState seen = next->state;
        if (seen == WalkState::OnPath || (seen == WalkState::Placed && next->row >= at)) {
            return false;
        }
        put_on_path(next, at, graph);
        return true;
    };
    if (!enter(node, depth)) {
        return;
    }
    std::vector<PathStep> stack{{node, node->out_edges}};
    while (!stack.empty()) {
        PathStep &top = stack.back();
        if (top.edge == nullptr) {
            top.node->state = WalkState::Placed;
            stack.pop_back();
            continue;
        }
        Edge *edge = top.edge;
        top.edge = edge->next_out;
        Node *child = edge->to;
        // A node on the path keeps its row, so its depth is its row.
        if (enter(child, top.node->row + 1)) {
            stack.push_back({child, child->out_edges});
        }
    }
}

/*
 *----------------------------------------------------------------------
 * reorder_rows --
 *	After the walk of a pass from the start nodes in state->starts, empties rows
 *	0 .. max_row and fills them again in the order that the order rule of the command's
 *	linear pass (order_rows) gives from the rows the walk left: a test of that rule on any
 *	graph, cycles included.
 * Results:
 *	None.
 * Side effects:
 *	Rebuilds the row lists; the nodes keep their rows and states.
 *----------------------------------------------------------------------
 */
void reorder_rows(Graph *graph, RowState *state)
{
    ReachCheck check(state, graph->node_count);
    Poller never;
    check.resume(LLONG_MAX, &never);
    state->saved.clear();
    build_reached(state);
    ReachScratch &scratch = state->scratch;
    const auto size = static_cast<std::size_t>(state->part.size());
    scratch.row.resize(size);
    scratch.mark.assign(size, 0);
    for (std::size_t s = 0; s < size; s++) {
        const Node *node = state->reached[s];
        scratch.row[s] = node->row;
        // Placed in this pass: in a row list (the unplaced list holds Unvisited nodes only).
        if (node->state != WalkState::Unvisited && node->prev_link != nullptr) {
            scratch.mark[s] = slot_joined;
        }
    }
    for (int r = 0; r <= graph->max_row; r++) {
        while (graph->rows[static_cast<std::size_t>(r)] != nullptr) {
            node_remove(graph->rows[static_cast<std::size_t>(r)]);
        }
    }
    order_rows(state->part, scratch);
    for (int s : scratch.placed) {
        Node *node = state->reached[static_cast<std::size_t>(s)];
        node_move_to_row(graph, node, node->row);
    }
    release_reached(state);
}

// vertical_place -- empties the row table and walks from each start node in turn; with
// reorder, rebuilds the row lists by the order rule after (reorder_rows).
void vertical_place(Node **start_list, Graph *graph, RowState *state, bool reorder)
{
    clear_row_table(graph, state);
    if (reorder) {
        state->starts.clear();
        for (Node *node = *start_list; node != nullptr; node = node->next) {
            state->starts.push_back(node);
        }
    }
    while (*start_list != nullptr) {
        reference::dfs_vplace(*start_list, 0, graph);
    }
    if (reorder) {
        reorder_rows(graph, state);
    }
}

// route_rows_shared -- the route stage's pass in direction Dir with -merge as its rule reads:
// row by row, the long edges of a node that cross the next row all handed on to one route
// node there, so that every edge still carried moves at every row.
template <typename Dir> void route_rows_shared(Graph *graph, Poller *poller)
{
    each_handing_node<Dir>(graph, poller, [graph](Node *node, int t) {
        Node *shared = nullptr;
        take_long_edges<Dir>(node, t, [&](Edge *e) {
            if (shared == nullptr) {
                shared = make_route_node(graph);
            }
            Dir::push(shared, e);
            Dir::attach(e, shared);
        });
        if (shared != nullptr) {
            insert_route_node(shared, t, node, graph);
        }
    });
}

// insert_route_nodes -- the route stage with every long edge handed on row by row.
void insert_route_nodes(Graph *graph, RouteState *state, Poller *poller)
{
    if (graph->merge == 0) {
        ::insert_route_nodes(graph, state, poller);
        return;
    }
    route_rows_shared<Downward>(graph, poller);
    route_rows_shared<Upward>(graph, poller);
}

/*
 *----------------------------------------------------------------------
 * move_node --
 *	Moves a node to the weighted mean column of the far ends of its in-edges (weight
 *	in_weight) and out-edges (weight out_weight), read through its edge lists, rounded to
 *	the nearest integer with halves away from zero; a weight above 1 counts one less for
 *	an edge whose to's row is more than one below its from's.
 * Results:
 *	None.
 * Side effects:
 *	Sets the node's column, unless no edge has a weight.
 *----------------------------------------------------------------------
 */
static void move_node(Node *node, int in_weight, int out_weight)
{
    std::int64_t sum = 0;
    std::int64_t total = 0;
    if (in_weight != 0) {
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            const bool long_edge = e->to->row - e->from->row > 1;
            const int weight = in_weight > 1 && long_edge ? in_weight - 1 : in_weight;
            total += weight;
            sum += static_cast<std::int64_t>(weight) * e->from->column;
        }
    }
    if (out_weight != 0) {
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            const bool long_edge = e->to->row - e->from->row > 1;
            const int weight = out_weight > 1 && long_edge ? out_weight - 1 : out_weight;
            total += weight;
            sum += static_cast<std::int64_t>(weight) * e->to->column;
        }
    }
    if (total > 0) {
        sum += sum > 0 ? total / 2 : -(total / 2);
        node->column = static_cast<int>(sum / total);
    }
}

// spread_row -- spreads a row taken from its list with hor_distrib_row, its nodes' columns
// and half-widths copied into state as slots 0 .. n - 1 and the columns copied back.
static void spread_row(const std::vector<Node *> &row, ColumnState *state)
{
    state->column.clear();
    state->shape.clear();
    for (const Node *node : row) {
        state->column.push_back(node->column);
        state->shape.push_back(node->name ? shape_named : 0);
    }
    state->row_buffer.resize(row.size());
    state->sort_scratch.resize(row.size());
    hor_distrib_row(0, static_cast<int>(row.size()), state);
    for (std::size_t i = 0; i < row.size(); i++) {
        row[i]->column = state->column[i];
    }
}

/*
 *----------------------------------------------------------------------
 * horizontal_place --
 *	The five sweeps of horizontal placement, each row's nodes taken from its row list at
 *	its visit, then the shift of the piece to offset over the row lists.
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece and right_column; uses the state's columns,
 *	half-widths and row buffer for the spreading of a row.
 *----------------------------------------------------------------------
 */
void horizontal_place(int offset, Graph *graph, ColumnState *state)
{
    struct Sweep {
        int start, stop, wa, wb;
    };
    const int m = graph->max_row;
    const int h = m / 2;
    const Sweep sweeps[] = {
        {0, m + 1, 1, 0}, {m - 1, -1, 1, 0},    {1, m + 1, 2, 1},
        {h, -1, 2, 1},    {h + 1, m + 1, 2, 1},
    };
    std::vector<Node *> row;
    for (const Sweep &sweep : sweeps) {
        const int step = sweep.stop < sweep.start ? -1 : 1;
        for (int r = sweep.start; r != sweep.stop; r += step) {
            if (r < 0 || r > m) {
                continue;
            }
            row.clear();
            for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
                 node = node->next) {
                move_node(node, step > 0 ? sweep.wa : sweep.wb, step > 0 ? sweep.wb : sweep.wa);
                row.push_back(node);
            }
            spread_row(row, state);
        }
    }
    int lo = graph->rows[0]->column;
    int hi = lo;
    for (int r = 0; r <= m; r++) {
        for (const Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            lo = std::min(lo, node->column);
            hi = std::max(hi, node->column);
        }
    }
    for (int r = 0; r <= m; r++) {
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            node->column += offset - lo;
        }
    }
    graph->right_column = hi + offset - lo;
}

/*
 *----------------------------------------------------------------------
 * pass_by_stages --
 *	One pass of the driver through its own stage list, the given parts the reference
 *	way, calling look after each stage.
 * Results:
 *	The column where the next piece starts.
 * Side effects:
 *	Those of the stages and of look.
 *----------------------------------------------------------------------
 */
int pass_by_stages(Graph *graph, LayoutState *state, CallContext *call, int offset,
                   const Parts &parts, const std::function<void(Stage)> &look)
{
    Pass pass{graph, state, call, offset};
    Poller *poller = &call->poller;
    run_pass(&pass, described_pass, [&](Stage stage) {
        if (stage == Stage::Rows && parts.rows) {
            select_start_nodes(graph->nodes, &pass.start_list, &state->rows);
            reference::vertical_place(&pass.start_list, graph, &state->rows, parts.reorder);
        } else if (stage == Stage::Route && parts.route && graph->route) {
            reference::insert_route_nodes(graph, &state->route, poller);
        } else if (stage == Stage::Columns && parts.columns) {
            reference::horizontal_place(offset, graph, &state->columns);
        } else {
            run_stage(stage, &pass);
        }
        look(stage);
    });
    return graph->right_column + piece_gap;
}

} // namespace reference
