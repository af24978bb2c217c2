// columns/columns.h -- horizontal placement (columns.cpp): the room a node takes in a row,
// and the state the stage keeps for a job: the piece as dense arrays (its nodes by slot,
// their columns, their neighbours) and the buffer in which a row is sorted and spread.
//
// The columns folder takes a piece whose rows are final and leaves every node of it on its
// column, the piece's left-most column at the pass's offset: index.cpp reads the piece into
// the arrays and writes the columns back, sweeps.cpp moves the nodes, columns.cpp runs the
// sweeps in their order.
#pragma once

#include "call/poll.h"
#include "records/graph.h"

#include <cstdint>
#include <vector>

// One entry of the row buffer: the column of a node of the row and its slot, so that the
// sort and the spreading of a row work on contiguous memory.
struct RowEntry {
    int column;
    int slot;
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

// A neighbour entry (ColumnState::links): the far end's slot shifted left by link_shift, with
// link_out set for an out-edge (the far end is its to) and link_long for an edge that runs
// down more than one row (its to's row minus its from's is above 1).
constexpr std::uint32_t link_long = 1;
constexpr std::uint32_t link_out = 2;
constexpr int link_shift = 2;

// A piece slot's shape (ColumnState::shape): shape_named for a named node (none: a route
// node), and below it the number of its neighbour entries, or shape_wide where there are as
// many or more, the number then being in ColumnState::wide.
constexpr std::uint8_t shape_named = 0x80;
constexpr std::uint8_t shape_wide = 0x7f;

// half_width_of -- the half-width of a piece slot of the given shape.
inline int half_width_of(std::uint8_t shape)
{
    return (shape & shape_named) != 0 ? named_half_width : route_half_width;
}

// The column stage's state for one job, held by the driver and reused by every pass.
//
// horizontal_place indexes the piece once per pass.  Slots 0 .. piece_size - 1 are the
// piece's nodes, row by row in row-list order (the sweeps reorder no row list), row r from
// slot rows[r] up to rows[r + 1]; the slots after them are nodes of earlier pieces
// that edges of the piece reach, whose columns are read but never moved.  The sweeps and the
// spreading work on column, by slot; the nodes get their columns back once, at the shift.
// Each piece slot has its neighbour entries in links, one per edge end, slot after slot, the
// number of them in its shape: its out-edges in out_edges order, then its in-edges (in no
// particular order: the sums they go into are exact).  An edge between two nodes of the
// piece has two entries, a self-loop both in one slot.
struct ColumnState {
    std::vector<Node *> nodes;       // per slot: its node
    std::vector<int> column;         // per slot: its column
    std::vector<std::uint8_t> shape; // per piece slot: its kind and number of entries
    std::vector<std::uint32_t> wide; // the numbers of entries of shape_wide slots, in order
    std::vector<std::uint32_t> links; // the neighbour entries
    std::vector<int> rows;           // per row of the piece, and one past: its first slot
    std::vector<int> slot_of;        // per Node::index: its slot while indexed, else -1
    std::vector<RowEntry> row_buffer; // a row being spread, sorted by column
    std::vector<RowEntry> sort_scratch; // the scratch of its sort
    int piece_size = 0;
};

void horizontal_place(int offset, Graph *graph, ColumnState *state, Poller *poller);
