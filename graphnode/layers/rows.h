// layers/rows.h -- layer assignment (rows.cpp): its operations and the state it keeps for a
// job, the in-counts and check marks of every node, the scratch of the row walk, and the part
// of the graph that a pass reaches as a compact graph (reach.h) with the scratch of its
// readings.
//
// The layers folder takes the unplaced nodes with their edges and leaves one piece on rows:
// the start nodes of the pass (the unplaced nodes of least in-count) and everything they
// reach, each node on a row below every node it has an edge from (cycles aside), in
// rows[0 .. max_row].  rows.cpp drives it; reach.h, dominators.cpp, core.cpp and
// reach_rows.cpp read the reached part as a compact graph; walk.md says why their rows are
// the row walk's.
#pragma once

#include "call/poll.h"
#include "layers/reach.h"
#include "records/graph.h"

#include <cstdint>
#include <vector>

// Where a node stands in the check of the part of the graph that a pass reaches; None outside
// it.
enum class ReachMark : std::uint8_t {
    None,                            // not reached by the check
    Open,                            // on the check's path
    Closed,                          // reached, its out-edges all followed
};

// The budget of the row walk: it pauses once it has re-walked more than it walked the first
// time, plus slack; the check of the reached part then follows at least reach_floor nodes and
// edges, and beyond that 4 times the paused walk's work.  The command keeps these values; in
// the checks build the tests may set others (RowState::tuning).
struct RowWalkTuning {
    long long slack = 64;
    long long reach_floor = 4096;
};

// What the row walk did over a job, kept in the checks build for the tests to read
// (RowState::counts).
struct RowWalkCounts {
    long long pauses = 0;            // times the walk stopped at its budget
    long long linear = 0;            // passes placed by the linear pass, no cycle reached
    long long dominated = 0;         // passes placed by the linear pass without the edges back
                                     // to dominating nodes
    long long core = 0;              // passes placed by the core walk and the linear pass
    long long oversized = 0;         // checks given up as larger than the walk so far
    long long restored = 0;          // earlier pieces' nodes given back their rows by an undo
};

// One step of the budgeted walk's path: the edge by which the walk reached the step's node
// (null for a start node) and whether this visit is the node's first placement in the pass
// (the walk's bookkeeping), in the lowest bit of the edge's address, which an edge's
// alignment leaves free.  The step's node is the edge's to, and the next out-edge to follow
// of the node one step up is the edge's next_out, once the walk is back there: the walk keeps
// the next edge of the top step only (BudgetedWalk).
class PathStep {
public:
    PathStep(Edge *edge, bool first)
        : word_(reinterpret_cast<std::uintptr_t>(edge) | (first ? first_bit : 0))
    {
    }
    Edge *edge() const { return reinterpret_cast<Edge *>(word_ & ~first_bit); }
    bool first() const { return (word_ & first_bit) != 0; }

private:
    static constexpr std::uintptr_t first_bit = 1;
    std::uintptr_t word_;
};
static_assert(sizeof(PathStep) == 8, "a step of the walk's path takes 8 bytes");

// One step of the check's search: a node and the next of its out-edges to follow.
struct SearchStep {
    Node *node;
    Edge *edge;
};

// An earlier piece's node that the budgeted walk took over, with its row there.
struct RowSaved {
    Node *node;
    int row;
};

// The row stage's state for one job, held by the driver and reused by every pass.  The
// per-node arrays are indexed by Node::index: the in-counts have node_count entries once a
// pass began, the check's marks and slots once a check ran.  (The walk's own mark,
// Node::state, stays in the node, where the walk reads it with the node's row.)  What a pass
// needed in proportion to its own work (the paths, lists, the compact graph and its
// scratch) is released when the pass's rows are placed, if it is large, so that the later
// stages reuse that memory; so are the marks and slots after a check that reached a large
// part of the job.
struct RowState {
    std::vector<int> incount;        // in_edges length when layout starts
    std::vector<ReachMark> mark;     // the check's marks; one byte a node, so that the check's
                                     // look at every edge's end stays in cache
    std::vector<int> slot;           // while marked: the node's slot in the reached part
#ifdef GRAPHNODE_CHECKS
    RowWalkTuning tuning;
    RowWalkCounts counts;
#endif
    std::vector<Node *> starts;      // the pass's start list, in order
    ChunkStack<PathStep> path;       // the budgeted walk's path
    std::vector<RowSaved> saved;     // what an undo of the budgeted walk gives back
    ChunkStack<SearchStep> search;   // the check's path
    std::vector<Node *> reached;     // each slot's node: the reached part in the order the
                                     // check found it
    std::vector<int> closed;         // the slots in the order the check closed them
    ReachGraph part;                 // the complete reached part as a compact graph
    ReachScratch scratch;            // what the readings of the part compute (reach.h)

    int &incount_of(const Node *node) { return incount[static_cast<std::size_t>(node->index)]; }
    ReachMark &mark_of(const Node *node) { return mark[static_cast<std::size_t>(node->index)]; }
    int &slot_of(const Node *node) { return slot[static_cast<std::size_t>(node->index)]; }
    void grow(std::size_t count);
    void grow_marks(std::size_t count);
    void release_large();
    void release_all();
};

// What the check found in the part of the graph that a pass reaches.
enum class Reached { Acyclic, Cyclic, Oversized };

/*
 *----------------------------------------------------------------------
 * ReachCheck --
 *	Collects the nodes that the pass's start nodes (RowState::starts) reach along every
 *	out-edge, earlier pieces included (their upward chain edges and turned cross-piece
 *	edges too), by a depth-first search that notes whether it meets a cycle among them.
 *	The search goes on from where it stopped each time it is run, so that, run at every
 *	pause of the walk, it follows each node and edge once in all.  It reads none of the
 *	walk's marks, rows or lists, and keeps its own path (RowState::search), so it may run
 *	while a walk is paused.  Each node it reaches gets the next slot.
 *----------------------------------------------------------------------
 */
class ReachCheck {
public:
    ReachCheck(RowState *state, int node_count) : state_(state), node_count_(node_count)
    {
        state->search.clear();
    }

    Reached resume(long long limit, Poller *poller);

private:
    void open(Node *node);

    RowState *state_;
    int node_count_;                 // the job's nodes, which the marks are sized for
    std::size_t next_start_ = 0;     // the start node to search from once the path is empty
    long long steps_ = 0;            // nodes and edges followed so far
    bool cyclic_ = false;            // an edge to a node on the search's path was met
};

void set_node_incount(Node *first, Graph *graph, RowState *state);
void select_start_nodes(Node *first, Node **start_list, RowState *state);
void vertical_place(Node **start_list, Graph *graph, RowState *state, Poller *poller);
void clear_row_table(Graph *graph, RowState *state);
void put_on_path(Node *node, int depth, Graph *graph);
void build_reached(RowState *state);
void release_reached(RowState *state);
