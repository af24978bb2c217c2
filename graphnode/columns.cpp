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

#include "stages.h"

#include <algorithm>
#include <cstdint>

namespace {

void spread_buffer(Graph *graph);

// The room a node takes on each side of its column: two named nodes of a row stand at least
// 2 * named_half_width columns apart, a route node and a named one 4, two route nodes 2.
constexpr int named_half_width = 3;
constexpr int route_half_width = 1;

// half_width -- the room a node takes on each side of its column in a row.
int half_width(const Node *node)
{
    return node->name ? named_half_width : route_half_width;
}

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

// The nodes of a row list, for the range-for of the sweeps: the row lists themselves.
struct ListRow {
    struct iterator {
        Node *node;
        Node *operator*() const { return node; }
        iterator &operator++()
        {
            node = node->next;
            return *this;
        }
        bool operator!=(const iterator &other) const { return node != other.node; }
    };
    Node *first;
    iterator begin() const { return {first}; }
    iterator end() const { return {nullptr}; }
};

// The nodes of a row as the array that horizontal_place takes the rows into.
struct ArrayRow {
    Node *const *first;
    Node *const *last;
    Node *const *begin() const { return first; }
    Node *const *end() const { return last; }
};

// The rows of the piece one way or the other: row(r) gives row r's nodes in list order.
struct ListRows {
    const Graph *graph;
    ListRow row(int r) const { return {graph->rows[static_cast<std::size_t>(r)]}; }
};

struct ArrayRows {
    const Graph *graph;
    ArrayRow row(int r) const
    {
        const int from = graph->row_starts[static_cast<std::size_t>(r)];
        const int to = graph->row_starts[static_cast<std::size_t>(r) + 1];
        return {graph->row_nodes.data() + from, graph->row_nodes.data() + to};
    }
};

/*
 *----------------------------------------------------------------------
 * spread_row --
 *	Fills row_buffer from a row's nodes in list order and spreads it as hor_distrib_row
 *	tells.  Does nothing for an empty row.
 * Results:
 *	None.
 * Side effects:
 *	Sets columns; fills row_buffer.
 *----------------------------------------------------------------------
 */
template <typename Row> void spread_row(const Row &row, Graph *graph)
{
    if (!(row.begin() != row.end())) {
        return;
    }
    std::vector<RowEntry> &buffer = graph->row_buffer;
    buffer.clear();
    for (Node *node : row) {
        buffer.push_back({node->column, node});
    }
    spread_buffer(graph);
}

/*
 *----------------------------------------------------------------------
 * assign_rows --
 *	horizontal_assign over the given rows (see there).
 * Results:
 *	None.
 * Side effects:
 *	Sets columns.
 *----------------------------------------------------------------------
 */
template <typename Rows>
void assign_rows(int start, int stop, int wa, int wb, Graph *graph, const Rows &rows)
{
    const int direction = stop < start ? -1 : 1;
    const int in_weight = direction > 0 ? wa : wb;
    const int out_weight = direction > 0 ? wb : wa;
    for (int r = start; r != stop; r += direction) {
        if (r < 0 || r > graph->max_row) {
            continue;
        }
        const auto row = rows.row(r);
        for (Node *node : row) {
            hor_move_node(node, in_weight, out_weight);
        }
        spread_row(row, graph);
    }
}

/*
 *----------------------------------------------------------------------
 * shift_rows --
 *	horizontal_shift over the given rows (see there).
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece and right_column.
 *----------------------------------------------------------------------
 */
template <typename Rows> void shift_rows(int offset, Graph *graph, const Rows &rows)
{
    int lo = graph->rows[0]->column;
    int hi = lo;
    for (int r = 0; r <= graph->max_row; r++) {
        for (const Node *node : rows.row(r)) {
            lo = std::min(lo, node->column);
            hi = std::max(hi, node->column);
        }
    }
    const int d = offset - lo;
    for (int r = 0; r <= graph->max_row; r++) {
        for (Node *node : rows.row(r)) {
            node->column += d;
        }
    }
    graph->right_column = hi + d;
}

/*
 *----------------------------------------------------------------------
 * sweep_and_shift --
 *	The five sweeps of horizontal_place and the shift, over the given rows.
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece and right_column.
 *----------------------------------------------------------------------
 */
template <typename Rows> void sweep_and_shift(int offset, Graph *graph, const Rows &rows)
{
    const int last = graph->max_row;
    const int middle = last / 2;
    assign_rows(0, last + 1, 1, 0, graph, rows);
    assign_rows(last - 1, -1, 1, 0, graph, rows);
    assign_rows(1, last + 1, 2, 1, graph, rows);
    assign_rows(middle, -1, 2, 1, graph, rows);
    assign_rows(middle + 1, last + 1, 2, 1, graph, rows);
    shift_rows(offset, graph, rows);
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
void horizontal_place(int offset, Graph *graph)
{
    if (graph->reference_columns) {
        sweep_and_shift(offset, graph, ListRows{graph});
        return;
    }
    // The sweeps reorder no row list, so each row is taken into an array once, row by row.
    std::vector<Node *> &nodes = graph->row_nodes;
    std::vector<int> &starts = graph->row_starts;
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
    sweep_and_shift(offset, graph, ArrayRows{graph});
    if (graph->nodes == nullptr) {
        // The last piece: no later pass needs the arrays, and the reporting can have the room.
        std::vector<Node *>().swap(nodes);
        std::vector<int>().swap(starts);
    }
}

/*
 *----------------------------------------------------------------------
 * horizontal_assign --
 *	One sweep: rows start, start +/- 1, ... up to but not including stop (rows outside
 *	0 .. max_row skipped).  Each node of a row moves to its neighbours' weighted mean
 *	column, wa weighing the side the sweep comes from and wb the side it goes to; then
 *	the row is spread.
 * Results:
 *	None.
 * Side effects:
 *	Sets columns.
 *----------------------------------------------------------------------
 */
void horizontal_assign(int start, int stop, int wa, int wb, Graph *graph)
{
    assign_rows(start, stop, wa, wb, graph, ListRows{graph});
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
 *	Spreads a row so that neighbours stand at least the sum of their half-widths apart:
 *	sorted by column, the nodes right of the centre move only rightward and those left
 *	of it only leftward, each as far as the distance needs.  The centre is the middle of
 *	the nodes standing at the mean of the outer columns (or the first right of it).
 * Results:
 *	None.
 * Side effects:
 *	Sets columns; the row list keeps its order.  Fills row_buffer.
 *----------------------------------------------------------------------
 */
void hor_distrib_row(Node *first, Graph *graph)
{
    spread_row(ListRow{first}, graph);
}

namespace {

/*
 *----------------------------------------------------------------------
 * spread_buffer --
 *	The spreading of hor_distrib_row, on the row already copied into row_buffer in
 *	row-list order.
 * Results:
 *	None.
 * Side effects:
 *	Sets the row's columns; sorts row_buffer.
 *----------------------------------------------------------------------
 */
void spread_buffer(Graph *graph)
{
    std::vector<RowEntry> &buffer = graph->row_buffer;
    const std::size_t n = buffer.size();
    if (n <= 1) {
        return;
    }
    sort_row(buffer, graph->sort_scratch);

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

} // namespace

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
void horizontal_shift(int offset, Graph *graph)
{
    shift_rows(offset, graph, ListRows{graph});
}
