// compact.cpp -- cycle breaking and vertical compaction: turns round every upward edge of
// the piece, then lets nodes sink to just above their nearest successor.
//
// Preconditions: rows[0 .. max_row] hold the piece as layer assignment left it, each node in
// the row list of its row.
// Postconditions: no out-edge of a node of the piece ends in a row above its start; a turned
// edge has reversed = 1 and sits in the edge lists of its new ends; cycle breaking moves no
// node, and compaction moves nodes only down and none out of row max_row, so that rows 0 and
// max_row are not empty; max_row and every column are unchanged.

#include "stages.h"

/*
 *----------------------------------------------------------------------
 * uncycle_graph --
 *	Reverses every out-edge of a node of the piece that ends in a row above it, row by
 *	row from the top: the edge's ends are swapped, it moves to the heads of the new ends'
 *	lists and is flagged reversed.
 * Results:
 *	None.
 * Side effects:
 *	Rewrites edges and edge lists.
 *----------------------------------------------------------------------
 */
void uncycle_graph(Graph *graph)
{
    for (int r = 0; r <= graph->max_row; r++) {
        prefetch_rows_ahead(graph, r, 1);
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            poll_layout(&graph->poller);
            Edge *next;
            for (Edge *e = node->out_edges; e != nullptr; e = next) {
                next = e->next_out;
                Node *old_to = e->to;
                if (old_to->row < r) {
                    unlink_out(e);
                    unlink_in(e);
                    e->from = old_to;
                    e->to = node;
                    push_out(old_to, e);
                    push_in(node, e);
                    e->set_reversed();
                }
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 * vert_compact --
 *	Moves each node that has successors down to the row just above the nearest of them
 *	(never counting below max_row), rows from the second lowest upward.
 * Results:
 *	None.
 * Side effects:
 *	Moves nodes between row lists; never upward.
 *----------------------------------------------------------------------
 */
void vert_compact(Graph *graph)
{
    for (int r = graph->max_row - 1; r >= 0; r--) {
        prefetch_rows_ahead(graph, r, -1);
        Node *next;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr; node = next) {
            next = node->next;
            poll_layout(&graph->poller);
            if (node->out_edges == nullptr) {
                continue;
            }
            int nearest = graph->max_row;
            for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
                if (e->to->row < nearest) {
                    nearest = e->to->row;
                }
            }
            int target = nearest - 1;
            if (target > r) {
                node_move_to_row(graph, node, target);
            }
        }
    }
}
