// columns/piece.h -- the steps of horizontal placement that its units share: the piece read
// into the column stage's arrays and written back (index.cpp), one sweep and its moves of a
// node and of a row (sweeps.cpp).
#pragma once

#include "columns/columns.h"

#include <cstddef>
#include <cstdint>

// Rows up to this long are sorted by insertion, longer ones by radix: only those need the
// sort's scratch.
constexpr std::size_t short_row = 32;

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

void index_piece(Graph *graph, ColumnState *state, Poller *poller);
void horizontal_shift(int offset, Graph *graph, ColumnState *state, Poller *poller);
void horizontal_assign(int start, int stop, int wa, int wb, Graph *graph, ColumnState *state,
                       Poller *poller);
void hor_move_node(int slot, std::uint32_t first, std::uint32_t last, int in_weight,
                   int out_weight, ColumnState *state);
void hor_distrib_row(int first, int last, ColumnState *state);
