// columns/sweeps.cpp -- the sweeps of horizontal placement on the piece's dense arrays: each
// node pulled to the weighted mean column of its neighbours, each row then sorted and spread
// to its minimum distances.

#include "columns/piece.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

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

// The bits of a digit of radix_sort_row.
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
            target[place[((static_cast<std::uint32_t>(source[i].column) - base) >> shift)
                         & mask]++] = source[i];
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
void horizontal_assign(int start, int stop, int wa, int wb, Graph *graph, ColumnState *state,
                       Poller *poller)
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
            poll_layout(poller);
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
