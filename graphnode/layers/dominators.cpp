// layers/dominators.cpp -- marks the edges of a reached part that lead back to a node
// dominating their start, from the dominator tree of the part under a root placed above its
// walk roots (Lengauer and Tarjan's algorithm with path compression), and tells whether the
// other edges are free of cycles.  Nothing here recurses: the searches keep their paths on
// explicit stacks, since a chain of a million nodes is a plain input.

#include "layers/reach.h"

#include <cstddef>

namespace {

using Index = std::size_t;

// at -- v's element of a vector indexed by int.
template <typename T> T &at(std::vector<T> &list, int v) { return list[static_cast<Index>(v)]; }
template <typename T> const T &at(const std::vector<T> &list, int v)
{
    return list[static_cast<Index>(v)];
}

/*
 *----------------------------------------------------------------------
 * search --
 *	Numbers the slots in the preorder of one depth-first search, in entry order, from a
 *	root above scratch.roots (visited in their order); the root above is number 0.
 * Results:
 *	None.
 * Side effects:
 *	Fills pre (per slot, -1 when unreached), slot, parent and last (per number: the
 *	greatest number in its subtree) and post (slots in the order the search left them).
 *----------------------------------------------------------------------
 */
void search(const ReachGraph &graph, ReachScratch &s)
{
    s.pre.assign(static_cast<Index>(graph.size()), -1);
    s.slot.assign(1, -1);
    s.parent.assign(1, -1);
    s.last.assign(1, 0);
    s.post.clear();
    std::vector<int> &stack = s.stack;       // pairs: slot, next entry
    stack.clear();
    auto open = [&](int v, int parent) {
        at(s.pre, v) = static_cast<int>(s.slot.size());
        s.slot.push_back(v);
        s.parent.push_back(parent);
        s.last.push_back(0);
        stack.push_back(v);
        stack.push_back(graph.begin(v));
    };
    for (int root : s.roots) {
        if (at(s.pre, root) >= 0) {
            continue;
        }
        open(root, 0);
        while (!stack.empty()) {
            const int v = stack[stack.size() - 2];
            const int e = stack.back();
            if (e == graph.end(v)) {
                at(s.last, at(s.pre, v)) = static_cast<int>(s.slot.size()) - 1;
                s.post.push_back(v);
                stack.resize(stack.size() - 2);
                continue;
            }
            stack.back() = e + 1;
            const int w = at(graph.to, e);
            if (at(s.pre, w) < 0) {
                open(w, at(s.pre, v));
            }
        }
    }
    s.last[0] = static_cast<int>(s.slot.size()) - 1;
}

/*
 *----------------------------------------------------------------------
 * predecessors --
 *	The predecessors of every number as numbers, in pred[pred_first[w] ..
 *	pred_first[w + 1]): the starts of the reached edges that end there, and the root above
 *	for a walk root.
 * Results:
 *	None.
 * Side effects:
 *	Fills pred_first and pred; uses label as a cursor.
 *----------------------------------------------------------------------
 */
void predecessors(const ReachGraph &graph, ReachScratch &s)
{
    const Index count = s.slot.size();
    s.pred_first.assign(count + 1, 0);
    for (Index u = 1; u < count; u++) {
        const int v = s.slot[u];
        for (int e = graph.begin(v); e < graph.end(v); e++) {
            at(s.pred_first, at(s.pre, at(graph.to, e)) + 1)++;
        }
    }
    for (int root : s.roots) {
        at(s.pred_first, at(s.pre, root) + 1)++;
    }
    for (Index w = 0; w < count; w++) {
        s.pred_first[w + 1] += s.pred_first[w];
    }
    s.pred.resize(static_cast<Index>(s.pred_first[count]));
    s.label.assign(s.pred_first.begin(), s.pred_first.end() - 1);
    for (int root : s.roots) {
        at(s.pred, at(s.label, at(s.pre, root))++) = 0;
    }
    for (Index u = 1; u < count; u++) {
        const int v = s.slot[u];
        for (int e = graph.begin(v); e < graph.end(v); e++) {
            at(s.pred, at(s.label, at(s.pre, at(graph.to, e)))++) = static_cast<int>(u);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * eval --
 *	Of the numbers on v's path in the forest linked so far, below its tree's root, the one
 *	whose semi-dominator is least; v itself when v is a root.  Compresses the path.
 * Results:
 *	That number.
 * Side effects:
 *	Shortens ancestor links and updates label along the path.
 *----------------------------------------------------------------------
 */
int eval(int v, ReachScratch &s)
{
    if (at(s.ancestor, v) < 0) {
        return v;
    }
    std::vector<int> &path = s.path;
    path.clear();
    for (int x = v; at(s.ancestor, at(s.ancestor, x)) >= 0; x = at(s.ancestor, x)) {
        path.push_back(x);
    }
    // From the top of the path down, as the recursive compression would unwind.
    for (Index i = path.size(); i-- > 0;) {
        const int y = path[i];
        const int a = at(s.ancestor, y);
        if (at(s.semi, at(s.label, a)) < at(s.semi, at(s.label, y))) {
            at(s.label, y) = at(s.label, a);
        }
        at(s.ancestor, y) = at(s.ancestor, a);
    }
    return at(s.label, v);
}

/*
 *----------------------------------------------------------------------
 * dominator_tree --
 *	Every number's immediate dominator (the root above has none), then the preorder and
 *	postorder times of a walk of the dominator tree, so that a number dominates another
 *	exactly when its interval holds the other's.
 * Results:
 *	None.
 * Side effects:
 *	Fills idom, tin and tout; uses semi, label, ancestor, bucket and bucket_next.
 *----------------------------------------------------------------------
 */
void dominator_tree(ReachScratch &s)
{
    const int count = static_cast<int>(s.slot.size());
    const Index size = static_cast<Index>(count);
    s.semi.resize(size);
    s.label.resize(size);
    s.idom.assign(size, 0);
    s.ancestor.assign(size, -1);
    s.bucket.assign(size, -1);
    s.bucket_next.assign(size, -1);
    for (int v = 0; v < count; v++) {
        at(s.semi, v) = v;
        at(s.label, v) = v;
    }
    for (int w = count - 1; w > 0; w--) {
        for (int i = at(s.pred_first, w); i < at(s.pred_first, w + 1); i++) {
            const int u = eval(at(s.pred, i), s);
            if (at(s.semi, u) < at(s.semi, w)) {
                at(s.semi, w) = at(s.semi, u);
            }
        }
        at(s.bucket_next, w) = at(s.bucket, at(s.semi, w));
        at(s.bucket, at(s.semi, w)) = w;
        const int p = at(s.parent, w);
        at(s.ancestor, w) = p;
        for (int v = at(s.bucket, p); v >= 0; v = at(s.bucket_next, v)) {
            const int u = eval(v, s);
            at(s.idom, v) = at(s.semi, u) < at(s.semi, v) ? u : p;
        }
        at(s.bucket, p) = -1;
    }
    for (int w = 1; w < count; w++) {
        if (at(s.idom, w) != at(s.semi, w)) {
            at(s.idom, w) = at(s.idom, at(s.idom, w));
        }
    }

    // The tree's children lists (in bucket_next order through bucket as heads), then its
    // walk with an explicit stack.
    s.bucket.assign(size, -1);
    for (int w = count - 1; w > 0; w--) {
        at(s.bucket_next, w) = at(s.bucket, at(s.idom, w));
        at(s.bucket, at(s.idom, w)) = w;
    }
    s.tin.resize(size);
    s.tout.resize(size);
    int time = 0;
    std::vector<int> &stack = s.stack;       // numbers whose children are still to walk
    stack.assign(1, 0);
    at(s.tin, 0) = time++;
    while (!stack.empty()) {
        const int v = stack.back();
        const int child = at(s.bucket, v);
        if (child < 0) {
            at(s.tout, v) = time++;
            stack.pop_back();
            continue;
        }
        at(s.bucket, v) = at(s.bucket_next, child);
        at(s.tin, child) = time++;
        stack.push_back(child);
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 * mark_dominated_edges --
 *	Marks back every edge u -> v of the part reached from scratch.roots whose end v
 *	dominates u in the part with a root above those roots: every path from the root above
 *	to u passes through v.  Such an edge leads to an ancestor of u in any depth-first
 *	search from there, so only the edges that this routine's search finds leading to an
 *	ancestor (retreating edges) need the test; and the part without the marked edges is
 *	free of cycles exactly when every retreating edge is marked (a retreating edge left
 *	unmarked closes a cycle with the search's tree path, whose edges are never marked).
 * Results:
 *	True when the part without the marked edges has no cycle.
 * Side effects:
 *	Sets graph.back (0 elsewhere); fills the search's and the dominator tree's arrays of
 *	scratch, scratch.post among them.
 *----------------------------------------------------------------------
 */
bool mark_dominated_edges(ReachGraph &graph, ReachScratch &scratch)
{
    ReachScratch &s = scratch;
    search(graph, s);
    predecessors(graph, s);
    dominator_tree(s);
    graph.back.assign(graph.to.size(), 0);
    bool acyclic = true;
    const int count = static_cast<int>(s.slot.size());
    for (int u = 1; u < count; u++) {
        const int slot = at(s.slot, u);
        for (int e = graph.begin(slot); e < graph.end(slot); e++) {
            const int v = at(s.pre, at(graph.to, e));
            if (v > u || at(s.last, v) < u) {
                continue;                    // not to an ancestor in the search
            }
            if (at(s.tin, v) <= at(s.tin, u) && at(s.tout, u) <= at(s.tout, v)) {
                at(graph.back, e) = 1;
            } else {
                acyclic = false;
            }
        }
    }
    return acyclic;
}
