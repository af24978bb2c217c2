// rows.cpp -- layer assignment: chooses each pass's start nodes and gives every node of the
// piece a row by a depth-first longest-path walk from them.
//
// Preconditions: the unplaced list holds the nodes that no earlier pass has taken; nodes of
// earlier pieces are in the row table (until vertical_place clears it) or in no list.
// Postconditions: rows[0 .. max_row] hold the piece, each node in the row list of its row;
// every start node has left the start list; every node of the piece is Placed.

#include "stages.h"

/*
 *----------------------------------------------------------------------
 * set_node_incount --
 *	Sets incount of every node of a node list to the length of its in_edges.
 * Results:
 *	None.
 * Side effects:
 *	Writes incount.
 *----------------------------------------------------------------------
 */
void set_node_incount(Node *first)
{
    for (Node *node = first; node != nullptr; node = node->next) {
        int count = 0;
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            count++;
        }
        node->incount = count;
    }
}

/*
 *----------------------------------------------------------------------
 * select_start_nodes --
 *	Moves every node of the unplaced list whose incount is the least there into the start
 *	list.  first must not be null.
 * Results:
 *	None.
 * Side effects:
 *	The start list runs oldest first, since the unplaced list runs newest first and each
 *	node goes to the start list's head.
 *----------------------------------------------------------------------
 */
void select_start_nodes(Node *first, Node **start_list)
{
    int least = first->incount;
    for (const Node *node = first; node != nullptr; node = node->next) {
        if (node->incount < least) {
            least = node->incount;
        }
    }
    Node *next;
    for (Node *node = first; node != nullptr; node = next) {
        next = node->next;
        if (node->incount == least) {
            node_remove(node);
            node_insert(start_list, node);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * vertical_place --
 *	Empties the row table, dropping the previous piece's nodes out of every list, and
 *	walks from each start node in turn until the start list is empty.
 * Results:
 *	None.
 * Side effects:
 *	max_row becomes the deepest row placed.  The row table has node_count slots.
 *----------------------------------------------------------------------
 */
void vertical_place(Node **start_list, Graph *graph)
{
    // Only rows 0 .. max_row of the previous piece can hold nodes: route nodes go between
    // those rows and every stage moves nodes only within them.
    std::vector<Node *> &rows = graph->rows;
    for (std::size_t r = 0; r < rows.size() && r <= static_cast<std::size_t>(graph->max_row); r++) {
        Node *next;
        for (Node *node = rows[r]; node != nullptr; node = next) {
            next = node->next;
            node->next = nullptr;
            node->prev_link = nullptr;
        }
        rows[r] = nullptr;
    }
    if (rows.size() < static_cast<std::size_t>(graph->node_count)) {
        rows.resize(static_cast<std::size_t>(graph->node_count), nullptr);
    }
    graph->max_row = 0;
    while (*start_list != nullptr) {
        dfs_vplace(*start_list, 0, graph);
    }
}

namespace {

/*
 *----------------------------------------------------------------------
 * enter_node --
 *	The first steps of a visit of the row walk: refuses a node on the walk path or
 *	already at least depth deep; otherwise puts it on row depth, on the walk path.
 * Results:
 *	True when the node was placed and its out-edges are to be followed.
 * Side effects:
 *	May raise max_row; moves the node to the head of rows[depth].
 *----------------------------------------------------------------------
 */
bool enter_node(Node *node, int depth, Graph *graph)
{
    if (node->state == WalkState::OnPath) {
        return false;
    }
    if (node->state == WalkState::Placed && node->row >= depth) {
        return false;
    }
    if (graph->max_row < depth) {
        graph->max_row = depth;
    }
    node->row = depth;
    node->state = WalkState::OnPath;
    node_remove(node);
    node_insert(&graph->rows[static_cast<std::size_t>(depth)], node);
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * dfs_vplace --
 *	Places a node on row depth, unless it is on the walk path or already at least that
 *	deep, and then, in out_edges order, every node it reaches one row deeper, as a
 *	depth-first walk.  A node reached again deeper moves down and its subtree is walked
 *	again.  The walk keeps its path on an explicit stack (the graph's walk_stack), so its
 *	depth is bounded by memory alone; the visiting order is that of the plain recursion.
 * Results:
 *	None.
 * Side effects:
 *	Moves nodes into rows, sets their row and state, may raise max_row.
 *----------------------------------------------------------------------
 */
void dfs_vplace(Node *node, int depth, Graph *graph)
{
    if (!enter_node(node, depth, graph)) {
        return;
    }
    std::vector<Graph::WalkFrame> &stack = graph->walk_stack;
    stack.clear();
    stack.push_back({node, node->out_edges});
    while (!stack.empty()) {
        Graph::WalkFrame &top = stack.back();
        if (top.edge == nullptr) {
            top.node->state = WalkState::Placed;
            stack.pop_back();
            continue;
        }
        Edge *edge = top.edge;
        top.edge = edge->next_out;
        Node *child = edge->to;
        // A node on the path keeps its row, so its depth is its row.
        if (enter_node(child, top.node->row + 1, graph)) {
            stack.push_back({child, child->out_edges});
        }
    }
}
