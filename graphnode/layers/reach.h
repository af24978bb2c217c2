// layers/reach.h -- the part of the graph that one pass of the row walk reaches, as a compact
// graph over slots, and the routines that read its structure and give it its rows: the edges
// that lead back to a node that dominates their start (dominators.cpp), the nodes that lead
// into a cycle of the other edges (core.cpp), and the walk's rows and row orders
// (reach_rows.cpp).
//
// Slots are small integers, one per node that the pass reaches; everything here works on
// slots and knows nothing of Node or Edge, so that rows.cpp alone translates.
#pragma once

#include "call/poll.h"

#include <cstdint>
#include <vector>

// The reached part: slot s's out-edges are entries first[s] .. first[s + 1) of to and back,
// in the node's out_edges order.
struct ReachGraph {
    std::vector<int> first;          // size() + 1 offsets
    std::vector<int> to;             // per entry: the slot the edge ends at
    std::vector<std::uint8_t> back;  // per entry: 1 when its end dominates its start
    std::vector<int> base;           // per slot: the row a visit must exceed to place the
                                     // node: -1 for a node no pass has placed (or a route
                                     // node no walk has), else its row in an earlier piece
    std::vector<int> starts;         // the pass's start nodes, in start-list order

    int size() const { return static_cast<int>(base.size()); }
    int begin(int s) const { return first[static_cast<std::size_t>(s)]; }
    int end(int s) const { return first[static_cast<std::size_t>(s) + 1]; }
};

// What the routines below compute and keep between passes (the row stage's state holds it),
// so that a job allocates it once.
struct ReachScratch {
    // dominators.cpp: a depth-first search from a root above the given roots, its preorder
    // numbers (the root above is 0, slot s is pre[s], -1 when unreached), each number's
    // slot, parent and the last number of its subtree; the dominator tree over the numbers.
    std::vector<int> roots;          // the slots the root above has edges to, in order
    std::vector<int> pre, slot, parent, last;
    std::vector<int> post;           // slots in the order the search left them
    std::vector<int> semi, idom, ancestor, label, bucket, bucket_next;
    std::vector<int> pred_first, pred;
    std::vector<int> tin, tout;      // intervals of the dominator tree
    std::vector<int> stack, path;

    // core.cpp: the components of the edges not marked back, and the core.
    std::vector<int> index, low, members;
    std::vector<std::uint8_t> core;  // per slot: it reaches a cycle of those edges
    int core_size = 0;

    // reach_rows.cpp: rows, offers and the order of insertion.
    std::vector<int> row, best;
    std::vector<std::uint8_t> mark;
    std::vector<int> placed;         // joined slots in the order they go to their rows' heads
    int max_row = 0;
};

// The marks of reach_rows.cpp's slots (ReachScratch::mark).
enum ReachSlotMark : std::uint8_t {
    slot_on_path = 1,                // on the core walk's path
    slot_joined = 2,                 // placed by the pass
    slot_inserted = 4,               // put at the head of its row's list by order_rows
};

// dominators.cpp
bool mark_dominated_edges(ReachGraph &graph, ReachScratch &scratch);

// core.cpp
int find_core(const ReachGraph &graph, ReachScratch &scratch);

// reach_rows.cpp
void find_walk_roots(const ReachGraph &graph, ReachScratch &scratch);
void walk_core(const ReachGraph &graph, ReachScratch &scratch, Poller *poller);
void place_tail(const ReachGraph &graph, const std::vector<int> &post, ReachScratch &scratch);
void order_rows(const ReachGraph &graph, ReachScratch &scratch);
