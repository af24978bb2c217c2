// columns.cpp -- horizontal placement: five sweeps pull every node of the piece to the
// weighted mean column of its neighbours and spread each row to its minimum distances; then
// the piece is shifted to its column offset.  The sweeps run on the piece indexed as dense
// arrays (columns.h), which the piece's nodes and edges are read into once per pass, so that
// a sweep reads its neighbours' columns from one small array rather than from their records.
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
#include <limits>
#include <new>

namespace {

// Nodes ahead of the one being read whose records are fetched early.
constexpr std::size_t read_ahead = 8;

// fit_exactly -- makes room for exactly n items in v, where it has less.
template <typename T> void fit_exactly(std::vector<T> &v, std::size_t n)
{
    if (v.capacity() < n) {
        v.clear();
        v.shrink_to_fit();
        v.reserve(n);
    }
}

// edge_count -- the number of edges of a list, followed through next.
template <Edge *Edge::*next> std::size_t edge_count(const Edge *e)
{
    std::size_t n = 0;
    for (; e != nullptr; e = e->*next) {
        n++;
    }
    return n;
}

/*
 *----------------------------------------------------------------------
 * sort_row --
 *	Sorts buffer[0 .. n) by column with column_compar, keeping the order of equal
 *	columns: nothing when it is sorted already, else insertion sort on short runs and
 *	bottom-up merging through scratch.
 * Results:
 *	None.
 * Side effects:
 *	Reorders the buffer; uses scratch, which has room for n entries when n > 16.
 *----------------------------------------------------------------------
 */
void sort_row(RowEntry *buffer, std::size_t n, RowEntry *scratch)
{
    auto less = [](const RowEntry &a, const RowEntry &b) { return column_compar(&a, &b) < 0; };
    if (std::is_sorted(buffer, buffer + n, less)) {
        return;
    }
    const std::size_t run = 16;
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
    RowEntry *source = buffer;
    RowEntry *target = scratch;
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
    if (source != buffer) {
        std::copy(source, source + n, buffer);
    }
}

/*
 *----------------------------------------------------------------------
 * link_list --
 *	Appends the neighbour entries of one edge list of a piece node at links (far, the
 *	end of each edge that is not the node; out, link_out for out_edges), each far end
 *	given a slot if it has none (a node of an earlier piece), its column read.
 * Results:
 *	The entry after the last appended.
 * Side effects:
 *	May give slots to nodes outside the piece.
 *----------------------------------------------------------------------
 */
template <Edge *Edge::*next, Node *Edge::*far, std::uint32_t out>
std::uint32_t *link_list(const Edge *e, std::uint32_t *links, ColumnState *state)
{
    for (; e != nullptr; e = e->*next) {
        Node *node = e->*far;
        int &slot = state->slot_of[static_cast<std::size_t>(node->index)];
        if (slot < 0) {
            slot = static_cast<int>(state->nodes.size());
            state->nodes.push_back(node);
            state->column.push_back(node->column);
        }
        const std::uint32_t long_edge = e->to->row - e->from->row > 1 ? link_long : 0;
        *links++ = static_cast<std::uint32_t>(slot) << link_shift | out | long_edge;
    }
    return links;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * index_piece --
 *	Reads the piece in rows 0 .. max_row into the state: its nodes get slots row by row
 *	in row-list order, their columns and half-widths, and the neighbour entries of their
 *	edges, whose far ends outside the piece get the slots after the piece's.  The arrays
 *	are sized to the piece; the row buffer has room for the longest row.
 * Results:
 *	None.
 * Side effects:
 *	Fills the state; every node it gives a slot keeps it in slot_of until the shift.
 *	Throws std::bad_alloc where a slot or an entry would not fit its 32 bits.
 *----------------------------------------------------------------------
 */
void index_piece(Graph *graph, ColumnState *state)
{
    const auto count = static_cast<std::size_t>(graph->node_count);
    if (count > std::numeric_limits<std::uint32_t>::max() >> link_shift) {
        throw std::bad_alloc();
    }
    std::vector<int> &slot_of = state->slot_of;
    if (slot_of.size() < count) {
        fit_exactly(slot_of, count);
        slot_of.resize(count, -1);
    }

    std::vector<Node *> &nodes = state->nodes;
    std::vector<int> &starts = state->row_starts;
    nodes.clear();
    fit_exactly(starts, static_cast<std::size_t>(graph->max_row) + 2);
    starts.clear();
    std::size_t widest = 0;
    for (int r = 0; r <= graph->max_row; r++) {
        const std::size_t begin = nodes.size();
        starts.push_back(static_cast<int>(begin));
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            poll_layout(&graph->poller);
            slot_of[static_cast<std::size_t>(node->index)] = static_cast<int>(nodes.size());
            nodes.push_back(node);
        }
        widest = std::max(widest, nodes.size() - begin);
    }
    starts.push_back(static_cast<int>(nodes.size()));
    const std::size_t size = nodes.size();
    state->piece_size = static_cast<int>(size);

    // The columns, half-widths and first entries, counting each node's edges.
    std::vector<int> &column = state->column;
    std::vector<std::uint8_t> &half = state->half;
    std::vector<std::uint32_t> &first = state->first;
    fit_exactly(column, size);
    column.resize(size);
    fit_exactly(half, size);
    half.resize(size);
    fit_exactly(first, size + 1);
    first.resize(size + 1);
    std::uint64_t entries = 0;
    for (std::size_t s = 0; s < size; s++) {
        poll_layout(&graph->poller);
        if (s + read_ahead < size) {
            __builtin_prefetch(nodes[s + read_ahead]);
        }
        const Node *node = nodes[s];
        column[s] = node->column;
        half[s] = static_cast<std::uint8_t>(half_width(node));
        first[s] = static_cast<std::uint32_t>(entries);
        entries += edge_count<&Edge::next_in>(node->in_edges)
                   + edge_count<&Edge::next_out>(node->out_edges);
        if (entries > std::numeric_limits<std::uint32_t>::max()) {
            throw std::bad_alloc();
        }
    }
    first[size] = static_cast<std::uint32_t>(entries);

    // The neighbour entries.
    std::vector<std::uint32_t> &links = state->links;
    fit_exactly(links, entries);
    links.resize(entries);
    std::uint32_t *link = links.data();
    for (std::size_t s = 0; s < size; s++) {
        poll_layout(&graph->poller);
        if (s + read_ahead < size) {
            __builtin_prefetch(nodes[s + read_ahead]);
        }
        const Node *node = nodes[s];
        link = link_list<&Edge::next_in, &Edge::from, 0>(node->in_edges, link, state);
        link = link_list<&Edge::next_out, &Edge::to, link_out>(node->out_edges, link, state);
    }

    std::vector<RowEntry> &buffer = state->row_buffer;
    fit_exactly(buffer, widest);
    buffer.resize(widest);
    if (widest > 16) {
        fit_exactly(state->sort_scratch, widest);
        state->sort_scratch.resize(widest);
    }
}

/*
 *----------------------------------------------------------------------
 * horizontal_place --
 *	Indexes the piece, runs the five sweeps over its rows, then shifts the piece to
 *	offset.  Sweep 1 pulls nodes under their parents top down, sweep 2 over their
 *	children bottom up; sweeps 3 to 5 weigh the side they come from twice, 4 and 5 from
 *	the middle row.
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece and right_column.
 *----------------------------------------------------------------------
 */
void horizontal_place(int offset, Graph *graph, ColumnState *state)
{
    index_piece(graph, state);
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
 *	the row is spread.  The rows are those index_piece took into the state.
 * Results:
 *	None.
 * Side effects:
 *	Sets the state's columns.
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
        const int first = state->row_starts[static_cast<std::size_t>(r)];
        const int last = state->row_starts[static_cast<std::size_t>(r) + 1];
        for (int s = first; s != last; s++) {
            poll_layout(&graph->poller);
            hor_move_node(s, in_weight, out_weight, state);
        }
        hor_distrib_row(first, last, state);
    }
}

