// columns.cpp -- horizontal placement: five sweeps pull every node of the piece to the
// weighted mean column of its neighbours and spread each row to its minimum distances; then
// the piece is shifted to its column offset.
//
// Preconditions: the rows of the piece are final (route nodes included) and row 0 is not
// empty; nodes new to the piece are at column 0, nodes taken over from an earlier piece at
// the column they had there.
// Postconditions: every node of the piece has its column; its left-most column is the
// offset; right_column is its right-most column; neighbours in a row stand at least the sum
// of their half-widths apart.  Rows are unchanged, and nodes outside the piece not moved.

#include "columns.h"

#include <algorithm>
#include <cstdint>

namespace {

/*
 *----------------------------------------------------------------------
 * sort_row --
 *	Sorts buffer[0 .. n) by column with column_compar, keeping the order of equal
 *	columns: insertion sort on short runs, then bottom-up merging through scratch.
 * Results:
 *	None.
 * Side effects:
 *	Reorders the buffer; grows scratch to n entries, which later rows reuse.
 *----------------------------------------------------------------------
 */
void sort_row(std::vector<RowEntry> &buffer, std::vector<RowEntry> &scratch)
{
    const std::size_t n = buffer.size();
    const std::size_t run = 16;
    auto less = [](const RowEntry &a, const RowEntry &b) { return column_compar(&a, &b) < 0; };
    for (std::size_t begin = 0; begin < n; begin += run) {
        std::size_t end = std::min(n, begin + run);
        for (std::size_t i = begin + 1; i < end; i++) {
            RowEntry entry = buffer[i];
            std::size_t j = i;
            while (j > begin && less(entry, buffer[j - 1])) {
                buffer[j] = buffer[j - 1];
                j--;
            }
            buffer[j] = entry;
        }
    }
    if (n <= run) {
        return;
    }
    if (scratch.size() < n) {
        scratch.resize(n);
    }
    RowEntry *source = buffer.data();
    RowEntry *target = scratch.data();
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t begin = 0; begin < n; begin += 2 * width) {
            std::size_t middle = std::min(n, begin + width);
            std::size_t end = std::min(n, begin + 2 * width);
            // std::merge takes from the first range on ties, which keeps the sort stable.
            std::merge(source + begin, source + middle, source + middle, source + end,
                       target + begin, less);
        }
        std::swap(source, target);
    }
    if (source != buffer.data()) {
        std::copy(source, source + n, buffer.data());
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 * horizontal_place --
 *	Runs the five sweeps over the piece's rows, then shifts the piece to offset.
 *	Sweep 1 pulls nodes under their parents top down, sweep 2 over their children bottom
 *	up; sweeps 3 to 5 weigh the side they come from twice, 4 and 5 from the middle row.
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece and right_column.
 *----------------------------------------------------------------------
 */
void horizontal_place(int offset, Graph *graph, ColumnState *state)
{
    std::vector<Node *> &nodes = state->row_nodes;
    std::vector<int> &starts = state->row_starts;
    nodes.clear();
    starts.clear();
    for (int r = 0; r <= graph->max_row; r++) {
        starts.push_back(static_cast<int>(nodes.size()));
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            nodes.push_back(node);
        }
    }
    starts.push_back(static_cast<int>(nodes.size()));
    const int last = graph->max_row;
    const int middle = last / 2;
    horizontal_assign(0, last + 1, 1, 0, graph, state);
    horizontal_assign(last - 1, -1, 1, 0, graph, state);
    horizontal_assign(1, last + 1, 2, 1, graph, state);
    horizontal_assign(middle, -1, 2, 1, graph, state);
    horizontal_assign(middle + 1, last + 1, 2, 1, graph, state);
    horizontal_shift(offset, graph, state);
}

/*
 *----------------------------------------------------------------------
 * horizontal_assign --
 *	One sweep: rows start, start +/- 1, ... up to but not including stop (rows outside
 *	0 .. max_row skipped).  Each node of a row moves to its neighbours' weighted mean
 *	column, wa weighing the side the sweep comes from and wb the side it goes to; then
 *	the row is spread.  The rows are those horizontal_place took into the state.
 * Results:
 *	None.
 * Side effects:
 *	Sets columns.
 *----------------------------------------------------------------------
 */
void horizontal_assign(int start, int stop, int wa, int wb, Graph *graph, ColumnState *state)
{
    const int direction = stop < start ? -1 : 1;
    const int in_weight = direction > 0 ? wa : wb;
    const int out_weight = direction > 0 ? wb : wa;
    for (int r = start; r != stop; r += direction) {
        if (r < 0 || r > graph->max_row) {
            continue;
        }
        Node *const *first = state->row_begin(r);
        Node *const *last = state->row_end(r);
        for (Node *const *node = first; node != last; ++node) {
            hor_move_node(*node, in_weight, out_weight);
        }
        hor_distrib_row(first, last, state);
    }
}

