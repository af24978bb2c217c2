// check.cpp -- the layout job's invariants, checked after every stage of place_piece in builds
// with GRAPHNODE_CHECKS (the fuzzing and sanitizer builds); a broken invariant ends the
// process at once.

#include "graph.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace {

/*
 *----------------------------------------------------------------------
 * broken --
 *	Reports a broken invariant, and the node where it showed when there is one, and
 *	aborts.
 * Results:
 *	Does not return.
 *----------------------------------------------------------------------
 */
[[noreturn]] void broken(const char *stage, const char *what, const Node *node)
{
    if (node == nullptr) {
        std::fprintf(stderr, "graphnode invariant broken after %s: %s\n", stage, what);
    } else {
        std::fprintf(stderr, "graphnode invariant broken after %s: %s (node %s)\n", stage, what,
                     node->name ? node->name : "(route node)");
    }
    std::abort();
}

// The stage's name in a report: the routine that ends it, in the order of Stage.
const char *stage_name(Stage stage)
{
    static const char *const names[] = {"vertical_place", "uncycle_graph", "vert_compact",
                                        "reduce_density", "insert_route_nodes",
                                        "horizontal_place"};
    static_assert(std::size(names) == static_cast<std::size_t>(Stage::Columns) + 1,
                  "one name for every stage");
    const auto i = static_cast<std::size_t>(stage);
    return i < std::size(names) ? names[i] : "an unknown stage";
}

// Every node of the job, named and route.
template <typename Visit> void each_node(Graph *graph, Visit visit)
{
    for (Node &node : graph->named_nodes) {
        visit(&node);
    }
    for (Node &node : graph->route_nodes) {
        visit(&node);
    }
}

} // namespace

/*
 *----------------------------------------------------------------------
 * check_stage --
 *	Checks the invariants that hold after the given stage of a pass:
 *	- after layer assignment, the row table has a slot for every node made so far;
 *	- every node of rows[r] has row r and the link that addresses it as its prev_link, and
 *	  the slots above max_row are empty;
 *	- every edge whose ends differ is in its from's out_edges and its to's in_edges once
 *	  each, and in no other edge list; a self-loop is in none;
 *	- from cycle breaking on, no out-edge of a node of the piece ends in a row above it
 *	  (chain edges apart: the chain of a reversed connection climbs from its start);
 *	- every route node (of this pass or an earlier one) has its chain edge first in its
 *	  in_edges.
 * Results:
 *	None; aborts when an invariant is broken.
 *----------------------------------------------------------------------
 */
void check_stage(Graph *graph, Stage after)
{
    const char *const stage = stage_name(after);
    if (after == Stage::Rows && graph->rows.size() < static_cast<std::size_t>(graph->node_count)) {
        broken(stage, "the row table has fewer slots than nodes", nullptr);
    }
    std::unordered_set<const Node *> piece;
    for (std::size_t r = 0; r < graph->rows.size(); r++) {
        Node **link = &graph->rows[r];
        for (Node *node = *link; node != nullptr; link = &node->next, node = *link) {
            if (r > static_cast<std::size_t>(graph->max_row)) {
                broken(stage, "a node in a row list above max_row", node);
            }
            if (node->row != static_cast<int>(r)) {
                broken(stage, "a node in the row list of another row", node);
            }
            if (node->prev_link != link) {
                broken(stage, "prev_link does not address the node", node);
            }
            if (!piece.insert(node).second) {
                broken(stage, "a node in two row lists, or twice in one", node);
            }
        }
    }

    std::unordered_map<const Edge *, int> outs, ins;
    each_node(graph, [&](Node *node) {
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            if (e->from != node || ++outs[e] > 1) {
                broken(stage, "an edge in an out_edges list not of its from", node);
            }
        }
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            if (e->to != node || ++ins[e] > 1) {
                broken(stage, "an edge in an in_edges list not of its to", node);
            }
        }
    });
    auto listed = [&](const Edge &e) {
        const int expected = e.from != e.to ? 1 : 0;
        if (outs[&e] != expected || ins[&e] != expected) {
            broken(stage, "an edge missing from the lists of its ends", e.from);
        }
    };
    for (const Edge &e : graph->connections) {
        listed(e);
    }
    for (const Edge &e : graph->chain_edges) {
        listed(e);
    }

    std::unordered_set<const Edge *> chain;
    for (const Edge &e : graph->chain_edges) {
        chain.insert(&e);
    }
    if (after != Stage::Rows) {
        for (const Node *node : piece) {
            for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
                if (e->to->row < node->row && !chain.count(e)) {
                    broken(stage, "an out-edge of the piece runs upward", node);
                }
            }
        }
    }
    for (const Node &route : graph->route_nodes) {
        if (route.in_edges == nullptr || !chain.count(route.in_edges)) {
            broken(stage, "a route node without its chain edge first in in_edges", &route);
        }
    }
}
