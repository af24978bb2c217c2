// rows.cpp -- layer assignment: chooses each pass's start nodes and gives every node of the
// piece a row by a depth-first longest-path walk from them.
//
// The walk's rules (dfs_vplace) define the rows and the order of every row list.  Followed
// literally they re-walk a node's subtree each time the node is reached deeper, which costs up
// to nodes x rows on shapes as plain as a chain with a hub above it.  So a pass first walks by
// those rules within a budget, and when the walk outgrows it and the part of the graph that the
// pass reaches has no cycle, the linear pass below gives the same result in time linear in
// that part (see place_linear for why it is the same).  Where that part has a cycle, the walk
// goes on by its rules to the end.
//
// The walk's state lives in the stage's own RowState (rows.h), which the driver holds for the
// job: every node's in-count and walk marks by node index, and the walk's and the check's
// paths and lists.
//
// Preconditions: the unplaced list holds the nodes that no earlier pass has taken; nodes of
// earlier pieces are in the row table (until vertical_place clears it) or in no list.
// Postconditions: rows[0 .. max_row] hold the piece, each node in the row list of its row;
// every start node has left the start list; every node of the piece is Placed.

#include "rows.h"

#include <algorithm>
#include <climits>

namespace {
void place_rows(Node **start_list, Graph *graph, RowState *state);
} // namespace

/*
 *----------------------------------------------------------------------
 * set_node_incount --
 *	Sets the in-count of every node of a node list to the length of its in_edges.
 * Results:
 *	None.
 * Side effects:
 *	Gives the state an entry for every node of the job.
 *----------------------------------------------------------------------
 */
void set_node_incount(Node *first, Graph *graph, RowState *state)
{
    state->grow(static_cast<std::size_t>(graph->node_count));
    for (Node *node = first; node != nullptr; node = node->next) {
        int count = 0;
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            count++;
        }
        state->incount_of(node) = count;
    }
}

/*
 *----------------------------------------------------------------------
 * select_start_nodes --
 *	Moves every node of the unplaced list whose incount is the least there into the start
 *	list.  first must not be null.
 * Results:
 *	None.
 * Side effects:
 *	The start list runs oldest first, since the unplaced list runs newest first and each
 *	node goes to the start list's head.
 *----------------------------------------------------------------------
 */
