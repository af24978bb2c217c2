// compact/uncycle.cpp -- cycle breaking: turns round every edge of the piece that runs upward.

#include "compact/compact.h"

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
void uncycle_graph(Graph *graph, Poller *poller)
{
    for (int r = 0; r <= graph->max_row; r++) {
        prefetch_rows_ahead(graph, r, 1);
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            poll_layout(poller);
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
