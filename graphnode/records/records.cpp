// records/records.cpp -- making and releasing the records of a layout job: the job itself, its
// named nodes (found by name), its connections, and the route nodes and chain edges of the
// route stage.  Nothing here lays anything out or reports anything.

#include "records/graph.h"

#include <cstring>


// Graph::Graph -- an empty job: no callbacks, scales 1, offsets 0, flags off.
Graph::Graph() = default;

// Graph::~Graph -- the members release the records, the names and the arrays.
Graph::~Graph() = default;

// make_graph -- makes a job owned by a handle that releases it with Cleanup.
GraphJob make_graph()
{
    return GraphJob(new Graph);
}

/*
 *----------------------------------------------------------------------
 * get_node --
 *	Finds the named node for a name, making it on first mention, with one look-up in the
 *	name table.
 * Results:
 *	The node.
 * Side effects:
 *	A new node gets its name copied into the job's name bytes and filed in the name
 *	table, the head of the unplaced list and its index; node_count counts it.  When making
 *	it fails (std::bad_alloc), the table is as it was.
 *----------------------------------------------------------------------
 */
Node *get_node(const NameKey &key, Graph *graph)
{
    if (NamedNode *found = graph->node_table.find(key)) {
        return found;
    }
    graph->node_table.make_room(graph->named_nodes);
    const char *kept = graph->name_bytes.keep(key.name, key.length);
    NamedNode *node;
    try {
        node = &graph->named_nodes.emplace_back();
    } catch (...) {
        graph->name_bytes.forget(kept, key.length);
        throw;
    }
    node->name = kept;
    node->name_length = static_cast<std::uint32_t>(key.length);
    node->place = static_cast<int>(graph->named_nodes.size() - 1);
    graph->node_table.insert(key, node);
    node_insert(&graph->nodes, node);
    node->index = graph->node_count++;
    return node;
}

// get_node -- the same for a name ended by a zero byte.
Node *get_node(const char *name, Graph *graph)
{
    return get_node(name_key(name, std::strlen(name)), graph);
}

/*
 *----------------------------------------------------------------------
 * make_connection --
 *	Makes the Edge of one connection word from the node of its first name to the node of
 *	its second, both named nodes that get_node gave.
 * Results:
 *	The edge.
 * Side effects:
 *	The edge is the job's newest connection and, unless it is a self-loop, heads start's
 *	out_edges and end's in_edges.
 *----------------------------------------------------------------------
 */
Connection *make_connection(Node *start, Node *end, Graph *graph)
{
    Connection *edge = &graph->connections.emplace_back();
    edge->start_place = static_cast<const NamedNode *>(start)->place;
    edge->end_place = static_cast<const NamedNode *>(end)->place;
    edge->from = start;
    edge->to = end;
    if (start != end) {
        push_out(start, edge);
        push_in(end, edge);
    }
    return edge;
}

// make_route_node -- makes a route node, in no list yet, with the next index.
Node *make_route_node(Graph *graph)
{
    Node *node = &graph->route_nodes.emplace_back();
    node->index = graph->node_count++;
    return node;
}

// make_chain_edge -- makes a chain edge, in no list yet.
Edge *make_chain_edge(Graph *graph)
{
    return &graph->chain_edges.emplace_back();
}

/*
 *----------------------------------------------------------------------
 * Cleanup --
 *	Releases a job and everything it owns: its nodes, the name table and their names, its
 *	connections and chain edges, the callback texts and the row arrays.
 * Results:
 *	0.
 * Side effects:
 *	graph is gone.  Nothing is allocated on the way, so it is safe while a std::bad_alloc
 *	unwinds the command.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int Cleanup(Graph *graph)
{
    delete graph;
    return 0;
}
