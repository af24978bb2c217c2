// columns.h -- horizontal placement (columns.cpp): its operations, the room a node takes in a
// row, and the state the stage keeps for a job, the piece's rows as one array and the buffer
// in which a row is sorted and spread.
#pragma once

#include "graph.h"

#include <vector>

// One entry of the row buffer: a node of the row and its column, kept beside it so that the
// sort and the spreading of a row work on contiguous memory.
struct RowEntry {
    int column;
    Node *node;
};

// The room a node takes on each side of its column: two named nodes of a row stand at least
// 2 * named_half_width columns apart, a route node and a named one 4, two route nodes 2.
constexpr int named_half_width = 3;
constexpr int route_half_width = 1;

// half_width -- the room a node takes on each side of its column in a row.
inline int half_width(const Node *node)
{
    return node->name ? named_half_width : route_half_width;
}

// The column stage's state for one job, held by the driver and reused by every pass: the
// piece's rows as one array, row r at row_nodes[row_starts[r] .. row_starts[r + 1]) in list
// order (the sweeps reorder no row list, so each row is taken into it once per pass), and
// the row buffer with the merge scratch of its sort.
struct ColumnState {
    std::vector<Node *> row_nodes;
    std::vector<int> row_starts;
    std::vector<RowEntry> row_buffer;
    std::vector<RowEntry> sort_scratch;

    Node *const *row_begin(int r) const { return row_nodes.data() + row_starts[static_cast<std::size_t>(r)]; }
    Node *const *row_end(int r) const { return row_nodes.data() + row_starts[static_cast<std::size_t>(r) + 1]; }
};

void horizontal_place(int offset, Graph *graph, ColumnState *state);
void horizontal_assign(int start, int stop, int wa, int wb, Graph *graph, ColumnState *state);
void hor_move_node(Node *node, int in_weight, int out_weight);
void hor_distrib_row(Node *const *first, Node *const *last, ColumnState *state);
int column_compar(const RowEntry *a, const RowEntry *b);
void horizontal_shift(int offset, Graph *graph, const ColumnState *state);
