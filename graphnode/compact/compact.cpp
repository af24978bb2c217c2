// compact/compact.cpp -- vertical compaction: lets the piece's nodes sink to just above their
// nearest successor.

#include "compact/compact.h"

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
void vert_compact(Graph *graph, Poller *poller)
{
    for (int r = graph->max_row - 1; r >= 0; r--) {
        prefetch_rows_ahead(graph, r, -1);
        Node *next;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = next) {
            next = node->next;
            poll_layout(poller);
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
