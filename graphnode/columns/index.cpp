// columns/index.cpp -- the piece between its records and the column stage's dense arrays:
// index_piece reads the piece's nodes and edges into the arrays once per pass, and
// horizontal_shift gives the nodes their columns back once the sweeps are done.

#include "columns/piece.h"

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
void index_piece(Graph *graph, ColumnState *state, Poller *poller)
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
            poll_layout(poller);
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
        poll_layout(poller);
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
        poll_layout(poller);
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
        poll_layout(poller);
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
void horizontal_shift(int offset, Graph *graph, ColumnState *state, Poller *poller)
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
        poll_layout(poller);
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
