// rows.cpp -- layer assignment: chooses each pass's start nodes and gives every node of the
// piece a row by a depth-first longest-path walk from them.
//
// The walk's rules (dfs_vplace) define the rows and the order of every row list.  Followed
// literally they re-walk a node's subtree each time the node is reached deeper, which costs up
// to nodes x rows on shapes as plain as a chain with a hub above it.  So a pass first walks by
// those rules within a budget, and when the walk outgrows it, the part of the graph that the
// pass reaches is read as a compact graph (reach.h) and placed in time linear in that part
// where that part allows: where it has no cycle, or where every cycle is closed by an edge
// back to a node that dominates the edge's start (which the walk never follows), by the
// linear pass; where other cycles remain and the nodes leading into them (the core) are few
// enough, by the walk on the core alone and the linear pass on the rest.  Otherwise the walk
// goes on by its rules to the end.  See place_reached for why the results are the walk's.
//
// Preconditions: the unplaced list holds the nodes that no earlier pass has taken; nodes of
// earlier pieces are in the row table (until vertical_place clears it) or in no list.
// Postconditions: rows[0 .. max_row] hold the piece, each node in the row list of its row;
// every start node has left the start list; every node of the piece is Placed.

#include "stages.h"

#include "reach.h"

#include <algorithm>
#include <climits>

namespace {
void place_rows(Node **start_list, Graph *graph);
void reorder_rows(Graph *graph);
void release_walk(Graph *graph);
} // namespace

/*
 *----------------------------------------------------------------------
 * set_node_incount --
 *	Sets incount of every node of a node list to the length of its in_edges.
 * Results:
 *	None.
 * Side effects:
 *	Writes incount.
 *----------------------------------------------------------------------
 */
