// records/graph.h -- the records of one graphnode layout job (Node, Edge, Graph), their
// making and release (records.cpp), and the list operations that every layout stage uses on
// them.
//
// A job is made by one call of the graphnode command and released by Cleanup before that call
// returns.  Nothing here is shared between jobs, so jobs in different interpreters or threads,
// and a job started from a callback of another job, never meet.
//
// Orders matter: every list is filled at its head, so the unplaced list, the row lists, the
// edge lists of a node and the job's connection list all run newest first, and the layout and
// the order of the callbacks follow from that.

#pragma once

#include "records/names.h"
#include "records/store.h"

#include <tcl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Edge;

// Where a node stands in the row walk (layers/rows.cpp).  A node keeps Placed after its pass,
// so a later piece's walk moves it only to a deeper row.
enum class WalkState : std::uint8_t {
    Unvisited,                       // not reached by any walk yet
    OnPath,                          // on the path of the walk under way
    Placed,                          // given its row, its subtree walked
};

// One graph node: a named node for a name that a connection mentions, or a route node (no
// name) that the route stage puts on a row that a long edge crosses.
struct Node {
    int column = 0;                  // grid x; set by horizontal placement
    int row = 0;                     // grid y (layer), 0 = top
    int index = 0;                   // the order in which the job made it among all its
                                     // nodes, from 0: the key of the per-node arrays that the
                                     // stages and the reporting keep
    WalkState state = WalkState::Unvisited; // the row walk's mark
    const char *name = nullptr;      // the name, ended by a zero byte, in the job's
                                     // name_bytes; null for a route node
    Node *next = nullptr;            // next node of the node list holding this one
    Node **prev_link = nullptr;      // the link that addresses this node in that list
    Edge *in_edges = nullptr;        // edges ending here, through next_in
    Edge *out_edges = nullptr;       // edges starting here, through next_out
};

// A named node as the job stores it: one cache line each, so that the fields that a stage reads
// of a node (row, column, edge lists) come in one load.  Route nodes are stored bare, beside
// their chain edges.
struct alignas(64) NamedNode : Node {
    int place = 0;                   // where it stands in Graph::named_nodes, from 0
    std::uint32_t name_length = 0;   // the bytes of its name
};

// One directed edge: a connection (one argument word) or a chain edge between two
// consecutive points of a routed connection.
struct Edge {
    Node *from = nullptr;            // where the edge currently starts
    Node *to = nullptr;              // where the edge currently ends
    Edge *next_in = nullptr;         // next edge of to->in_edges
    Edge *next_out = nullptr;        // next edge of from->out_edges

    // The links that address this edge in its two lists, so that taking it out of a list
    // costs constant time whatever the list's length.  They change no list order.
    Edge **prev_in = nullptr;

    // The link of out_edges (prev_out) and, in its lowest bit, which a link's alignment
    // leaves free, the flag that cycle breaking has turned the edge round.
    Edge **prev_out() const { return reinterpret_cast<Edge **>(out_link_ & ~turned_bit); }
    void set_prev_out(Edge **link)
    {
        out_link_ = reinterpret_cast<std::uintptr_t>(link) | (out_link_ & turned_bit);
    }
    bool reversed() const { return (out_link_ & turned_bit) != 0; }
    void set_reversed() { out_link_ |= turned_bit; }

private:
    static constexpr std::uintptr_t turned_bit = 1;
    std::uintptr_t out_link_ = 0;
};

// A connection: the edge and what only a connection has (a chain edge is a bare Edge).  The
// job's connections run newest first as its store walks them backwards (Graph::connections).
struct Connection : Edge {
    // The nodes of its first and second name, as its word gave them, by their places in
    // Graph::named_nodes (start_of, end_of).  The callbacks report these names however the
    // edge has been turned or routed.
    int start_place = 0;
    int end_place = 0;
};

// A route node and its chain edge are made for every row a routed edge crosses.
static_assert(sizeof(Node) + sizeof(Edge) <= 104,
              "a route node and its chain edge take 104 bytes");
static_assert(sizeof(Connection) == 56, "a connection takes 56 bytes");
static_assert(sizeof(NamedNode) == 64, "a named node takes one cache line");

// One layout job.  It owns every node, name, edge, table entry and array that it holds, and
// its destructor releases them all; Cleanup releases the job.
struct Graph {
    int route = 0;                   // -route: insert route nodes
    int merge = 0;                   // -merge: connections leaving one node share route nodes
    int quality = 0;                 // -quality: the quality layout (quality/) in place of
                                     // the described one; routes always, merges never
    int effort = -1;                 // -effort: its work, >= 0 (-1: not given, its default)
    int greedy = 0;                  // -greedy: its cycle breaking greedy, for fewer rows
    int right_column = 0;            // right-most column of the piece placed last
    int max_row = 0;                 // rows 0 .. max_row hold the piece being laid out
    std::vector<Node *> rows;        // row-list heads, node_count of them once in use
    Node *nodes = nullptr;           // the unplaced list
    NameTable node_table;            // name -> named Node
    int node_count = 0;              // nodes made so far, route nodes included
    double xscale = 1.0;
    double yscale = 1.0;
    double xoffs = 0.0;
    double yoffs = 0.0;
    std::optional<std::string> nodecmd;
    std::optional<std::string> edgecmd;
    // Storage of the records themselves; the links above point into these.  The connections
    // in making order: connections.newest_first() is the job's connection list, the last
    // connection word first.
    RecordStore<NamedNode> named_nodes;
    RecordStore<Node> route_nodes;
    RecordStore<Connection> connections;
    RecordStore<Edge> chain_edges;
    NameStore name_bytes;            // the named nodes' names

