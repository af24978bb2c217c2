// layers/core.cpp -- the core of a reached part: every slot that reaches, over the edges not
// marked back, a cycle of such edges.  The strongly connected components come from Tarjan's
// search, kept on explicit stacks; it closes a component only after every component that the
// component reaches, so each is judged from its members and the components already judged.

#include "layers/reach.h"

#include <algorithm>
#include <cstddef>

/*
 *----------------------------------------------------------------------
 * find_core --
 *	Marks scratch.core for every slot of graph that reaches a cycle of the edges that are
 *	not marked back: the members of components with more than one slot, and every slot
 *	with an unmarked edge into a slot so marked.
 * Results:
 *	The number of slots marked, also left in scratch.core_size.
 * Side effects:
 *	Fills core; uses index, low, members and stack.
 *----------------------------------------------------------------------
 */
int find_core(const ReachGraph &graph, ReachScratch &scratch)
{
    using Index = std::size_t;
    ReachScratch &s = scratch;
    const int size = graph.size();
    const int closed = size;                 // index of a slot whose component is judged
    s.index.assign(static_cast<Index>(size), -1);
    s.low.resize(static_cast<Index>(size));
    s.core.assign(static_cast<Index>(size), 0);
    s.members.clear();
    std::vector<int> &stack = s.stack;       // pairs: slot, next entry
    stack.clear();
    int next_index = 0;
    int core_size = 0;
    auto open = [&](int v) {
        s.index[static_cast<Index>(v)] = s.low[static_cast<Index>(v)] = next_index++;
        s.members.push_back(v);
        stack.push_back(v);
        stack.push_back(graph.begin(v));
    };
    for (int root = 0; root < size; root++) {
        if (s.index[static_cast<Index>(root)] >= 0) {
            continue;
        }
        open(root);
        while (!stack.empty()) {
            const int v = stack[stack.size() - 2];
            const int e = stack.back();
            if (e < graph.end(v)) {
                stack.back() = e + 1;
                if (graph.back[static_cast<Index>(e)] != 0) {
                    continue;
                }
                const int w = graph.to[static_cast<Index>(e)];
                const int wi = s.index[static_cast<Index>(w)];
                if (wi < 0) {
                    open(w);
                } else if (wi != closed) {
                    s.low[static_cast<Index>(v)] = std::min(s.low[static_cast<Index>(v)], wi);
                }
                continue;
            }
            stack.resize(stack.size() - 2);
            const int vl = s.low[static_cast<Index>(v)];
            if (!stack.empty()) {
                int &parent_low = s.low[static_cast<Index>(stack[stack.size() - 2])];
                parent_low = std::min(parent_low, vl);
            }
            if (vl != s.index[static_cast<Index>(v)]) {
                continue;
            }
            // v heads a component: its members lie on members from v up.
            bool in_core = s.members.back() != v;
            if (!in_core) {
                for (int f = graph.begin(v); f < graph.end(v) && !in_core; f++) {
                    in_core =
                        graph.back[static_cast<Index>(f)] == 0
                        && s.core[static_cast<Index>(graph.to[static_cast<Index>(f)])] != 0;
                }
            }
            int w;
            do {
                w = s.members.back();
                s.members.pop_back();
                s.index[static_cast<Index>(w)] = closed;
                s.core[static_cast<Index>(w)] = in_core;
                core_size += in_core;
            } while (w != v);
        }
    }
    s.core_size = core_size;
    return core_size;
}
