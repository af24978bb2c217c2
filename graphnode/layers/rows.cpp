// layers/rows.cpp -- layer assignment: chooses each pass's start nodes and gives every node of
// the piece a row by a depth-first longest-path walk from them.
//
// The walk's rules (dfs_vplace) define the rows and the order of every row list.  Followed
// literally they re-walk a node's subtree each time the node is reached deeper, which costs up
// to nodes x rows on shapes as plain as a chain with a hub above it.  So a pass first walks by
// those rules within a budget, and when the walk outgrows it, the part of the graph that the
// pass reaches is read as a compact graph (reach.h) and placed in time linear in that part
// where that part allows: where it has no cycle, or where every cycle is closed by an edge
// back to a node that dominates the edge's start (which the walk never follows), by the
// linear pass; where other cycles remain, by the walk on the nodes leading into them (the
// core) alone and the linear pass on the rest.  walk.md says why the results are the walk's.
//
// The walk's state lives in the stage's own RowState (rows.h), which the driver holds for the
// job: every node's in-count, check mark and slot by node index, the walk's and the check's
// paths and lists, and the compact graph with its scratch.
//
// Preconditions: the unplaced list holds the nodes that no earlier pass has taken; nodes of
// earlier pieces are in the row table (until vertical_place clears it) or in no list.
// Postconditions: rows[0 .. max_row] hold the piece, each node in the row list of its row;
// every start node has left the start list; every node of the piece is Placed.

#include "layers/rows.h"

#include <algorithm>
#include <climits>