namespace {

// weigh_links -- adds the weighted columns of the entries from link on while they are of
// the given direction (out or not) to sum and total; gives the entry after them.
template <bool out>
const std::uint32_t *weigh_links(const std::uint32_t *link, const std::uint32_t *end,
                                 int weight, const int *column, std::int64_t &sum,
                                 std::int64_t &total)
{
    // A weight above 1 counts one less for an edge that runs down more than one row.
    const std::uint32_t reduce = weight > 1 ? 1 : 0;
    for (; link != end && ((*link & link_out) != 0) == out; ++link) {
        const int w = weight - static_cast<int>(*link & reduce);
        total += w;
        sum += static_cast<std::int64_t>(w) * column[*link >> link_shift];
    }
    return link;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * hor_move_node --
 *	Moves the node of a slot to the weighted mean column of the far ends of its in-edges
 *	(weight in_weight) and out-edges (weight out_weight), rounded to the nearest integer
 *	with halves away from zero.  A weight above 1 counts one less for an edge that runs
 *	down more than one row.
 * Results:
 *	None.
 * Side effects:
 *	Sets the slot's column, unless no edge has a weight.
 *----------------------------------------------------------------------
 */
void hor_move_node(int slot, int in_weight, int out_weight, ColumnState *state)
{
    const auto s = static_cast<std::size_t>(slot);
    const std::uint32_t *link = state->links.data() + state->first[s];
    const std::uint32_t *end = state->links.data() + state->first[s + 1];
    const int *column = state->column.data();
    // 64 bits: a node with very many edges far out would overflow 32.
    std::int64_t sum = 0;
    std::int64_t total = 0;
    if (in_weight != 0) {
        link = weigh_links<false>(link, end, in_weight, column, sum, total);
    } else {
        while (link != end && (*link & link_out) == 0) {
            ++link;
        }
    }
    if (out_weight != 0) {
        weigh_links<true>(link, end, out_weight, column, sum, total);
    }
    if (total > 0) {
        if (sum > 0) {
            sum += total / 2;
        } else {
            sum -= total / 2;
        }
        state->column[s] = static_cast<int>(sum / total);
    }
}

/*
 *----------------------------------------------------------------------
 * hor_distrib_row --
 *	Spreads a row, given as its slots first .. last - 1 in list order, so that neighbours
 *	stand at least the sum of their half-widths apart: sorted by column, the nodes right
 *	of the centre move only rightward and those left of it only leftward, each as far as
 *	the distance needs.  The centre is the middle of the nodes standing at the mean of the
 *	outer columns (or the first right of it).
 * Results:
 *	None.
 * Side effects:
 *	Sets the state's columns; the row keeps its order.  Fills the row buffer, sorted by
 *	column.
 *----------------------------------------------------------------------
 */
void hor_distrib_row(int first, int last, ColumnState *state)
{
    if (last - first <= 1) {
        return;
    }
    const auto n = static_cast<std::size_t>(last - first);
    RowEntry *buffer = state->row_buffer.data();
    int *column = state->column.data();
    const std::uint8_t *half = state->half.data();
    for (std::size_t i = 0; i < n; i++) {
        const int slot = first + static_cast<int>(i);
        buffer[i] = {column[slot], slot};
    }
    sort_row(buffer, n, state->sort_scratch.data());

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
        const int w = half[entry.slot];
        if (entry.column < p + w) {
            entry.column = p + w;
        }
        p = entry.column + w;
    }
    p = buffer[centre].column - half[buffer[centre].slot];
    for (std::size_t i = centre; i-- > 0;) {
        RowEntry &entry = buffer[i];
        const int w = half[entry.slot];
        if (entry.column > p - w) {
            entry.column = p - w;
        }
        p = entry.column - w;
    }
    for (std::size_t i = 0; i < n; i++) {
        column[buffer[i].slot] = buffer[i].column;
    }
}

/*
 *----------------------------------------------------------------------
 * column_compar --
 *	Orders two row-buffer entries by their columns.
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
 *	Moves the whole piece so that its left-most node stands at offset, and gives the
 *	piece's nodes their columns.
 * Results:
 *	None.
 * Side effects:
 *	Sets the columns of the piece's nodes; right_column becomes the piece's right-most
 *	column.  Every slot is given up (slot_of back to -1).
 *----------------------------------------------------------------------
 */
void horizontal_shift(int offset, Graph *graph, ColumnState *state)
{
    const auto size = static_cast<std::size_t>(state->piece_size);
    int *column = state->column.data();
    int lo = column[0];
    int hi = lo;
    for (std::size_t s = 0; s < size; s++) {
        lo = std::min(lo, column[s]);
        hi = std::max(hi, column[s]);
    }
    const int d = offset - lo;
    const std::vector<Node *> &nodes = state->nodes;
    for (std::size_t s = 0; s < nodes.size(); s++) {
        poll_layout(&graph->poller);
        if (s + read_ahead < nodes.size()) {
            __builtin_prefetch(nodes[s + read_ahead], 1);
        }
        Node *node = nodes[s];
        if (s < size) {
            node->column = column[s] + d;
        }
        state->slot_of[static_cast<std::size_t>(node->index)] = -1;
    }
    graph->right_column = hi + d;
}
