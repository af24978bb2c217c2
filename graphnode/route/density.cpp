// route/density.cpp -- density reduction: lifts nodes back towards their predecessors.
//
// Preconditions: rows[0 .. max_row] hold the piece; no out-edge of a node of the piece ends
// in a row above its start.
// Postconditions: it moves nodes only up, none into row 0 and none out of row max_row; no
// out-edge of a node of the piece ends in a row above its start.

#include "route/route.h"

/*
 *----------------------------------------------------------------------
 * reduce_density --
 *	Lifts each node of rows 1 .. max_row - 1 that has in-edges to the row just below its
 *	deepest predecessor, when that is higher and the node has no more out-edges than
 *	in-edges.
 * Results:
 *	None.
 * Side effects:
 *	Moves nodes between row lists; never downward.
 *----------------------------------------------------------------------
 */
void reduce_density(Graph *graph)
{
    for (int r = 1; r <= graph->max_row - 1; r++) {
        prefetch_rows_ahead(graph, r, 1);
        Node *next;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = next) {
            next = node->next;
            if (node->in_edges == nullptr) {
                continue;
            }
            int outs = 0;
            for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
                outs++;
            }
            int ins = 0;
            int deepest = 0;
            for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
                ins++;
                if (e->from->row > deepest) {
                    deepest = e->from->row;
                }
            }
            int target = deepest + 1;
            if (r > target && outs <= ins) {
                node_move_to_row(graph, node, target);
            }
        }
    }
}