void select_start_nodes(Node *first, Node **start_list, RowState *state)
{
    int least = state->incount_of(first);
    for (const Node *node = first; node != nullptr; node = node->next) {
        least = std::min(least, state->incount_of(node));
    }
    Node *next;
    for (Node *node = first; node != nullptr; node = next) {
        next = node->next;
        if (state->incount_of(node) == least) {
            node_remove(node);
            node_insert(start_list, node);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * vertical_place --
 *	Empties the row table, dropping the previous piece's nodes out of every list, and
 *	walks from each start node in turn until the start list is empty (place_rows).
 * Results:
 *	None.
 * Side effects:
 *	max_row becomes the deepest row placed.  The row table has node_count slots.
 *----------------------------------------------------------------------
 */
void vertical_place(Node **start_list, Graph *graph, RowState *state)
{
    clear_row_table(graph, state);
    place_rows(start_list, graph, state);
}

/*
 *----------------------------------------------------------------------
 * clear_row_table --
 *	Empties every slot of the row table that the previous piece used, grows the table and
 *	the state's node entries to node_count, and sets max_row to 0.
 * Results:
 *	None.
 * Side effects:
 *	The previous piece's nodes are in no list; they keep their rows, columns and states.
 *----------------------------------------------------------------------
 */
void clear_row_table(Graph *graph, RowState *state)
{
    // Only rows 0 .. max_row of the previous piece can hold nodes: route nodes go between
    // those rows and every stage moves nodes only within them.
    std::vector<Node *> &rows = graph->rows;
    for (std::size_t r = 0; r < rows.size() && r <= static_cast<std::size_t>(graph->max_row); r++) {
        Node *next;
        for (Node *node = rows[r]; node != nullptr; node = next) {
            next = node->next;
            node->next = nullptr;
            node->prev_link = nullptr;
        }
        rows[r] = nullptr;
    }
    const auto count = static_cast<std::size_t>(graph->node_count);
    if (rows.size() < count) {
        rows.resize(count, nullptr);
    }
    state->grow(count);
    graph->max_row = 0;
}

// RowState::grow -- gives the per-node arrays an entry for each of count nodes, keeping theirs.
void RowState::grow(std::size_t count)
{
    if (incount.size() < count) {
        incount.resize(count);
        mark.resize(count, ReachMark::None);
        best.resize(count, -1);
    }
}

// put_on_path -- puts a node on row depth, on the walk path; raises max_row to depth.
void put_on_path(Node *node, int depth, Graph *graph)
{
    if (graph->max_row < depth) {
        graph->max_row = depth;
    }
    node->row = depth;
    node->state = WalkState::OnPath;
    node_remove(node);
    node_insert(&graph->rows[static_cast<std::size_t>(depth)], node);
}

namespace {

/*
 *----------------------------------------------------------------------
 * BudgetedWalk --
 *	The row walk of a pass, by dfs_vplace's rules (a depth-first longest-path walk from
 *	every start node in turn that places a node again, and walks its subtree again,
 *	whenever it reaches it deeper), able to pause and go on.  It counts its work
 *	(placements and edges followed) in two sums: on nodes placed for the first time in the
 *	pass, and on nodes placed again deeper; it pauses when the second exceeds the first by
 *	more than the allowance.  While it may still be undone it records each node of an
 *	earlier piece that it takes over, with its old row.
 *----------------------------------------------------------------------
 */
class BudgetedWalk {
public:
    BudgetedWalk(Node **start_list, Graph *graph, RowState *state)
        : start_list_(start_list), graph_(graph), state_(state)
    {
    }

    long long allowance = 0;         // re-walking allowed beyond the first placements' work
    bool undoable = true;            // record what undo needs

    bool dfs_vplace();
    void undo();
    long long work() const { return work_[0] + work_[1]; }
    // wait -- lets the walk do as much work again as it has done (at least one step) before
    // it pauses next.
    void wait() { allowance = excess() + std::max(work(), 1LL); }

private:
    Node **start_list_;
    Graph *graph_;
    RowState *state_;
    // Work (placements and edges followed) on nodes placed again in the pass, and on nodes'
    // first placements in it.
    long long work_[2] = {0, 0};
    long long excess() const { return work_[0] - work_[1]; }
};

/*
 *----------------------------------------------------------------------
 * BudgetedWalk::dfs_vplace --
 *	Walks on until the start list and the walk's path are both empty, or until the budget
 *	is spent, which it checks at each placement.  A visit refuses a node on the walk path
 *	or already at least as deep; otherwise it puts the node on its row, on the path, and
 *	follows its out-edges in order.  A node is placed for the first time in the pass when
 *	it is fresh (unplaced, or a route node of an earlier piece) or in no list (a named
 *	node of an earlier piece, whose old row the walk then records).
 * Results:
 *	True when the pass is walked to its end; false when the walk paused.
 * Side effects:
 *	Moves nodes into rows, sets their rows and states, may raise max_row.
 *----------------------------------------------------------------------
 */
bool BudgetedWalk::dfs_vplace()
{
    std::vector<WalkFrame> &path = state_->path;
    if (excess() > allowance) {
        return false;
    }
    for (;;) {
        Node *node;
        int depth;
        if (path.empty()) {
            node = *start_list_;
            if (node == nullptr) {
                return true;
            }
            depth = 0;
        } else {
            WalkFrame &top = path.back();
            Edge *edge = top.edge;
            if (edge == nullptr) {
                top.node->state = WalkState::Placed;
                path.pop_back();
                continue;
            }
            top.edge = edge->next_out;
            ++work_[top.first];
            node = edge->to;
            // A node on the path keeps its row, so its depth is its row.
            depth = top.node->row + 1;
            const WalkState seen = node->state;
            if (seen == WalkState::OnPath || (seen == WalkState::Placed && node->row >= depth)) {
                continue;
            }
        }
        const bool fresh = node->state == WalkState::Unvisited;
        const bool first = fresh || node->prev_link == nullptr;
        if (first && !fresh && undoable) {
            state_->saved.push_back({node, node->row});
        }
        put_on_path(node, depth, graph_);
        ++work_[first];
        path.push_back({node, node->out_edges, first});
        if (excess() > allowance) {
            return false;
        }
    }
}

/*
 *----------------------------------------------------------------------
 * BudgetedWalk::undo --
 *	Takes back what the walk did to the nodes it placed: empties the rows it filled, makes
 *	every node in them Unvisited and in no list, gives every earlier piece's node that it
 *	took over its old row and Placed back, and sets max_row to 0.
 * Results:
 *	None.
 * Side effects:
 *	The start list and the unplaced list are not restored: they stay as the walk left
 *	them, without the nodes it placed (the linear pass works from the state's copy of the
 *	start list and takes each node it places out of whatever list holds it).
 *----------------------------------------------------------------------
 */
void BudgetedWalk::undo()
{
    std::vector<Node *> &rows = graph_->rows;
    for (int r = 0; r <= graph_->max_row; r++) {
        Node *next;
        for (Node *node = rows[static_cast<std::size_t>(r)]; node != nullptr; node = next) {
            next = node->next;
            node->next = nullptr;
            node->prev_link = nullptr;
            node->state = WalkState::Unvisited;
        }
        rows[static_cast<std::size_t>(r)] = nullptr;
    }
    for (const RowSaved &saved : state_->saved) {
        saved.node->row = saved.row;
        saved.node->state = WalkState::Placed;
    }
    state_->counts.restored += static_cast<long long>(state_->saved.size());
    state_->saved.clear();
    state_->path.clear();
    graph_->max_row = 0;
}

// What the linear pass's check found in the part of the graph that a pass reaches.
enum class Reached { Acyclic, Cyclic, Oversized };

// release_reached -- clears the marks of the nodes the check reached and empties its lists.
void release_reached(RowState *state)
{
    for (const Node *node : state->reached) {
        state->mark_of(node) = ReachMark::None;
        state->best_of(node) = -1;
    }
    state->reached.clear();
    state->closed.clear();
    state->search.clear();
}

/*
 *----------------------------------------------------------------------
 * ReachCheck --
 *	Collects the nodes that the pass's start nodes reach along every out-edge, earlier
 *	pieces included (their upward chain edges and turned cross-piece edges too), by a
 *	depth-first search that meets any cycle among them.  The search goes on from where it
 *	stopped each time it is run, so that, run at every pause of the walk, it follows each
 *	node and edge once in all.  It reads none of the walk's marks, rows or lists, and
 *	keeps its own path (RowState::search), so it may run while a walk is paused.
 *----------------------------------------------------------------------
 */
class ReachCheck {
public:
    explicit ReachCheck(RowState *state) : state_(state) { state->search.clear(); }

    Reached resume(long long limit);

private:
    void open(Node *node);

    RowState *state_;
    std::size_t next_start_ = 0;     // the start node to search from once the path is empty
    long long steps_ = 0;            // nodes and edges followed so far
};

// ReachCheck::open -- marks a node reached and puts it on the search's path.
void ReachCheck::open(Node *node)
{
    state_->mark_of(node) = ReachMark::Open;
    state_->reached.push_back(node);
    state_->search.push_back({node, node->out_edges, false});
}

/*
 *----------------------------------------------------------------------
 * ReachCheck::resume --
 *	Searches on until the reached part is all collected, a cycle shows, or the search has
 *	followed more than limit nodes and edges in all.
 * Results:
 *	Acyclic, with every reached node in RowState::reached and, in the order the search
 *	closed them, in RowState::closed; Cyclic; Oversized when the limit stopped it (it may
 *	be resumed).  The marks stay until release_reached.
 * Side effects:
 *	Marks the reached nodes.
 *----------------------------------------------------------------------
 */
Reached ReachCheck::resume(long long limit)
{
    std::vector<WalkFrame> &stack = state_->search;
    const std::vector<Node *> &starts = state_->starts;
    for (;;) {
        if (stack.empty()) {
            while (next_start_ < starts.size()
                   && state_->mark_of(starts[next_start_]) != ReachMark::None) {
                next_start_++;
            }
            if (next_start_ == starts.size()) {
                return Reached::Acyclic;
            }
            open(starts[next_start_]);
        }
        if (steps_ >= limit) {
            return Reached::Oversized;
        }
        steps_++;
        WalkFrame &top = stack.back();
        if (top.edge == nullptr) {
            state_->mark_of(top.node) = ReachMark::Closed;
            state_->closed.push_back(top.node);
            stack.pop_back();
            continue;
        }
        Node *child = top.edge->to;
        top.edge = top.edge->next_out;
        const ReachMark mark = state_->mark_of(child);
        if (mark == ReachMark::Open) {
            return Reached::Cyclic;
        }
        if (mark == ReachMark::None) {
            open(child);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * place_linear --
 *	The linear pass, on the acyclic part that ReachCheck collected, the walk undone:
 *	1. Rows as longest paths, in an order where every node comes after its parents: a start
 *	   node belongs to the piece with row 0 or deeper; a fresh node (unplaced, or a route
 *	   node of an earlier piece) when some parent in the piece offers it a row; a named
 *	   node of an earlier piece only when the deepest row offered exceeds the row it has.
 *	   A node of the piece offers each of its children its row + 1.
 *	2. One depth-first walk over the critical edges only (those whose end lies one row
 *	   below their start), in out_edges order, from the start nodes of row 0 in start-list
 *	   order, that puts each node at the head of its row when it first reaches it.
 *	Why this is what the walk of dfs_vplace gives: on an acyclic part that walk never finds
 *	a node on its path, so it places a node again only when it reaches it deeper, and a
 *	node's last placement is on its longest path, the row of step 1.  A visit at less than
 *	a node's final depth puts none of its descendants on their final rows either (they lie
 *	deeper still), so every last placement happens inside a parent's last visit, along a
 *	critical edge, in that parent's out_edges order; the row lists, filled at their heads,
 *	are fixed by the order of the last placements, which step 2 repeats.  A start node of
 *	row 0 has no parent in the piece, so the walk reaches it only from the start list; one
 *	of a deeper row is placed last inside a parent's visit, so it is no root here.
 * Results:
 *	None.
 * Side effects:
 *	Places the piece: rows, row lists, states, max_row; the start list empties.
 *----------------------------------------------------------------------
 */
void place_linear(Graph *graph, RowState *state)
{
    for (Node *start : state->starts) {
        state->best_of(start) = 0;
    }
    int max_row = 0;
    const std::vector<Node *> &closed = state->closed;
    for (std::size_t i = closed.size(); i-- > 0;) {
        Node *node = closed[i];
        const int best = state->best_of(node);
        const bool joins = node->state == WalkState::Unvisited ? best >= 0 : best > node->row;
        if (!joins) {
            continue;
        }
        node->row = best;
        state->mark_of(node) = ReachMark::Joins;
        max_row = std::max(max_row, node->row);
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            int &child = state->best_of(e->to);
            child = std::max(child, node->row + 1);
        }
    }
    graph->max_row = max_row;

    std::vector<WalkFrame> &stack = state->search;
    auto put = [&](Node *node) {
        state->mark_of(node) = ReachMark::Placed;
        node->state = WalkState::Placed;
        node_remove(node);
        node_insert(&graph->rows[static_cast<std::size_t>(node->row)], node);
        stack.push_back({node, node->out_edges, false});
    };
    stack.clear();
    for (Node *start : state->starts) {
        if (state->mark_of(start) != ReachMark::Joins || start->row != 0) {
            continue;
        }
        put(start);
        while (!stack.empty()) {
            WalkFrame &top = stack.back();
            if (top.edge == nullptr) {
                stack.pop_back();
                continue;
            }
            Node *child = top.edge->to;
            top.edge = top.edge->next_out;
            if (state->mark_of(child) == ReachMark::Joins
                && child->row == top.node->row + 1) {
                put(child);              // top is not used after this
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 * place_rows --
 *	Places one pass after the row table is cleared: the budgeted walk, and at each of its
 *	pauses the check of the reached part, whose result decides:
 *	- acyclic: the walk is undone and the linear pass places the piece;
 *	- a cycle: the walk goes on without a budget to the end;
 *	- the check stopped at its limit (4 times the walk's work so far, plus the floor): the
 *	  walk goes on until it has done as much again, and the check then goes on from where
 *	  it stopped.
 *	So a pass costs at most a constant times what the walk alone costs, and on an acyclic
 *	reached part a constant times that part's nodes and edges.
 * Results:
 *	None.
 * Side effects:
 *	As vertical_place's walk; counts in RowState::counts.
 *----------------------------------------------------------------------
 */
void place_rows(Node **start_list, Graph *graph, RowState *state)
{
    state->starts.clear();
    for (Node *node = *start_list; node != nullptr; node = node->next) {
        state->starts.push_back(node);
    }
    state->saved.clear();
    state->path.clear();
    BudgetedWalk walk(start_list, graph, state);
    walk.allowance = state->tuning.slack;
    ReachCheck check(state);
    while (!walk.dfs_vplace()) {
        state->counts.pauses++;
        // The floor may be set high enough that the check never gives up: no overflow.
        const long long limit = state->tuning.reach_floor > LLONG_MAX / 2
                                    ? LLONG_MAX
                                    : 4 * walk.work() + state->tuning.reach_floor;
        switch (check.resume(limit)) {
        case Reached::Acyclic:
            walk.undo();
            place_linear(graph, state);
            release_reached(state);
            state->counts.linear++;
            return;
        case Reached::Cyclic:
            release_reached(state);
            state->counts.cyclic++;
            walk.allowance = LLONG_MAX;
            walk.undoable = false;
            break;
        case Reached::Oversized:
            state->counts.oversized++;
            walk.wait();
            break;
        }
    }
    // The walk ended first: a check under way is dropped.
    release_reached(state);
}

} // namespace