namespace {

void place_rows(Node **start_list, Graph *graph, RowState *state, Poller *poller);

#ifdef GRAPHNODE_CHECKS
const RowWalkTuning &tuning_of(const RowState *state)
{
    return state->tuning;
}
#else
// The command's budget (a checks build lets the tests set another).
constexpr RowWalkTuning command_tuning;
constexpr const RowWalkTuning &tuning_of(const RowState *)
{
    return command_tuning;
}
#endif

// tally -- counts what the walk did, in the checks build, where the tests read it.
template <typename Count> inline void tally([[maybe_unused]] RowState *state,
                                            [[maybe_unused]] Count count)
{
#ifdef GRAPHNODE_CHECKS
    count(state->counts);
#endif
}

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
 *	max_row becomes the deepest row placed.  The row table has node_count slots.  The
 *	walk's large scratch is released (RowState::release_large).
 *----------------------------------------------------------------------
 */
void vertical_place(Node **start_list, Graph *graph, RowState *state, Poller *poller)
{
    clear_row_table(graph, state);
    place_rows(start_list, graph, state, poller);
    state->release_large();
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
    for (std::size_t r = 0; r < rows.size() && r <= static_cast<std::size_t>(graph->max_row);
         r++) {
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

// RowState::grow -- gives the in-counts an entry for each of count nodes, keeping theirs.
void RowState::grow(std::size_t count)
{
    if (incount.size() < count) {
        incount.resize(count);
    }
}

// RowState::grow_marks -- gives the check's marks and slots an entry for each of count nodes.
void RowState::grow_marks(std::size_t count)
{
    if (mark.size() < count) {
        mark.resize(count, ReachMark::None);
        slot.resize(count, -1);
    }
}

namespace {

// Scratch of more bytes than this is released at the end of a pass's row stage; below it,
// passes keep theirs, so that a job of many small pieces allocates it once.
constexpr std::size_t kept_scratch = std::size_t{1} << 20;

// release_if_large -- frees a vector's memory when it takes more than kept_scratch bytes.
template <typename T> void release_if_large(std::vector<T> &v)
{
    if (v.capacity() * sizeof(T) > kept_scratch) {
        std::vector<T>().swap(v);
    }
}

// release_if_large -- frees a stack's chunks when they take more than kept_scratch bytes.
template <typename T> void release_if_large(ChunkStack<T> &stack)
{
    if (stack.bytes() > kept_scratch) {
        stack.release();
    }
}

} // namespace

// RowState::release_all -- gives back every array the stage keeps.
void RowState::release_all()
{
    std::vector<int>().swap(incount);
    std::vector<ReachMark>().swap(mark);
    std::vector<int>().swap(slot);
    std::vector<Node *>().swap(starts);
    path.release();
    std::vector<RowSaved>().swap(saved);
    search.release();
    std::vector<Node *>().swap(reached);
    std::vector<int>().swap(closed);
    part = ReachGraph();
    scratch = ReachScratch();
}

/*
 *----------------------------------------------------------------------
 * RowState::release_large --
 *	Releases what the pass's walk and check kept in proportion to their work, where it is
 *	large: the paths, the saved rows, the reached and closed lists, the compact graph and
 *	its scratch; and the marks and slots, which every node has, where the check reached an
 *	eighth of the job or more, so that sizing them again costs at most a constant times
 *	that check's work.
 * Results:
 *	None.
 * Side effects:
 *	The next pass that needs them allocates them again.  The marks must all be None.
 *----------------------------------------------------------------------
 */
void RowState::release_large()
{
    if (8 * reached.capacity() >= mark.size()) {
        release_if_large(mark);
        release_if_large(slot);
    }
    release_if_large(starts);
    release_if_large(path);
    release_if_large(saved);
    release_if_large(search);
    release_if_large(reached);
    release_if_large(closed);
    if (part.to.capacity() * sizeof(int) > kept_scratch
        || part.base.capacity() * sizeof(int) > kept_scratch) {
        part = ReachGraph();
        scratch = ReachScratch();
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
 *	more than the allowance.  It records each node of an earlier piece that it takes
 *	over, with its old row, so that it can be undone.
 *----------------------------------------------------------------------
 */
class BudgetedWalk {
public:
    BudgetedWalk(Node **start_list, Graph *graph, RowState *state, Poller *poller)
        : start_list_(start_list), graph_(graph), state_(state), poller_(poller)
    {
    }

    long long allowance = 0;         // re-walking allowed beyond the first placements' work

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
    Poller *poller_;
    // Work (placements and edges followed) on nodes placed again in the pass, and on nodes'
    // first placements in it.
    long long work_[2] = {0, 0};
    long long excess() const { return work_[0] - work_[1]; }
    // The node of the path's top step (null while the path is empty), the next of its
    // out-edges to follow, and whether its visit is its first placement in the pass.
    Node *top_ = nullptr;
    Edge *next_ = nullptr;
    bool top_first_ = false;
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
    ChunkStack<PathStep> &path = state_->path;
    if (excess() > allowance) {
        return false;
    }
    for (;;) {
        poll_layout(poller_);
        Node *node;
        int depth;
        Edge *arrival = nullptr;
        if (top_ == nullptr) {
            node = *start_list_;
            if (node == nullptr) {
                return true;
            }
            depth = 0;
        } else {
            Edge *edge = next_;
            if (edge == nullptr) {
                top_->state = WalkState::Placed;
                Edge *up = path.back().edge();
                path.pop_back();
                if (up == nullptr) {
                    top_ = nullptr;          // a start node's walk is done
                } else {
                    // Back to where the edge left, an out-edge of the step below.
                    top_ = up->from;
                    next_ = up->next_out;
                    top_first_ = path.back().first();
                }
                continue;
            }
            next_ = edge->next_out;
            ++work_[top_first_];
            node = edge->to;
            // A node on the path keeps its row, so its depth is its row.
            depth = top_->row + 1;
            const WalkState seen = node->state;
            if (seen == WalkState::OnPath
                || (seen == WalkState::Placed && node->row >= depth)) {
                continue;
            }
            arrival = edge;
        }
        const bool fresh = node->state == WalkState::Unvisited;
        const bool first = fresh || node->prev_link == nullptr;
        if (first && !fresh) {
            state_->saved.push_back({node, node->row});
        }
        put_on_path(node, depth, graph_);
        ++work_[first];
        path.push_back(PathStep(arrival, first));
        top_ = node;
        next_ = node->out_edges;
        top_first_ = first;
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
    const auto restored = static_cast<long long>(state_->saved.size());
    tally(state_, [restored](RowWalkCounts &c) { c.restored += restored; });
    state_->saved.clear();
    state_->path.clear();
    top_ = nullptr;
    graph_->max_row = 0;
}

} // namespace

// release_reached -- clears the marks of the nodes the check reached and empties its lists.
void release_reached(RowState *state)
{
    for (const Node *node : state->reached) {
        state->mark_of(node) = ReachMark::None;
    }
    state->reached.clear();
    state->closed.clear();
    state->search.clear();
}

// ReachCheck::open -- gives a node the next slot, marks it and puts it on the search's path.
void ReachCheck::open(Node *node)
{
    state_->mark_of(node) = ReachMark::Open;
    state_->slot_of(node) = static_cast<int>(state_->reached.size());
    state_->reached.push_back(node);
    state_->search.push_back({node, node->out_edges});
}

/*
 *----------------------------------------------------------------------
 * ReachCheck::resume --
 *	Searches on until the reached part is all collected, or the search has followed more
 *	than limit nodes and edges in all.
 * Results:
 *	Acyclic or Cyclic, with every reached node in RowState::reached (by slot) and the slots
 *	in the order the search closed them in RowState::closed; Oversized when the limit
 *	stopped it (it may be resumed).  The marks and slots stay until release_reached.
 * Side effects:
 *	Marks the reached nodes and gives them their slots.
 *----------------------------------------------------------------------
 */
Reached ReachCheck::resume(long long limit, Poller *poller)
{
    ChunkStack<SearchStep> &stack = state_->search;
    const std::vector<Node *> &starts = state_->starts;
    state_->grow_marks(static_cast<std::size_t>(node_count_));
    for (;;) {
        poll_layout(poller);
        if (stack.empty()) {
            while (next_start_ < starts.size()
                   && state_->mark_of(starts[next_start_]) != ReachMark::None) {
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
        SearchStep &top = stack.back();
        Edge *edge = top.edge;
        if (edge == nullptr) {
            state_->mark_of(top.node) = ReachMark::Closed;
            state_->closed.push_back(state_->slot_of(top.node));
            stack.pop_back();
            continue;
        }
        Node *child = edge->to;
        top.edge = edge->next_out;
        const ReachMark mark = state_->mark_of(child);
        if (mark == ReachMark::Open) {
            cyclic_ = true;
        } else if (mark == ReachMark::None) {
            open(child);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * build_reached --
 *	The part that the complete check collected as a compact graph (RowState::part): each
 *	slot's out-edges in out_edges order, the start slots in start-list order, and each
 *	slot's base row, the row the walk must go deeper than to place it: -1 for a node that
 *	was fresh when the pass began (unplaced, or a route node no walk has placed), otherwise
 *	its row in its earlier piece, which RowState::saved keeps for those the paused walk
 *	took.
 * Results:
 *	None.
 * Side effects:
 *	Fills RowState::part, its back marks all 0.
 *----------------------------------------------------------------------
 */
void build_reached(RowState *state)
{
    ReachGraph &part = state->part;
    const std::vector<Node *> &reached = state->reached;
    const std::size_t size = reached.size();
    part.first.resize(size + 1);
    part.base.resize(size);
    part.to.clear();
    for (std::size_t s = 0; s < size; s++) {
        const Node *node = reached[s];
        part.first[s] = static_cast<int>(part.to.size());
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            part.to.push_back(state->slot_of(e->to));
        }
        // A node in a list was fresh or was taken by the paused walk, which saved those.
        const bool fresh = node->state == WalkState::Unvisited || node->prev_link != nullptr;
        part.base[s] = fresh ? -1 : node->row;
    }
    part.first[size] = static_cast<int>(part.to.size());
    for (const RowSaved &saved : state->saved) {
        part.base[static_cast<std::size_t>(state->slot_of(saved.node))] = saved.row;
    }
    part.back.assign(part.to.size(), 0);
    part.starts.clear();
    for (const Node *start : state->starts) {
        part.starts.push_back(state->slot_of(start));
    }
}

namespace {

// How a checked pass is placed (choose_path).
enum class ReachPath { Linear, Dominated, Core };

/*
 *----------------------------------------------------------------------
 * choose_path --
 *	Reads the structure of the part that build_reached made: with no cycle, the linear
 *	pass; otherwise the walk's roots, the edges back to dominating nodes, and, where
 *	cycles remain without them, the core for the core walk.  The core walk is taken
 *	however large the core is: on the compact graph it is faster than the row walk going
 *	on over the records.
 * Results:
 *	The path; scratch.core marks the core (empty but for Core).
 * Side effects:
 *	Fills the back marks of RowState::part and RowState::scratch.
 *----------------------------------------------------------------------
 */
ReachPath choose_path(RowState *state, bool cyclic)
{
    ReachGraph &part = state->part;
    ReachScratch &scratch = state->scratch;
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
    find_core(part, scratch);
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
 *	walk.md says why this is what the walk of dfs_vplace gives.
 * Results:
 *	None.
 * Side effects:
 *	Places the piece: rows, row lists, states, max_row; the start list empties.
 *----------------------------------------------------------------------
 */
void place_reached(Graph *graph, RowState *state, const std::vector<int> &post, Poller *poller)
{
    ReachGraph &part = state->part;
    ReachScratch &scratch = state->scratch;
    walk_core(part, scratch, poller);
    place_tail(part, post, scratch);
    order_rows(part, scratch);
    for (int s : scratch.placed) {
        Node *node = state->reached[static_cast<std::size_t>(s)];
        node->state = WalkState::Placed;
        node_move_to_row(graph, node, scratch.row[static_cast<std::size_t>(s)]);
    }
    graph->max_row = scratch.max_row;
}

/*
 *----------------------------------------------------------------------
 * place_rows --
 *	Places one pass after the row table is cleared: the budgeted walk, and at each of its
 *	pauses the check of the reached part, whose result decides:
 *	- complete: choose_path reads the part, the walk is undone and place_reached places
 *	  the piece;
 *	- the check stopped at its limit (4 times the walk's work so far, plus the floor): the
 *	  walk goes on until it has done as much again, and the check then goes on from where
 *	  it stopped.
 *	So a pass costs at most a constant times what the walk alone costs, and where the part
 *	allows it, a constant times that part's nodes and edges (times a log for the
 *	dominators) plus the walk on its core.
 * Results:
 *	None.
 * Side effects:
 *	As vertical_place's walk; in the checks build, counts in RowState::counts.
 *----------------------------------------------------------------------
 */
void place_rows(Node **start_list, Graph *graph, RowState *state, Poller *poller)
{
    state->starts.clear();
    for (Node *node = *start_list; node != nullptr; node = node->next) {
        state->starts.push_back(node);
    }
    state->saved.clear();
    state->path.clear();
    const RowWalkTuning &tuning = tuning_of(state);
    BudgetedWalk walk(start_list, graph, state, poller);
    walk.allowance = tuning.slack;
    ReachCheck check(state, graph->node_count);
    while (!walk.dfs_vplace()) {
        tally(state, [](RowWalkCounts &c) { c.pauses++; });
        // The floor may be set high enough that the check never gives up: no overflow.
        const long long limit = tuning.reach_floor > LLONG_MAX / 2
                                    ? LLONG_MAX
                                    : 4 * walk.work() + tuning.reach_floor;
        const Reached found = check.resume(limit, poller);
        if (found == Reached::Oversized) {
            tally(state, [](RowWalkCounts &c) { c.oversized++; });
            walk.wait();
            continue;
        }
        // The base rows come from the walk's saved rows, which the undo gives back.
        build_reached(state);
        const ReachPath path = choose_path(state, found == Reached::Cyclic);
        walk.undo();
        place_reached(graph, state,
                      path == ReachPath::Linear ? state->closed : state->scratch.post, poller);
        release_reached(state);
        tally(state, [path](RowWalkCounts &c) {
            (path == ReachPath::Linear      ? c.linear
             : path == ReachPath::Dominated ? c.dominated
                                            : c.core)++;
        });
        return;
    }
    // The walk ended first: a check under way is dropped.
    release_reached(state);
}

} // namespace
