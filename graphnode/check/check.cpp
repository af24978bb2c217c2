// check/check.cpp -- the layout job's invariants and each stage's written postconditions,
// checked after every stage of a pass (pass.h) in builds with GRAPHNODE_CHECKS (the fuzzing and
// sanitizer builds, and the stage tests); a broken one ends the process at once.

#include "check/check.h"

#include "columns/columns.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace {

/*
 *----------------------------------------------------------------------
 * broken --
 *	Reports a broken invariant or postcondition, and the node where it showed when there
 *	is one, and aborts.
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

// Whether a node was made before the pass began, so that the pass's records know it.
bool known(const node_record &record, const Node *node)
{
    return record.count(node) != 0;
}

/*
 *----------------------------------------------------------------------
 * check_job --
 *	Checks the invariants that hold after every stage of a pass:
 *	- after layer assignment, the row table has a slot for every node made so far;
 *	- every node of rows[r] has row r and the link that addresses it as its prev_link, and
 *	  the slots above max_row are empty;
 *	- node_count counts the named and the route nodes;
 *	- every edge whose ends differ is in its from's out_edges and its to's in_edges once
 *	  each, and in no other edge list; a self-loop is in none;
 *	- every route node (of this pass or an earlier one) has its chain edge first in its
 *	  in_edges;
 *	- from cycle breaking on, no out-edge of a node of the piece ends in a row above it,
 *	  chain edges apart from the route stage on (the chain of a reversed connection climbs
 *	  from its lower end).
 * Results:
 *	The nodes of the piece, those in the row lists.  Aborts when an invariant is broken.
 *----------------------------------------------------------------------
 */
std::unordered_set<const Node *> check_job(Graph *graph, Stage after, const char *stage)
{
    if (after == Stage::Rows
        && graph->rows.size() < static_cast<std::size_t>(graph->node_count)) {
        broken(stage, "the row table has fewer slots than nodes", nullptr);
    }
    if (static_cast<std::size_t>(graph->node_count)
        != graph->named_nodes.size() + graph->route_nodes.size()) {
        broken(stage, "node_count does not count the nodes", nullptr);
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
    for (const Node &route : graph->route_nodes) {
        if (route.in_edges == nullptr || !chain.count(route.in_edges)) {
            broken(stage, "a route node without its chain edge first in in_edges", &route);
        }
    }
    if (after != Stage::Rows) {
        const bool routed = after >= Stage::Route;
        for (const Node *node : piece) {
            for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
                if (e->to->row < node->row && !(routed && chain.count(e))) {
                    broken(stage, "an out-edge of the piece runs upward", node);
                }
            }
        }
    }
    return piece;
}

/*
 *----------------------------------------------------------------------
 * check_rows_moved --
 *	Checks how the stage moved the nodes that were there before it: only down (way > 0),
 *	only up (way < 0) or not at all (way = 0), none out of row max_row, and none into
 *	row 0 unless it stood there.
 * Results:
 *	None; aborts when a node moved otherwise.
 *----------------------------------------------------------------------
 */
void check_rows_moved(const std::unordered_set<const Node *> &piece, const PassCheck &check,
                      int max_row, int way, const char *stage)
{
    for (const Node *node : piece) {
        if (!known(check.rows, node)) {
            continue;
        }
        const int before = check.rows.at(node);
        if ((way == 0 && node->row != before) || (way > 0 && node->row < before)
            || (way < 0 && node->row > before)) {
            broken(stage, way == 0 ? "a node changed its row"
                          : way > 0 ? "a node moved up" : "a node moved down", node);
        }
        if (before == max_row && node->row != max_row) {
            broken(stage, "a node left row max_row", node);
        }
        if (node->row == 0 && before != 0) {
            broken(stage, "a node moved into row 0", node);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * check_routes --
 *	Checks the route stage's postconditions under -route: no unreversed edge that leaves a
 *	node of the piece runs down more than one row, unless it leaves row max_row - 1 or
 *	max_row for a node below the piece; no reversed edge that ends at a node of the piece
 *	spans more than one row; every route node made in this pass (the ones that the pass's
 *	records do not know) stands on a row from 1 to max_row - 1.
 * Results:
 *	None; aborts when one is broken.
 *----------------------------------------------------------------------
 */
void check_routes(const std::unordered_set<const Node *> &piece, const PassCheck &check,
                  int max_row, const char *stage)
{
    for (const Node *node : piece) {
        for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) {
            if (!e->reversed() && e->to->row - node->row > 1
                && !(node->row >= max_row - 1 && e->to->row > max_row)) {
                broken(stage, "an edge runs down past a row without a route node", node);
            }
        }
        for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) {
            if (e->reversed() && node->row - e->from->row > 1) {
                broken(stage, "a reversed edge runs past a row without a route node", node);
            }
        }
        if (!node->name && !known(check.columns, node)
            && (node->row < 1 || node->row > max_row - 1)) {
            broken(stage, "a new route node outside rows 1 to max_row - 1", node);
        }
    }
}

/*
 *----------------------------------------------------------------------
 * check_columns --
 *	Checks horizontal placement's postconditions: the piece's left-most column is the
 *	offset and right_column its right-most; neighbours in a row stand at least the sum of
 *	their half-widths apart; nodes outside the piece kept their columns.
 * Results:
 *	None; aborts when one is broken.
 *----------------------------------------------------------------------
 */
void check_columns(Graph *graph, const std::unordered_set<const Node *> &piece,
                   const PassCheck &check, const char *stage)
{
    int lo = graph->rows[0]->column;
    int hi = lo;
    for (const Node *node : piece) {
        lo = std::min(lo, node->column);
        hi = std::max(hi, node->column);
    }
    if (lo != check.offset) {
        broken(stage, "the piece's left-most column is not the offset", nullptr);
    }
    if (hi != graph->right_column) {
        broken(stage, "right_column is not the piece's right-most column", nullptr);
    }
    std::vector<const Node *> row;
    for (int r = 0; r <= graph->max_row; r++) {
        row.clear();
        for (const Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            row.push_back(node);
        }
        std::sort(row.begin(), row.end(),
                  [](const Node *a, const Node *b) { return a->column < b->column; });
        for (std::size_t i = 1; i < row.size(); i++) {
            if (row[i]->column - row[i - 1]->column
                < half_width(row[i]) + half_width(row[i - 1])) {
                broken(stage, "two nodes of a row stand closer than their half-widths", row[i]);
            }
        }
    }
    each_node(graph, [&](const Node *node) {
        if (!piece.count(node) && known(check.columns, node)
            && node->column != check.columns.at(node)) {
            broken(stage, "a node outside the piece moved", node);
        }
    });
}

} // namespace

