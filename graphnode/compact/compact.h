// compact/compact.h -- cycle breaking (uncycle.cpp) and vertical compaction (compact.cpp).
//
// The compact folder takes a piece on rows as layer assignment left it and leaves it with no
// edge running upward and its nodes sunk towards their successors.
//
// Preconditions: rows[0 .. max_row] hold the piece as layer assignment left it, each node in
// the row list of its row.
// Postconditions: no out-edge of a node of the piece ends in a row above its start; a turned
// edge has reversed = 1 and sits in the edge lists of its new ends; cycle breaking moves no
// node, and compaction moves nodes only down and none out of row max_row, so that rows 0 and
// max_row are not empty; max_row and every column are unchanged.
#pragma once

#include "call/poll.h"
#include "records/graph.h"

void uncycle_graph(Graph *graph, Poller *poller);
void vert_compact(Graph *graph, Poller *poller);