void set_node_incount(Node *first)
{
    for (Node *node = first; node != nullptr; node = node->next) {
        int count = 0;
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            count++;
        }
        node->incount = count;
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
void select_start_nodes(Node *first, Node **start_list)
{
    int least = first->incount;
    for (const Node *node = first; node != nullptr; node = node->next) {
        if (node->incount < least) {
            least = node->incount;
        }
    }
    Node *next;
    for (Node *node = first; node != nullptr; node = next) {
        next = node->next;
        if (node->incount == least) {
            node_remove(node);
            node_insert(start_list, node);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * vertical_place --
 *	Empties the row table, dropping the previous piece's nodes out of every list, and
 *	walks from each start node in turn until the start list is empty: by dfs_vplace with
 *	RowWalk::Reference and RowWalk::OrderOnly (which then rebuilds the row lists by the
 *	linear pass's order rule), otherwise as place_rows decides, with the same result.
 * Results:
 *	None.
 * Side effects:
 *	max_row becomes the deepest row placed.  The row table has node_count slots.
 *----------------------------------------------------------------------
 */
void vertical_place(Node **start_list, Graph *graph)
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
    if (rows.size() < static_cast<std::size_t>(graph->node_count)) {
        rows.resize(static_cast<std::size_t>(graph->node_count), nullptr);
    }
    graph->max_row = 0;
    const RowWalk mode = graph->row_walk.mode;
    if (mode == RowWalk::Reference || mode == RowWalk::OrderOnly) {
        if (mode == RowWalk::OrderOnly) {
            graph->walk_starts.clear();
            for (Node *node = *start_list; node != nullptr; node = node->next) {
                graph->walk_starts.push_back(node);
            }
        }
        while (*start_list != nullptr) {
            dfs_vplace(*start_list, 0, graph);
        }
        if (mode == RowWalk::OrderOnly) {
            reorder_rows(graph);
        }
    } else {
        place_rows(start_list, graph);
    }
    if (graph->nodes == nullptr) {
        // The last pass: its scratch, as large as the piece, can go.
        release_walk(graph);
    }
}

namespace {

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

/*
 *----------------------------------------------------------------------
 * enter_node --
 *	The first steps of a visit of the row walk: refuses a node on the walk path or
 *	already at least depth deep; otherwise puts it on row depth, on the walk path.
 * Results:
 *	True when the node was placed and its out-edges are to be followed.
 * Side effects:
 *	May raise max_row; moves the node to the head of rows[depth].
 *----------------------------------------------------------------------
 */
bool enter_node(Node *node, int depth, Graph *graph)
{
    if (node->state == WalkState::OnPath) {
        return false;
    }
    if (node->state == WalkState::Placed && node->row >= depth) {
        return false;
    }
    put_on_path(node, depth, graph);
    return true;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * dfs_vplace --
 *	Places a node on row depth, unless it is on the walk path or already at least that
 *	deep, and then, in out_edges order, every node it reaches one row deeper, as a
 *	depth-first walk.  A node reached again deeper moves down and its subtree is walked
 *	again.  The walk keeps its path on an explicit stack (the graph's walk_stack), so its
 *	depth is bounded by memory alone; the visiting order is that of the plain recursion.
 * Results:
 *	None.
 * Side effects:
 *	Moves nodes into rows, sets their row and state, may raise max_row.
 *----------------------------------------------------------------------
 */
void dfs_vplace(Node *node, int depth, Graph *graph)
{
    if (!enter_node(node, depth, graph)) {
        return;
    }
    std::vector<Graph::WalkFrame> &stack = graph->walk_stack;
    stack.clear();
    stack.push_back({node, node->out_edges});
    while (!stack.empty()) {
        Graph::WalkFrame &top = stack.back();
        if (top.edge == nullptr) {
            top.node->state = WalkState::Placed;
            stack.pop_back();
            continue;
        }
        Edge *edge = top.edge;
        top.edge = edge->next_out;
        Node *child = edge->to;
        // A node on the path keeps its row, so its depth is its row.
        if (enter_node(child, top.node->row + 1, graph)) {
            stack.push_back({child, child->out_edges});
        }
    }
}

namespace {

/*
 *----------------------------------------------------------------------
 * BudgetedWalk --
 *	The walk of vertical_place by dfs_vplace's rules, from every start node in turn, able to
 *	pause and go on.  It counts its work (placements and edges followed) in two sums: on
 *	nodes placed for the first time in the pass, and on nodes placed again deeper; it pauses
 *	when the second exceeds the first by more than the allowance.  While it may still be
 *	undone it records each node of an earlier piece that it takes over, with its old row.
 *----------------------------------------------------------------------
 */
class BudgetedWalk {
public:
    BudgetedWalk(Node **start_list, Graph *graph) : start_list_(start_list), graph_(graph) {}

    long long allowance = 0;         // re-walking allowed beyond the first placements' work
    bool undoable = true;            // record what undo needs

    bool run();
    void undo();
    long long work() const { return work_[0] + work_[1]; }
    // wait -- lets the walk do as much work again as it has done (at least one step) before
    // it pauses next.
    void wait() { allowance = excess() + std::max(work(), 1LL); }

private:
    Node **start_list_;
    Graph *graph_;
    // Work (placements and edges followed) on nodes placed again in the pass, and on nodes'
    // first placements in it.
    long long work_[2] = {0, 0};
    long long excess() const { return work_[0] - work_[1]; }
};

/*
 *----------------------------------------------------------------------
 * BudgetedWalk::run --
 *	Walks on until the start list and the walk's path are both empty, or until the budget
 *	is spent, which it checks at each placement.  A visit is that of dfs_vplace (enter_node's
 *	tests and placement, then the node's out-edges in order); a node is placed for the first
 *	time in the pass when it is fresh (unplaced, or a route node of an earlier piece) or in
 *	no list (a named node of an earlier piece, whose old row the walk then records).
 * Results:
 *	True when the pass is walked to its end; false when the walk paused.
 * Side effects:
 *	As dfs_vplace, from each start node in turn.
 *----------------------------------------------------------------------
 */
bool BudgetedWalk::run()
{
    std::vector<Graph::WalkFrame> &stack = graph_->walk_frames;
    if (excess() > allowance) {
        return false;
    }
    for (;;) {
        Node *node;
        int depth;
        if (stack.empty()) {
            node = *start_list_;
            if (node == nullptr) {
                return true;
            }
            depth = 0;
        } else {
            Graph::WalkFrame &top = stack.back();
            Edge *edge = top.edge;
            if (edge == nullptr) {
                top.node->state = WalkState::Placed;
                stack.pop_back();
                continue;
            }
            top.edge = edge->next_out;
            ++work_[top.node->first_visit];
            node = edge->to;
            // A node on the path keeps its row, so its depth is its row.
            depth = top.node->row + 1;
            if (node->state == WalkState::OnPath
                || (node->state == WalkState::Placed && node->row >= depth)) {
                continue;
            }
        }
        const bool fresh = node->state == WalkState::Unvisited;
        const bool first = fresh || node->prev_link == nullptr;
        if (first && !fresh && undoable) {
            graph_->walk_saved.push_back({node, node->row});
        }
        put_on_path(node, depth, graph_);
        node->first_visit = first;
        ++work_[first];
        stack.push_back({node, node->out_edges});
        if (excess() > allowance) {
            return false;
        }
    }
}

/*
 *----------------------------------------------------------------------
 * BudgetedWalk::undo --
 *	Takes back everything the walk did: empties the rows it filled, gives every node that it
 *	placed its state from before the pass (fresh nodes Unvisited, earlier pieces' nodes
 *	Placed on their old rows) and no list, and sets max_row to 0.
 * Results:
 *	None.
 * Side effects:
 *	The nodes that the walk placed are in no list; the unplaced list and the start list
 *	stay as the walk left them, without those nodes.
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
    for (const RowSaved &saved : graph_->walk_saved) {
        saved.node->row = saved.row;
        saved.node->state = WalkState::Placed;
    }
    graph_->row_counts.restored += static_cast<long long>(graph_->walk_saved.size());
    graph_->walk_saved.clear();
    graph_->walk_frames.clear();
    graph_->max_row = 0;
}

// What the reach check found in the part of the graph that a pass reaches.
enum class Reached { Acyclic, Cyclic, Oversized };

/*
 *----------------------------------------------------------------------
 * release_reached --
 *	Ends the reach check's use of the nodes it reached: their incounts back, their marks
 *	cleared.
 * Results:
 *	None.
 * Side effects:
 *	Empties Graph::reach and Graph::reach_post.
 *----------------------------------------------------------------------
 */
void release_reached(Graph *graph)
{
    for (const ReachSlot &slot : graph->reach) {
        slot.node->incount = slot.incount;
        slot.node->reach = ReachMark::None;
    }
    graph->reach.clear();
    graph->reach_post.clear();
}

/*
 *----------------------------------------------------------------------
 * ReachCheck --
 *	Collects the nodes that the pass's start nodes reach along every out-edge, earlier
 *	pieces included (their upward chain edges and turned cross-piece edges too), by a
 *	depth-first search that notes whether it meets a cycle among them.  The search goes on
 *	from where it stopped each time it is run, so that, run at every pause of the walk, it
 *	follows each node and edge once in all.  It reads none of the walk's state, rows or
 *	lists, and keeps its own path in Graph::walk_stack, so it may run while a walk is
 *	paused.  Each node it reaches gets a slot in Graph::reach, whose index it keeps in
 *	incount.
 *----------------------------------------------------------------------
 */
class ReachCheck {
public:
    explicit ReachCheck(Graph *graph) : graph_(graph) { graph->walk_stack.clear(); }

    Reached resume(long long limit);

private:
    void open(Node *node);

    Graph *graph_;
    std::size_t next_start_ = 0;     // the start node to search from once the path is empty
    long long steps_ = 0;            // nodes and edges followed so far
    bool cyclic_ = false;            // an edge to a node on the search's path was met
};

// ReachCheck::open -- gives a node its slot and puts it on the search's path.
void ReachCheck::open(Node *node)
{
    std::vector<ReachSlot> &reach = graph_->reach;
    node->reach = ReachMark::Open;
    reach.push_back({node, node->incount});
    node->incount = static_cast<int>(reach.size() - 1);
    graph_->walk_stack.push_back({node, node->out_edges});
}

/*
 *----------------------------------------------------------------------
 * ReachCheck::resume --
 *	Searches on until the reached part is all collected, or the search has followed more
 *	than limit nodes and edges in all.
 * Results:
 *	Acyclic or Cyclic, with every reached node's slot in Graph::reach and the slots in the
 *	order the search closed them in Graph::reach_post; Oversized when the limit stopped it
 *	(it may be resumed).  The marks and slots stay until release_reached.
 * Side effects:
 *	Marks the reached nodes; borrows their incount.
 *----------------------------------------------------------------------
 */
Reached ReachCheck::resume(long long limit)
{
    std::vector<Graph::WalkFrame> &stack = graph_->walk_stack;
    const std::vector<Node *> &starts = graph_->walk_starts;
    for (;;) {
        if (stack.empty()) {
            while (next_start_ < starts.size() && starts[next_start_]->reach != ReachMark::None) {
                next_start_++;
            }
            if (next_start_ == starts.size()) {
                return cyclic_ ? Reached::Cyclic : Reached::Acyclic;
            }
            open(starts[next_start_]);
        }
        if (steps_ >= limit) {
            return Reached::Oversized;
        }
        steps_++;
        Graph::WalkFrame &top = stack.back();
        if (top.edge == nullptr) {
            top.node->reach = ReachMark::Closed;
            graph_->reach_post.push_back(top.node->incount);
            stack.pop_back();
            continue;
        }
        Node *child = top.edge->to;
        top.edge = top.edge->next_out;
        if (child->reach == ReachMark::Open) {
            cyclic_ = true;
        } else if (child->reach == ReachMark::None) {
            open(child);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * build_reached --
 *	The part that the complete check collected as a compact graph (Graph::reached): each
 *	slot's out-edges in out_edges order, the start slots in start-list order, and each
 *	slot's base row, the row the walk must go deeper than to place it: -1 for a node that
 *	was fresh when the pass began (unplaced, or a route node no walk has placed), otherwise
 *	its row in its earlier piece, which walk_saved keeps for those the paused walk took.
 * Results:
 *	None.
 * Side effects:
 *	Fills Graph::reached's graph, its back marks all 0.
 *----------------------------------------------------------------------
 */
void build_reached(Graph *graph)
{
    ReachGraph &part = graph->reached.graph;
    const std::vector<ReachSlot> &reach = graph->reach;
    const std::size_t size = reach.size();
    part.first.resize(size + 1);
    part.base.resize(size);
    part.to.clear();
    for (std::size_t s = 0; s < size; s++) {
        const Node *node = reach[s].node;
        part.first[s] = static_cast<int>(part.to.size());
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            part.to.push_back(e->to->incount);
        }
        // A node in a list was fresh or was taken by the paused walk, which saved those.
        const bool fresh = node->state == WalkState::Unvisited || node->prev_link != nullptr;
        part.base[s] = fresh ? -1 : node->row;
    }
    part.first[size] = static_cast<int>(part.to.size());
    for (const RowSaved &saved : graph->walk_saved) {
        part.base[static_cast<std::size_t>(saved.node->incount)] = saved.row;
    }
    part.back.assign(part.to.size(), 0);
    part.starts.clear();
    for (const Node *start : graph->walk_starts) {
        part.starts.push_back(start->incount);
    }
}

// How a checked pass is placed (choose_path).
enum class ReachPath { Linear, Dominated, Core, Walk };

/*
 *----------------------------------------------------------------------
 * choose_path --
 *	Reads the structure of the part that build_reached made: with no cycle, the linear
 *	pass; otherwise the walk's roots, the edges back to dominating nodes, and, where
 *	cycles remain without them, the core, whose size against core_percent decides between
 *	the core walk and the walk going on.
 * Results:
 *	The path; for all but Walk, scratch.core marks the core (empty but for Core).
 * Side effects:
 *	Fills the back marks and the scratch of Graph::reached.
 *----------------------------------------------------------------------
 */
ReachPath choose_path(Graph *graph, bool cyclic)
{
    ReachGraph &part = graph->reached.graph;
    ReachScratch &scratch = graph->reached.scratch;
    const auto size = static_cast<std::size_t>(part.size());
    if (!cyclic) {
        scratch.core.assign(size, 0);
        return ReachPath::Linear;
    }
    find_walk_roots(part, scratch);
    if (mark_dominated_edges(part, scratch)) {
        scratch.core.assign(size, 0);
        return ReachPath::Dominated;
    }
    const long long core = find_core(part, scratch);
    if (100 * core > graph->row_walk.core_percent * static_cast<long long>(size)) {
        return ReachPath::Walk;
    }
    return ReachPath::Core;
}

/*
 *----------------------------------------------------------------------
 * place_reached --
 *	Places the pass, the walk undone, from the compact graph that choose_path read:
 *	1. The walk on the core (reach_rows.cpp's walk_core), whose edges into the rest record
 *	   the deepest row each offers; none when the core is empty.
 *	2. Rows on the rest as longest paths, the edges back to dominating nodes left out, in
 *	   an order where every node comes after its parents there: a fresh node joins the
 *	   piece when some parent in it (or the start list, for a start node) offers it a row,
 *	   an earlier piece's node only when the deepest row offered exceeds its row.
 *	3. The order rule (order_rows): one depth-first walk over the critical edges through
 *	   joined nodes, from the row-0 start nodes in start-list order, putting each node at
 *	   the head of its row when it first reaches it.
 *	Why this is what the walk of dfs_vplace gives.  The start-list loop is one walk from a
 *	root above the start nodes that no earlier start node reaches through fresh nodes (the
 *	others are placed before their turn), so at every visit of a node u its path runs from
 *	that root to u, and an edge u -> v where v dominates u finds v on the path: the walk
 *	never follows it, and leaving it out changes nothing.  Without those edges, a part with
 *	no cycle is one on which the walk never meets a node on its path; there it places a
 *	node again only when it reaches it deeper, so each node's last placement is on its
 *	longest path, the row of step 2.  A visit at less than a node's final depth puts none
 *	of its descendants on their final rows either, so every last placement happens inside
 *	a parent's last visit, along a critical edge, in that parent's out_edges order; the row
 *	lists, filled at their heads, are fixed by the order of the last placements, which
 *	step 3 repeats.  Where cycles remain, the nodes outside the core reach neither the core
 *	nor a cycle, so the walk through them never meets a node on its path and changes
 *	nothing on the core: step 1 is the walk's own on the core, and step 2 its outcome on
 *	the rest.  Step 3 holds on any graph: a joined node's last placement comes inside the
 *	last visit of a parent that stays one row above it.
 * Results:
 *	None.
 * Side effects:
 *	Places the piece: rows, row lists, states, max_row; the start list empties.
 *----------------------------------------------------------------------
 */
void place_reached(Graph *graph, const std::vector<int> &post)
{
    ReachGraph &part = graph->reached.graph;
    ReachScratch &scratch = graph->reached.scratch;
    walk_core(part, scratch);
    place_tail(part, post, scratch);
    order_rows(part, scratch);
    for (int s : scratch.placed) {
        Node *node = graph->reach[static_cast<std::size_t>(s)].node;
        node->state = WalkState::Placed;
        node_move_to_row(graph, node, scratch.row[static_cast<std::size_t>(s)]);
    }
    graph->max_row = scratch.max_row;
}

/*
 *----------------------------------------------------------------------
 * reorder_rows --
 *	After the reference walk of a pass (RowWalk::OrderOnly), empties rows 0 .. max_row and
 *	fills them again in the order that the order rule of place_reached gives from the rows
 *	the walk left.
 * Results:
 *	None.
 * Side effects:
 *	Rebuilds the row lists; the nodes keep their rows and states.
 *----------------------------------------------------------------------
 */
void reorder_rows(Graph *graph)
{
    ReachCheck check(graph);
    check.resume(LLONG_MAX);
    graph->walk_saved.clear();
    build_reached(graph);
    ReachGraph &part = graph->reached.graph;
    ReachScratch &scratch = graph->reached.scratch;
    const auto size = static_cast<std::size_t>(part.size());
    scratch.row.resize(size);
    scratch.mark.assign(size, 0);
    for (std::size_t s = 0; s < size; s++) {
        const Node *node = graph->reach[s].node;
        scratch.row[s] = node->row;
        // Placed in this pass: in a row list (the unplaced list holds Unvisited nodes only).
        if (node->state != WalkState::Unvisited && node->prev_link != nullptr) {
            scratch.mark[s] = slot_joined;
        }
    }
    for (int r = 0; r <= graph->max_row; r++) {
        while (graph->rows[static_cast<std::size_t>(r)] != nullptr) {
            node_remove(graph->rows[static_cast<std::size_t>(r)]);
        }
    }
    order_rows(part, scratch);
    for (int s : scratch.placed) {
        Node *node = graph->reach[static_cast<std::size_t>(s)].node;
        node_move_to_row(graph, node, node->row);
    }
    release_reached(graph);
}

// release_walk -- frees the row walk's scratch (without allocating).
void release_walk(Graph *graph)
{
    std::vector<Graph::WalkFrame>().swap(graph->walk_stack);
    std::vector<Graph::WalkFrame>().swap(graph->walk_frames);
    std::vector<Node *>().swap(graph->walk_starts);
    std::vector<RowSaved>().swap(graph->walk_saved);
    std::vector<ReachSlot>().swap(graph->reach);
    std::vector<int>().swap(graph->reach_post);
    graph->reached = ReachState{};
}

/*
 *----------------------------------------------------------------------
 * place_rows --
 *	Places one pass after the row table is cleared, as RowWalk says: the budgeted walk, and
 *	at each of its pauses the check of the reached part, whose result decides:
 *	- complete: choose_path reads the part; where it allows, the walk is undone and
 *	  place_reached places the piece; otherwise the walk goes on without a budget to the
 *	  end;
 *	- the check stopped at its limit (4 times the walk's work so far, plus the floor): the
 *	  walk goes on until it has done as much again, and the check then goes on from where
 *	  it stopped.
 *	So a pass costs at most a constant times what the walk alone costs, and where the part
 *	allows it, a constant times that part's nodes and edges (times a log for the
 *	dominators) plus the walk on its core.
 * Results:
 *	None.
 * Side effects:
 *	As vertical_place's walk; counts in Graph::row_counts.
 *----------------------------------------------------------------------
 */
void place_rows(Node **start_list, Graph *graph)
{
    graph->walk_starts.clear();
    for (Node *node = *start_list; node != nullptr; node = node->next) {
        graph->walk_starts.push_back(node);
    }
    graph->walk_saved.clear();
    graph->walk_frames.clear();
    const bool at_once = graph->row_walk.mode == RowWalk::Fast;
    RowWalkCounts &counts = graph->row_counts;
    BudgetedWalk walk(start_list, graph);
    walk.allowance = at_once ? -1 : graph->row_walk.slack;
    ReachCheck check(graph);
    while (!walk.run()) {
        counts.pauses++;
        const long long limit =
            at_once ? LLONG_MAX : 4 * walk.work() + graph->row_walk.reach_floor;
        const Reached found = check.resume(limit);
        if (found == Reached::Oversized) {
            counts.oversized++;
            walk.wait();
            continue;
        }
        build_reached(graph);
        const ReachPath path = choose_path(graph, found == Reached::Cyclic);
        if (path != ReachPath::Walk) {
            walk.undo();
            place_reached(graph, path == ReachPath::Linear ? graph->reach_post
                                                           : graph->reached.scratch.post);
            release_reached(graph);
            (path == ReachPath::Linear      ? counts.linear
             : path == ReachPath::Dominated ? counts.dominated
                                            : counts.core)++;
            return;
        }
        release_reached(graph);
        counts.cyclic++;
        walk.allowance = LLONG_MAX;
        walk.undoable = false;
    }
    // The walk ended first: a check under way is dropped.
    release_reached(graph);
}

} // namespace