/*
 *----------------------------------------------------------------------
 * hor_move_node --
 *	Moves a node to the weighted mean column of the far ends of its in-edges (weight
 *	in_weight) and out-edges (weight out_weight), rounded to the nearest integer with
 *	halves away from zero.  A weight above 1 counts one less for an edge that runs down
 *	more than one row.
 * Results:
 *	None.
 * Side effects:
 *	Sets the node's column, unless no edge has a weight.
 *----------------------------------------------------------------------
 */
void hor_move_node(Node *node, int in_weight, int out_weight)
{
    // 64 bits: a node with very many edges far out would overflow 32.
    std::int64_t sum = 0;
    std::int64_t total = 0;
    if (in_weight != 0) {
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            int weight = in_weight;
            if (in_weight > 1 && e->to->row - e->from->row > 1) {
                weight = in_weight - 1;
            }
            total += weight;
            sum += static_cast<std::int64_t>(weight) * e->from->column;
        }
    }
    if (out_weight != 0) {
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            int weight = out_weight;
            if (out_weight > 1 && e->to->row - e->from->row > 1) {
                weight = out_weight - 1;
            }
            total += weight;
            sum += static_cast<std::int64_t>(weight) * e->to->column;
        }
    }
    if (total > 0) {
        if (sum > 0) {
            sum += total / 2;
        } else {
            sum -= total / 2;
        }
        node->column = static_cast<int>(sum / total);
    }
}

/*
 *----------------------------------------------------------------------
 * hor_distrib_row --
 *	Spreads a row, given as its nodes in list order, so that neighbours stand at least the
 *	sum of their half-widths apart: sorted by column, the nodes right of the centre move
 *	only rightward and those left of it only leftward, each as far as the distance needs.
 *	The centre is the middle of the nodes standing at the mean of the outer columns (or
 *	the first right of it).
 * Results:
 *	None.
 * Side effects:
 *	Sets columns; the row keeps its order.  Fills the row buffer, sorted by column.
 *----------------------------------------------------------------------
 */
void hor_distrib_row(Node *const *first, Node *const *last, ColumnState *state)
{
    std::vector<RowEntry> &buffer = state->row_buffer;
    buffer.clear();
    for (Node *const *node = first; node != last; ++node) {
        buffer.push_back({(*node)->column, *node});
    }
    const std::size_t n = buffer.size();
    if (n <= 1) {
        return;
    }
    sort_row(buffer, state->sort_scratch);

    const int mid = static_cast<int>(
        (static_cast<std::int64_t>(buffer[0].column) + buffer[n - 1].column) / 2);
    std::size_t lo = 0;
    while (buffer[lo].column < mid) {
        lo++;
    }
    std::size_t hi = lo + 1;
    while (hi < n && buffer[hi].column <= mid) {
        hi++;
    }
    const std::size_t centre = (lo + hi) / 2;

    // The spreading right starts at the centre node.  In a row of odd length its room may
    // reach named_half_width left of mid, so that a named centre node can stand on mid; in
    // a row of even length its room starts at mid, so that it stands right of mid.
    int p = (n % 2 == 1) ? mid - named_half_width : mid;
    for (std::size_t i = centre; i < n; i++) {
        RowEntry &entry = buffer[i];
        int w = half_width(entry.node);
        if (entry.column < p + w) {
            entry.column = p + w;
        }
        p = entry.column + w;
    }
    p = buffer[centre].column - half_width(buffer[centre].node);
    for (std::size_t i = centre; i-- > 0;) {
        RowEntry &entry = buffer[i];
        int w = half_width(entry.node);
        if (entry.column > p - w) {
            entry.column = p - w;
        }
        p = entry.column - w;
    }
    for (const RowEntry &entry : buffer) {
        entry.node->column = entry.column;
    }
}

/*
 *----------------------------------------------------------------------
 * column_compar --
 *	Orders two row-buffer entries by their nodes' columns (as copied into the entries).
 * Results:
 *	-1, 0 or 1 as a's column is smaller than, equal to or greater than b's.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
int column_compar(const RowEntry *a, const RowEntry *b)
{
    if (a->column < b->column) {
        return -1;
    }
    if (a->column > b->column) {
        return 1;
    }
    return 0;
}

/*
 *----------------------------------------------------------------------
 * horizontal_shift --
 *	Moves the whole piece so that its left-most node stands at offset.
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece; right_column becomes its right-most column.
 *----------------------------------------------------------------------
 */
void horizontal_shift(int offset, Graph *graph, const ColumnState *state)
{
    const std::vector<Node *> &nodes = state->row_nodes;
    int lo = graph->rows[0]->column;
    int hi = lo;
    for (const Node *node : nodes) {
        lo = std::min(lo, node->column);
        hi = std::max(hi, node->column);
    }
    const int d = offset - lo;
    for (Node *node : nodes) {
        node->column += d;
    }
    graph->right_column = hi + d;
}