/*
 *----------------------------------------------------------------------
 * start_check --
 *	Records what the checks of a pass compare with, before its first stage.
 * Results:
 *	The record.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
PassCheck start_check(Graph *graph, int offset, Node *const *start_list)
{
    PassCheck check;
    check.offset = offset;
    check.start_list = start_list;
    each_node(graph, [&](const Node *node) { check.columns[node] = node->column; });
    return check;
}

/*
 *----------------------------------------------------------------------
 * check_stage --
 *	Checks the job's invariants (check_job) after the given stage of a pass, and the
 *	stage's postconditions as its unit states them:
 *	- layer assignment: the start list is empty; every node of the piece is placed; rows
 *	  0 and max_row are not empty;
 *	- cycle breaking, compaction and density reduction: rows 0 and max_row are not empty;
 *	  cycle breaking moves no node, compaction moves nodes only down and density
 *	  reduction only up, neither out of row max_row nor into row 0;
 *	- the route stage: the nodes keep their rows; with -route, as check_routes;
 *	- the release of the spent states: the nodes keep their rows;
 *	- every stage before horizontal placement: max_row and every column are unchanged;
 *	- horizontal placement: the rows are unchanged; as check_columns.
 * Results:
 *	None; aborts when one is broken.
 * Side effects:
 *	Records the rows as the stage left them, for the next stage's check.
 *----------------------------------------------------------------------
 */
void check_stage(Graph *graph, Stage after, PassCheck *check)
{
    const char *const stage = stage_name(after);
    const std::unordered_set<const Node *> piece = check_job(graph, after, stage);
    const int max_row = graph->max_row;
    if (graph->rows[0] == nullptr
        || graph->rows[static_cast<std::size_t>(max_row)] == nullptr) {
        broken(stage, "row 0 or row max_row is empty", nullptr);
    }

    switch (after) {
    case Stage::Rows:
        if (*check->start_list != nullptr) {
            broken(stage, "a start node is still in the start list", *check->start_list);
        }
        for (const Node *node : piece) {
            if (node->state != WalkState::Placed) {
                broken(stage, "a node of the piece is not placed", node);
            }
        }
        check->max_row = max_row;
        break;
    case Stage::Uncycle: check_rows_moved(piece, *check, max_row, 0, stage); break;
    case Stage::Compact: check_rows_moved(piece, *check, max_row, 1, stage); break;
    case Stage::Density: check_rows_moved(piece, *check, max_row, -1, stage); break;
    case Stage::Route:
        check_rows_moved(piece, *check, max_row, 0, stage);
        if (graph->route) {
            check_routes(piece, *check, max_row, stage);
        }
        break;
    case Stage::Release: check_rows_moved(piece, *check, max_row, 0, stage); break;
    case Stage::Columns:
        check_rows_moved(piece, *check, max_row, 0, stage);
        check_columns(graph, piece, *check, stage);
        break;
    }

    if (after != Stage::Columns) {
        if (max_row != check->max_row) {
            broken(stage, "max_row changed", nullptr);
        }
        each_node(graph, [&](const Node *node) {
            if (known(check->columns, node)
                && node->column != check->columns.at(node)) {
                broken(stage, "a column changed before horizontal placement", node);
            }
        });
    }
    check->rows.clear();
    each_node(graph, [&](const Node *node) { check->rows[node] = node->row; });
}
