// rows.h -- layer assignment (rows.cpp): its operations and the state it keeps for a job, the
// in-counts and check marks of every node and the scratch of the row walk and its linear pass.
#pragma once

#include "graph.h"

#include <cstdint>
#include <vector>

// Where a node stands in the linear pass's check of the reached part; None outside it.
enum class ReachMark : std::uint8_t {
    None,                            // not reached by the check
    Open,                            // on the check's path
    Closed,                          // reached, its out-edges all followed
    Joins,                           // belongs to the piece, row computed, not yet in its row
    Placed,                          // put into its row by the linear pass
};

// The budget of the row walk: it pauses once it has re-walked more than it walked the first
// time, plus slack; the check of the reached part then follows at least reach_floor nodes and
// edges, and beyond that 4 times the paused walk's work.  The command keeps these values.
struct RowWalkTuning {
    long long slack = 64;
    long long reach_floor = 4096;
};

// What the row walk did over a job (read by the tests).
struct RowWalkCounts {
    long long pauses = 0;            // times the walk stopped at its budget
    long long linear = 0;            // passes placed by the linear pass
    long long cyclic = 0;            // checks that met a cycle: the walk went on
    long long oversized = 0;         // checks given up as larger than the walk so far
    long long restored = 0;          // earlier pieces' nodes given back their rows by an undo
};

// One step of a depth-first walk's path: a node, the next out-edge of it to follow, and
// whether this visit is its first placement in the pass (the budgeted walk's bookkeeping).
struct WalkFrame {
    Node *node;
    Edge *edge;
    bool first;
};

// An earlier piece's node that the budgeted walk took over, with its row there.
struct RowSaved {
    Node *node;
    int row;
};

// The row stage's state for one job, held by the driver and reused by every pass.  The
// per-node arrays are indexed by Node::index and have node_count entries once a pass began.
// (The walk's own mark, Node::state, stays in the node, where the walk reads it with the
// node's row.)
struct RowState {
    std::vector<int> incount;        // in_edges length when layout starts
    std::vector<ReachMark> mark;     // the linear pass's check; one byte a node, so that the
                                     // check's look at every edge's end stays in cache
    std::vector<int> best;           // while marked: the deepest row a parent in the piece
                                     // offers the node; -1 none
    RowWalkTuning tuning;
    RowWalkCounts counts;
    std::vector<Node *> starts;      // the pass's start list, in order
    std::vector<WalkFrame> path;     // the budgeted walk's path
    std::vector<RowSaved> saved;     // what an undo of the budgeted walk gives back
    std::vector<WalkFrame> search;   // the check's path
    std::vector<Node *> reached;     // the reached part, in the order the check found it
    std::vector<Node *> closed;      // the same, in the order the check closed them

    int &incount_of(const Node *node) { return incount[static_cast<std::size_t>(node->index)]; }
    ReachMark &mark_of(const Node *node) { return mark[static_cast<std::size_t>(node->index)]; }
    int &best_of(const Node *node) { return best[static_cast<std::size_t>(node->index)]; }
    void grow(std::size_t count);
};

void set_node_incount(Node *first, Graph *graph, RowState *state);
void select_start_nodes(Node *first, Node **start_list, RowState *state);
void vertical_place(Node **start_list, Graph *graph, RowState *state);
void clear_row_table(Graph *graph, RowState *state);
void put_on_path(Node *node, int depth, Graph *graph);
