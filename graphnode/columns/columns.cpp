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
#include <utility>

namespace {

// Slots ahead of the one being read whose node records are fetched early; half as far
// ahead, their first out-edges; a quarter as far, the second ones.
constexpr std::size_t read_ahead = 32;

/*
 *----------------------------------------------------------------------
 * fetch_ahead --
 *	Asks for what reading the out-edges of slot s + read_ahead's node and nearer ones
 *	will need, so that the reading of one node's edges, one after the other, waits for
 *	memory as little as may be: the node record of s + read_ahead, the first out-edge of
 *	s + read_ahead / 2, the second out-edge of s + read_ahead / 4.
 * Results:
 *	None.
 * Side effects:
 *	None but on the caches.
 *----------------------------------------------------------------------
 */
inline void fetch_ahead(const std::vector<Node *> &nodes, std::size_t s, std::size_t size)
{
    if (s + read_ahead < size) {
        __builtin_prefetch(nodes[s + read_ahead]);
    }
    if (s + read_ahead / 2 < size) {
        __builtin_prefetch(nodes[s + read_ahead / 2]->out_edges);
    }
    if (s + read_ahead / 4 < size) {
        if (const Edge *e = nodes[s + read_ahead / 4]->out_edges; e != nullptr) {
            __builtin_prefetch(e->next_out);
        }
    }
}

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

// Rows up to this long are sorted by insertion, longer ones by radix_sort_row, whose digits
// have radix_bits bits.
constexpr std::size_t short_row = 32;
constexpr int radix_bits = 8;

/*
 *----------------------------------------------------------------------
 * radix_sort_row --
 *	Sorts buffer[0 .. n) by column, keeping the order of equal columns: a least
 *	significant digit first radix sort of the columns less the least, radix_bits a digit,
 *	with as many digits as the row's spread of columns needs, through scratch.
 * Results:
 *	None.
 * Side effects:
 *	Reorders the buffer; overwrites scratch[0 .. n).
 *----------------------------------------------------------------------
 */
void radix_sort_row(RowEntry *buffer, std::size_t n, RowEntry *scratch)
{
    int lo = buffer[0].column;
    int hi = lo;
    for (std::size_t i = 1; i < n; i++) {
        lo = std::min(lo, buffer[i].column);
        hi = std::max(hi, buffer[i].column);
    }
    // Unsigned, so that the difference of any two columns fits.
    const auto base = static_cast<std::uint32_t>(lo);
    const std::uint32_t spread = static_cast<std::uint32_t>(hi) - base;
    constexpr std::uint32_t mask = (1u << radix_bits) - 1;
    RowEntry *source = buffer;
    RowEntry *target = scratch;
    for (int shift = 0; shift < 32 && (spread >> shift) != 0; shift += radix_bits) {
        std::uint32_t place[mask + 1] = {};
        for (std::size_t i = 0; i < n; i++) {
            place[((static_cast<std::uint32_t>(source[i].column) - base) >> shift) & mask]++;
        }
        std::uint32_t next = 0;
        for (std::uint32_t &count : place) {
            const std::uint32_t here = count;
            count = next;
            next += here;
        }
        for (std::size_t i = 0; i < n; i++) {
            target[place[((static_cast<std::uint32_t>(source[i].column) - base) >> shift) & mask]++]
                = source[i];
        }
        std::swap(source, target);
    }
    if (source != buffer) {
        std::copy(source, source + n, buffer);
    }
}

/*
 *----------------------------------------------------------------------
 * sort_row --
 *	Sorts buffer[0 .. n) by column with column_compar, keeping the order of equal
 *	columns: nothing when it is sorted already, else insertion sort on a short row and a
 *	radix sort on a longer one.
 * Results:
 *	None.
 * Side effects:
 *	Reorders the buffer; uses scratch, which has room for n entries when n > short_row.
 *----------------------------------------------------------------------
 */
void sort_row(RowEntry *buffer, std::size_t n, RowEntry *scratch)
{
    auto less = [](const RowEntry &a, const RowEntry &b) { return column_compar(&a, &b) < 0; };
    if (std::is_sorted(buffer, buffer + n, less)) {
        return;
    }
    if (n > short_row) {
        radix_sort_row(buffer, n, scratch);
        return;
    }
    for (std::size_t i = 1; i < n; i++) {
        RowEntry entry = buffer[i];
        std::size_t j = i;
        while (j > 0 && less(entry, buffer[j - 1])) {
            buffer[j] = buffer[j - 1];
            j--;
        }
        buffer[j] = entry;
    }
}

// An entry of ColumnState::links not filled yet: its slot is one that no node has.
constexpr std::uint32_t link_unfilled = ~link_out & ~link_long;

// far_slot -- the slot of an edge's far end, given one after the slots so far if it has none
// (a node of an earlier piece), with its column read.
int far_slot(Node *node, ColumnState *state)
{
    int &slot = state->slot_of[static_cast<std::size_t>(node->index)];
    if (slot < 0) {
        slot = static_cast<int>(state->nodes.size());
        state->nodes.push_back(node);
        state->column.push_back(node->column);
    }
    return slot;
}

// link_bits -- an edge's entry bits but its direction: link_long where it runs down more
// than one row.
inline std::uint32_t link_bits(const Edge *e)
{
    return e->to->row - e->from->row > 1 ? link_long : 0;
}

// An out-edge of a piece node whose entries are not written yet: the edge, its from's slot
// shifted to its place in an entry, and where its out-entry goes.  The reading collects
// link_batch of them before it follows their far ends, so that it asks for many at once.
struct PendingLink {
    const Edge *edge;
    std::uint32_t from;
    std::uint32_t at;
};
constexpr std::size_t link_batch = 256;

/*
 *----------------------------------------------------------------------
 * write_links --
 *	Writes the entries of a batch of out-edges: each one's out-entry and, where its to is
 *	in the piece, the in-entry of its to, at the end of what is left of that node's
 *	entries (its column counts them down), in three rounds, each asking early for what
 *	the next reads.
 * Results:
 *	None.
 * Side effects:
 *	Fills entries; may give slots to nodes outside the piece; reuses the batch.
 *----------------------------------------------------------------------
 */
void write_links(PendingLink *batch, std::size_t n, ColumnState *state)
{
    for (std::size_t i = 0; i < n; i++) {
        __builtin_prefetch(&state->slot_of[static_cast<std::size_t>(batch[i].edge->to->index)]);
    }
    const auto size = static_cast<std::uint32_t>(state->piece_size);
    std::uint32_t *links = state->links.data();
    for (std::size_t i = 0; i < n; i++) {
        PendingLink &pending = batch[i];
        const Edge *e = pending.edge;
        const auto to = static_cast<std::uint32_t>(far_slot(e->to, state));
        const std::uint32_t bits = link_bits(e);
        links[pending.at] = to << link_shift | link_out | bits;
        pending.from |= bits;
        pending.at = to;
        if (to < size) {
            __builtin_prefetch(&state->column[to]);
        }
    }
    int *column = state->column.data();
    for (std::size_t i = 0; i < n; i++) {
        if (batch[i].at < size) {
            links[static_cast<std::size_t>(--column[batch[i].at])] = batch[i].from;
        }
    }
}

// Reads the numbers of neighbour entries of consecutive piece slots from their shapes (and
// ColumnState::wide), from a row's first slot on.
class EntryCounter {
public:
    EntryCounter(const ColumnState *state, std::uint32_t wide) : state_(state), wide_(wide) {}

