// layers/reach_rows.cpp -- the rows and row orders that the row walk (dfs_vplace's rules) gives
// the part of the graph that a pass reaches, computed on its compact graph (reach.h): the roots
// the walk can start from, the walk itself on the core, the deepest row offered on the rest,
// and the order in which the rows' lists receive their nodes.
//
// A slot joins the pass when the walk places it: its row is then the pass's, and it goes to
// the head of that row's list.  Slots that do not join keep their base row and no list.

#include "layers/reach.h"

#include <algorithm>
#include <cstddef>

namespace {

using Index = std::size_t;

constexpr std::uint8_t on_path = slot_on_path;
constexpr std::uint8_t joined = slot_joined;
constexpr std::uint8_t inserted = slot_inserted;

} // namespace

/*
 *----------------------------------------------------------------------
 * find_walk_roots --
 *	The start slots from which the walk can begin a visit of its own: those that no
 *	earlier start slot reaches through slots no pass has placed.  A start slot that one
 *	does is placed by that earlier start's walk before its own turn comes, since the walk
 *	enters every such slot it meets, so the start list never hands it to the walk.
 * Results:
 *	None.
 * Side effects:
 *	Fills scratch.roots, in start order; uses mark and stack.
 *----------------------------------------------------------------------
 */
void find_walk_roots(const ReachGraph &graph, ReachScratch &scratch)
{
    ReachScratch &s = scratch;
    s.roots.clear();
    s.mark.assign(static_cast<Index>(graph.size()), 0);
    std::vector<int> &stack = s.stack;
    for (int start : graph.starts) {
        if (s.mark[static_cast<Index>(start)] != 0) {
            continue;
        }
        s.roots.push_back(start);
        s.mark[static_cast<Index>(start)] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int e = graph.begin(v); e < graph.end(v); e++) {
                const int w = graph.to[static_cast<Index>(e)];
                if (s.mark[static_cast<Index>(w)] == 0) {
                    s.mark[static_cast<Index>(w)] = 1;
                    if (graph.base[static_cast<Index>(w)] < 0) {
                        stack.push_back(w);
                    }
                }
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 * walk_core --
 *	The row walk on the core (scratch.core, one entry per slot) alone, from every start slot in
 *	turn, by dfs_vplace's rules: a visit at a depth places a slot that is neither on the path nor
 *	already that deep (a slot no pass placed has base -1), and then visits, in entry order, each
 *	slot it has an edge to one row deeper.  An edge into the rest only records the deepest row it
 *	offers there: the rest reaches neither the core nor a cycle, so the walk through it changes
 *	nothing on the core.
 * Results:
 *	None.
 * Side effects:
 *	Sets row, best (-1 where nothing was offered, 0 for start slots outside the core),
 *	mark (joined for the core's placed slots) and max_row; uses stack.
 *----------------------------------------------------------------------
 */
void walk_core(const ReachGraph &graph, ReachScratch &scratch, Poller *poller)
{
    ReachScratch &s = scratch;
    const Index size = static_cast<Index>(graph.size());
    s.row = graph.base;
    s.best.assign(size, -1);
    s.mark.assign(size, 0);
    s.max_row = 0;
    std::vector<int> &stack = s.stack;       // pairs: slot, next entry
    stack.clear();
    // visit -- the first steps of a visit of slot v at depth; true when v was placed.
    auto visit = [&](int v, int depth) {
        const Index i = static_cast<Index>(v);
        if (s.core[i] == 0) {
            s.best[i] = std::max(s.best[i], depth);
            return;
        }
        if ((s.mark[i] & on_path) != 0 || s.row[i] >= depth) {
            return;
        }
        s.row[i] = depth;
        s.mark[i] = on_path | joined;
        s.max_row = std::max(s.max_row, depth);
        stack.push_back(v);
        stack.push_back(graph.begin(v));
    };
    for (int start : graph.starts) {
        visit(start, 0);
        while (!stack.empty()) {
            poll_layout(poller);
            const int v = stack[stack.size() - 2];
            const int e = stack.back();
            if (e == graph.end(v)) {
                s.mark[static_cast<Index>(v)] = joined;
                stack.resize(stack.size() - 2);
                continue;
            }
            stack.back() = e + 1;
            if (graph.back[static_cast<Index>(e)] == 0) {   // else it ends on the path
                visit(graph.to[static_cast<Index>(e)], s.row[static_cast<Index>(v)] + 1);
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 * place_tail --
 *	Rows outside the core as longest paths: in the reverse of post (an order of the slots
 *	in which, outside the core, every slot comes after the starts of its unmarked edges), a
 *	slot joins when the deepest row offered exceeds its base row, takes that row, and
 *	offers each slot it has an unmarked edge to its row + 1.  walk_core must have run
 *	(with an empty core when the part has none).
 * Results:
 *	None.
 * Side effects:
 *	Sets row and mark for the joined slots outside the core; raises max_row; updates best.
 *----------------------------------------------------------------------
 */
void place_tail(const ReachGraph &graph, const std::vector<int> &post, ReachScratch &scratch)
{
    ReachScratch &s = scratch;
    for (Index k = post.size(); k-- > 0;) {
        const int v = post[k];
        const Index i = static_cast<Index>(v);
        if (s.core[i] != 0 || s.best[i] <= graph.base[i]) {
            continue;
        }
        const int row = s.best[i];
        s.row[i] = row;
        s.mark[i] = joined;
        s.max_row = std::max(s.max_row, row);
        for (int e = graph.begin(v); e < graph.end(v); e++) {
            if (graph.back[static_cast<Index>(e)] == 0) {
                int &best = s.best[static_cast<Index>(graph.to[static_cast<Index>(e)])];
                best = std::max(best, row + 1);
            }
        }
    }
}

/*
 *----------------------------------------------------------------------
 * order_rows --
 *	The order in which the walk's last placements put the joined slots at their rows'
 *	heads: one depth-first walk over the critical edges (to a joined slot one row below
 *	the edge's start), in entry order, from the joined start slots of row 0 in start
 *	order, taking each slot when it first reaches it.  Every joined slot's last placement
 *	comes inside the last visit of a parent one row above, which keeps that row, so the
 *	walk reaches each joined slot; it passes through joined slots only.
 * Results:
 *	None.
 * Side effects:
 *	Fills placed; marks the slots inserted; uses stack.
 *----------------------------------------------------------------------
 */
void order_rows(const ReachGraph &graph, ReachScratch &scratch)
{
    ReachScratch &s = scratch;
    s.placed.clear();
    std::vector<int> &stack = s.stack;       // pairs: slot, next entry
    stack.clear();
    auto take = [&](int v) {
        s.mark[static_cast<Index>(v)] |= inserted;
        s.placed.push_back(v);
        stack.push_back(v);
        stack.push_back(graph.begin(v));
    };
    auto waiting = [&](int v) {
        return (s.mark[static_cast<Index>(v)] & (joined | inserted)) == joined;
    };
    for (int start : graph.starts) {
        if (!waiting(start) || s.row[static_cast<Index>(start)] != 0) {
            continue;
        }
        take(start);
        while (!stack.empty()) {
            const int v = stack[stack.size() - 2];
            const int e = stack.back();
            if (e == graph.end(v)) {
                stack.resize(stack.size() - 2);
                continue;
            }
            stack.back() = e + 1;
            const int w = graph.to[static_cast<Index>(e)];
            if (waiting(w)
                && s.row[static_cast<Index>(w)] == s.row[static_cast<Index>(v)] + 1) {
                take(w);
            }
        }
    }
}
