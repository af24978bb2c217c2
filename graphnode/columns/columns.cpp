// columns/columns.cpp -- horizontal placement: five sweeps pull every node of the piece to the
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

#include "columns/columns.h"

#include "columns/piece.h"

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
void horizontal_place(int offset, Graph *graph, ColumnState *state, Poller *poller)
{
    index_piece(graph, state, poller);
    const int last = graph->max_row;
    const int middle = last / 2;
    horizontal_assign(0, last + 1, 1, 0, graph, state, poller);
    horizontal_assign(last - 1, -1, 1, 0, graph, state, poller);
    horizontal_assign(1, last + 1, 2, 1, graph, state, poller);
    horizontal_assign(middle, -1, 2, 1, graph, state, poller);
    horizontal_assign(middle + 1, last + 1, 2, 1, graph, state, poller);
    horizontal_shift(offset, graph, state, poller);
}