    // next -- the number of entries of slot s, the slot after the one before.
    std::uint32_t next(std::size_t s)
    {
        const std::uint32_t n = state_->shape[s] & shape_wide;
        return n != shape_wide ? n : state_->wide[wide_++];
    }

    // back -- the number of entries of slot s, the slot before the one before, going down.
    std::uint32_t back(std::size_t s)
    {
        const std::uint32_t n = state_->shape[s] & shape_wide;
        return n != shape_wide ? n : state_->wide[--wide_];
    }

    std::uint32_t wide() const { return wide_; }

private:
    const ColumnState *state_;
    std::uint32_t wide_;
};

} // namespace

/*
 *----------------------------------------------------------------------
 * index_piece --
 *	Reads the piece in rows 0 .. max_row into the state: its nodes get slots row by row
 *	in row-list order, their columns and shapes, and the neighbour entries of their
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

    // Slots row by row, each with its shape, counting the node's edges, and each row with
    // its first slot.  Each slot's column counts down from the end of its entries
    // (see below).  No node has two slots, so the per-slot arrays have room for a slot for
    // each node of the job, which is only memory set aside where the piece is smaller.
    std::vector<Node *> &nodes = state->nodes;
    std::vector<int> &rows = state->rows;
    std::vector<int> &column = state->column;
    std::vector<std::uint8_t> &shape = state->shape;
    std::vector<std::uint32_t> &wide = state->wide;
    fit_exactly(nodes, count);
    nodes.clear();
    fit_exactly(column, count);
    column.clear();
    fit_exactly(shape, count);
    shape.clear();
    wide.clear();
    fit_exactly(rows, static_cast<std::size_t>(graph->max_row) + 2);
    rows.clear();
    std::size_t widest = 0;
    std::uint64_t entries = 0;
    for (int r = 0; r <= graph->max_row; r++) {
        const std::size_t begin = nodes.size();
        rows.push_back(static_cast<int>(begin));
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            poll_layout(&graph->poller);
            slot_of[static_cast<std::size_t>(node->index)] = static_cast<int>(nodes.size());
            nodes.push_back(node);
            const std::size_t n = edge_count<&Edge::next_in>(node->in_edges)
                                  + edge_count<&Edge::next_out>(node->out_edges);
            shape.push_back(static_cast<std::uint8_t>((node->name ? shape_named : 0)
                                                      | std::min<std::size_t>(n, shape_wide)));
            if (n >= shape_wide) {
                wide.push_back(static_cast<std::uint32_t>(n));
            }
            entries += n;
            if (entries > std::numeric_limits<std::uint32_t>::max()) {
                throw std::bad_alloc();
            }
            column.push_back(static_cast<int>(entries));
        }
        widest = std::max(widest, nodes.size() - begin);
    }
    const std::size_t size = nodes.size();
    rows.push_back(static_cast<int>(size));
    state->piece_size = static_cast<int>(size);

    // The neighbour entries.  Each out-edge of a piece node gives its out-entry, in
    // out_edges order from the start of the node's entries, and, where it ends in the piece,
    // the in-entry of its to, filled from the end of that node's entries down (its column
    // counts where the next goes), so that every edge and its far end are read once.  The
    // in-edges from nodes outside the piece fill what is left.
    std::vector<std::uint32_t> &links = state->links;
    fit_exactly(links, entries);
    links.assign(entries, link_unfilled);
    PendingLink batch[link_batch];
    std::size_t pending = 0;
    EntryCounter counter(state, 0);
    std::uint32_t at = 0;
    for (std::size_t s = 0; s < size; s++) {
        poll_layout(&graph->poller);
        fetch_ahead(nodes, s, size);
        const std::uint32_t next = at + counter.next(s);
        const auto from = static_cast<std::uint32_t>(s) << link_shift;
        for (const Edge *e = nodes[s]->out_edges; e != nullptr; e = e->next_out) {
            __builtin_prefetch(e->to);
            batch[pending++] = {e, from, at++};
            if (pending == link_batch) {
                write_links(batch, pending, state);
                pending = 0;
            }
        }
        at = next;
    }
    write_links(batch, pending, state);
    counter = EntryCounter(state, 0);
    at = 0;
    for (std::size_t s = 0; s < size; s++) {
        poll_layout(&graph->poller);
        const std::uint32_t start = at;
        at += counter.next(s);
        auto next = static_cast<std::uint32_t>(column[s]);
        if (next == start || links[next - 1] != link_unfilled) {
            continue;
        }
        for (const Edge *e = nodes[s]->in_edges; e != nullptr; e = e->next_in) {
            const int known = state->slot_of[static_cast<std::size_t>(e->from->index)];
            if (known >= 0 && known < state->piece_size) {
                continue;                    // its in-entry came with the out-edges
            }
            const auto from = static_cast<std::uint32_t>(far_slot(e->from, state));
            links[--next] = from << link_shift | link_bits(e);
        }
    }
    for (std::size_t s = 0; s < size; s++) {
        poll_layout(&graph->poller);
        if (s + read_ahead < size) {
            __builtin_prefetch(nodes[s + read_ahead]);
        }
        column[s] = nodes[s]->column;
    }

    std::vector<RowEntry> &buffer = state->row_buffer;
    fit_exactly(buffer, widest);
    buffer.resize(widest);
    if (widest > short_row) {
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
    // Where the row's entries and its first count in wide start, kept from row to row: set
    // at the first row that the sweep lays out, then moved on past each row, or back over it.
    bool located = false;
    std::uint32_t row_entry = 0;
    std::uint32_t row_wide = 0;
    for (int r = start; r != stop; r += direction) {
        if (r < 0 || r > graph->max_row) {
            continue;
        }
        const int first = state->rows[static_cast<std::size_t>(r)];
        const int last = state->rows[static_cast<std::size_t>(r) + 1];
        if (!located) {
            located = true;
            EntryCounter counter(state, 0);
            for (int s = 0; s != first; s++) {
                row_entry += counter.next(static_cast<std::size_t>(s));
            }
            row_wide = counter.wide();
        } else if (direction < 0) {
            EntryCounter counter(state, row_wide);
            for (int s = last; s-- != first;) {
                row_entry -= counter.back(static_cast<std::size_t>(s));
            }
            row_wide = counter.wide();
        }
        EntryCounter counter(state, row_wide);
        std::uint32_t entry = row_entry;
        for (int s = first; s != last; s++) {
            poll_layout(&graph->poller);
            const std::uint32_t end = entry + counter.next(static_cast<std::size_t>(s));
            hor_move_node(s, entry, end, in_weight, out_weight, state);
            entry = end;
        }
        hor_distrib_row(first, last, state);
        if (direction > 0) {
            row_entry = entry;
            row_wide = counter.wide();
        }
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
 *	Moves the node of a slot, whose neighbour entries are links[first .. last), to the
 *	weighted mean column of the far ends of its in-edges
 *	(weight in_weight) and out-edges (weight out_weight), rounded to the nearest integer
 *	with halves away from zero.  A weight above 1 counts one less for an edge that runs
 *	down more than one row.
 * Results:
 *	None.
 * Side effects:
 *	Sets the slot's column, unless no edge has a weight.
 *----------------------------------------------------------------------
 */
void hor_move_node(int slot, std::uint32_t first, std::uint32_t last, int in_weight,
                   int out_weight, ColumnState *state)
{
    const auto s = static_cast<std::size_t>(slot);
    const std::uint32_t *link = state->links.data() + first;
    const std::uint32_t *end = state->links.data() + last;
    const int *column = state->column.data();
    // 64 bits: a node with very many edges far out would overflow 32.
    std::int64_t sum = 0;
    std::int64_t total = 0;
    if (out_weight != 0) {
        link = weigh_links<true>(link, end, out_weight, column, sum, total);
    } else {
        while (link != end && (*link & link_out) != 0) {
            ++link;
        }
    }
    if (in_weight != 0) {
        weigh_links<false>(link, end, in_weight, column, sum, total);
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
    const std::uint8_t *shape = state->shape.data();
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
        const int w = half_width_of(shape[entry.slot]);
        if (entry.column < p + w) {
            entry.column = p + w;
        }
        p = entry.column + w;
    }
    p = buffer[centre].column - half_width_of(shape[buffer[centre].slot]);
    for (std::size_t i = centre; i-- > 0;) {
        RowEntry &entry = buffer[i];
        const int w = half_width_of(shape[entry.slot]);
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