    Graph();
    ~Graph();
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;
};

extern "C" DLLEXPORT int Cleanup(Graph *graph);

// start_of, end_of -- the node of a connection's first name, and of its second.
inline const Node *start_of(const Graph *graph, const Connection *edge)
{
    return &graph->named_nodes.at(static_cast<std::size_t>(edge->start_place));
}

inline const Node *end_of(const Graph *graph, const Connection *edge)
{
    return &graph->named_nodes.at(static_cast<std::size_t>(edge->end_place));
}

// Owner of a job: releases it with Cleanup on every way out of the scope that holds it.
struct GraphRelease {
    void operator()(Graph *graph) const { Cleanup(graph); }
};
using GraphJob = std::unique_ptr<Graph, GraphRelease>;

// ---- making records (records.cpp) ---------------------------------------------------------

GraphJob make_graph();
Node *get_node(const char *name, Graph *graph);
Node *get_node(const NameKey &key, Graph *graph);
Connection *make_connection(Node *start, Node *end, Graph *graph);
Node *make_route_node(Graph *graph);
Edge *make_chain_edge(Graph *graph);

// ---- node lists --------------------------------------------------------------------------

// node_insert -- puts node at the head of the list *head.
inline void node_insert(Node **head, Node *node)
{
    node->next = *head;
    if (node->next != nullptr) {
        node->next->prev_link = &node->next;
    }
    *head = node;
    node->prev_link = head;
}

// node_remove -- takes node out of whatever node list holds it (none: no change) and
// clears its links.
inline void node_remove(Node *node)
{
    if (node->next != nullptr) {
        node->next->prev_link = node->prev_link;
    }
    if (node->prev_link != nullptr) {
        *node->prev_link = node->next;
    }
    node->next = nullptr;
    node->prev_link = nullptr;
}

// node_move_to_row -- gives node row r and moves it to the head of rows[r].
inline void node_move_to_row(Graph *graph, Node *node, int r)
{
    node->row = r;
    node_remove(node);
    node_insert(&graph->rows[r], node);
}

/*
 *----------------------------------------------------------------------
 * prefetch_rows_ahead --
 *	Asks for what a visit of the rows in steps of step (1 or -1) will read of the rows
 *	ahead of r, within 0 .. max_row: the head node of the row 16 steps on, and the first
 *	out- and in-edge of the head of the row 8 steps on, so that rows of a node or two each
 *	(a long chain's) are in the caches when their turn comes.  Asking reads and changes
 *	nothing else.
 * Results:
 *	None.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
inline void prefetch_rows_ahead(const Graph *graph, int r, int step)
{
    const long long far = r + 16LL * step;
    const long long near = r + 8LL * step;
    if (far >= 0 && far <= graph->max_row) {
        if (const Node *node = graph->rows[static_cast<std::size_t>(far)]) {
            __builtin_prefetch(node);
        }
    }
    if (near >= 0 && near <= graph->max_row) {
        if (const Node *node = graph->rows[static_cast<std::size_t>(near)]) {
            if (node->out_edges != nullptr) {
                __builtin_prefetch(node->out_edges);
            }
            if (node->in_edges != nullptr) {
                __builtin_prefetch(node->in_edges);
            }
        }
    }
}

// ---- edge lists --------------------------------------------------------------------------

// push_out -- puts e at the head of node's out_edges.
inline void push_out(Node *node, Edge *e)
{
    e->next_out = node->out_edges;
    if (e->next_out != nullptr) {
        e->next_out->set_prev_out(&e->next_out);
    }
    node->out_edges = e;
    e->set_prev_out(&node->out_edges);
}

// push_in -- puts e at the head of node's in_edges.
inline void push_in(Node *node, Edge *e)
{
    e->next_in = node->in_edges;
    if (e->next_in != nullptr) {
        e->next_in->prev_in = &e->next_in;
    }
    node->in_edges = e;
    e->prev_in = &node->in_edges;
}

// unlink_out -- takes e out of the out_edges list that holds it (none: no change) and clears
// its out-links.
inline void unlink_out(Edge *e)
{
    Edge **link = e->prev_out();
    if (link == nullptr) {
        return;
    }
    *link = e->next_out;
    if (e->next_out != nullptr) {
        e->next_out->set_prev_out(link);
    }
    e->next_out = nullptr;
    e->set_prev_out(nullptr);
}

// unlink_in -- takes e out of the in_edges list that holds it (none: no change) and clears
// its in-links.
inline void unlink_in(Edge *e)
{
    if (e->prev_in == nullptr) {
        return;
    }
    *e->prev_in = e->next_in;
    if (e->next_in != nullptr) {
        e->next_in->prev_in = e->prev_in;
    }
    e->next_in = nullptr;
    e->prev_in = nullptr;
}
