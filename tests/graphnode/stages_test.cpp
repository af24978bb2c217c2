// stages_test.cpp -- the layout stages one at a time on small hand-built graphs: rows,
// columns, row-list and edge-list orders, reversed flags, route nodes and the point walk.

#include "graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

// The tests build small graphs from connection words, run the layout up to a chosen stage and
// compare rows, columns and list orders with values worked out by hand. Layout owns the job:
// read_edge adds each connection, set_node_incount then counts in-edges, and pass calls
// place_piece, feeding the offset it returns into the next call. Stopping a pass early leaves the
// graph ready for a test to call the next stage itself, as the compaction and density tests do.
// Nodes and edges are turned into short strings so that whole lists compare at once. The tests
// share one Tcl interpreter, which has to exist before a job is made.
extern "C" int Graphnode_Init(Tcl_Interp *interp);

namespace {

// The interpreter that binds the library's Tcl calls; made once.
Tcl_Interp *interp()
{
    // A function-local static runs this lambda on the first call only, whichever test makes it.
    // The interpreter is not deleted, so it stays valid for every later Layout. A failed
    // Graphnode_Init is reported, but the interpreter is still returned and the run goes on.
    static Tcl_Interp *shared = [] {
        // Tcl has to set itself up here before the first interpreter is created.
        Tcl_FindExecutable(nullptr);
        Tcl_Interp *made = Tcl_CreateInterp();
        if (Graphnode_Init(made) != TCL_OK) {
            ADD_FAILURE() << "Graphnode_Init failed";
        }
        return made;
    }();
    return shared;
}

std::string label(const Node *node)
{
    // A null name is what marks a route node, so "*" stands for any of them. Tests that need to
    // tell two route nodes apart compare pointers instead.
    return node->name ? std::string(node->name.get()) : std::string("*");
}

// A job built from connection words, laid out pass by pass with place_piece, each pass
// stopping after any stage for inspection.
struct Layout {
    Tcl_Interp *tcl = interp();          // first: the job's name table needs Tcl bound
    GraphJob graph = make_graph();
    // Holds what the last place_piece returned. It starts at 0 and must be carried from pass to
    // pass, or a later piece would be placed with the first piece's starting value.
    int offset = 0;
    int passes = 0;

    explicit Layout(const std::vector<const char *> &words = {}, int route = 0, int merge = 0)
    {
        graph->route = route;
        graph->merge = merge;
        for (const char *word : words) {
            EXPECT_EQ(read_edge(interp(), word, graph.get()), TCL_OK) << word;
        }
        // The counts come from the edges read so far, so this has to follow the last read_edge. A
        // test that adds edges to an empty Layout must call it again itself, as the million-node
        // chain does.
        set_node_incount(graph->nodes);
    }

    Graph *g() { return graph.get(); }

    // The lookup goes through the job's name table, where route nodes have no entry; tests reach
    // those through rows, edges or route_nodes.
    Node *n(const char *name)
    {
        Tcl_HashEntry *entry = Tcl_FindHashEntry(&graph->node_table, name);
        if (entry == nullptr) {
            ADD_FAILURE() << "no node " << name;
            return nullptr;
        }
        return static_cast<Node *>(Tcl_GetHashValue(entry));
    }

    // One pass of the driver, up to and including the given stage.
    void pass(Stage last = Stage::Columns)
    {
        // A pass needs at least one unplaced node. On failure ASSERT_NE returns from this method
        // only, so the calling test still runs its remaining checks.
        ASSERT_NE(graph->nodes, nullptr);
        passes++;
        offset = place_piece(g(), offset, last);
        // A chain needs as many rows as it has nodes, so the table must have a slot per node at
        // this stage. Routing raises node_count later in the pass, which is why a following pass
        // has to check the size afresh.
        if (last == Stage::Rows) {
            EXPECT_GE(graph->rows.size(), static_cast<size_t>(graph->node_count));
        }
    }

    // Ends because each pass takes its piece off graph->nodes. A pass that took nothing would keep
    // this loop running rather than fail.
    void all_passes()
    {
        while (graph->nodes != nullptr) pass();
    }

    // Row r as names, route nodes as "*".
    std::vector<std::string> row(int r)
    {
        std::vector<std::string> names;
        for (Node *node = graph->rows[r]; node != nullptr; node = node->next) {
            names.push_back(label(node));
        }
        return names;
    }
};

// An edge as "from>to", with "!" after it when reversed.
std::string text(const Edge *e)
{
    // from and to are the ends as the layout has them now, not as they were read: the connection d
    // a, once turned, reads "a>d!".
    return label(e->from) + ">" + label(e->to) + (e->reversed ? "!" : "");
}

// Keeps the link order, which the tests pin. New edges go in at the head, so reading a b and then
// a c gives {"a>c", "a>b"}.
std::vector<std::string> outs(const Node *node)
{
    std::vector<std::string> list;
    for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out) list.push_back(text(e));
    return list;
}

// An edge is threaded through two separate lists, by next_out and by next_in. Checking both shows
// an edge that was relinked at one end only.
std::vector<std::string> ins(const Node *node)
{
    std::vector<std::string> list;
    for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) list.push_back(text(e));
    return list;
}

using Strings = std::vector<std::string>;

// Every node's prev_link addresses the link that points at it, in every row list.
void expect_rows_consistent(Graph *graph)
{
    for (size_t r = 0; r < graph->rows.size(); r++) {
        // Walks with the address of the link just followed: first the slot in rows, then each
        // node's next. Since the first node's prev_link points into the vector itself, moving the
        // table's storage while lists hang from it would make this check fail.
        Node **link = &graph->rows[r];
        for (Node *node = *link; node != nullptr; node = node->next) {
            EXPECT_EQ(node->prev_link, link) << "row " << r;
            EXPECT_EQ(node->row, static_cast<int>(r));
            link = &node->next;
        }
    }
}

// ---- records -----------------------------------------------------------------------------

TEST(Records, ConnectionsAndNodesRunNewestFirst)
{
    // The lists grow at the head. These words create a, b and c in that order, so nodes runs c, b,
    // a; and a c, read last, comes first in edges, in a's out-list and in c's in-list.
    Layout l({"a b", "b c", "a c"});
    EXPECT_EQ(l.g()->node_count, 3);
    Strings order;
    for (Edge *e = l.g()->edges; e != nullptr; e = e->next) {
        order.push_back(std::string(e->start->name.get()) + e->end->name.get());
    }
    EXPECT_EQ(order, (Strings{"ac", "bc", "ab"}));
    Strings unplaced;
    for (Node *node = l.g()->nodes; node != nullptr; node = node->next) unplaced.push_back(label(node));
    EXPECT_EQ(unplaced, (Strings{"c", "b", "a"}));
    EXPECT_EQ(l.n("c")->incount, 2);
    EXPECT_EQ(l.n("b")->incount, 1);
    EXPECT_EQ(l.n("a")->incount, 0);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>c", "a>b"}));
    EXPECT_EQ(ins(l.n("c")), (Strings{"a>c", "b>c"}));
}

TEST(Records, SelfLoopIsInNoEdgeList)
{
    Layout l({"a a"});
    Node *a = l.n("a");
    EXPECT_EQ(l.g()->node_count, 1);
    // The connection is kept in the job's edge list, so its points can still be printed, but it
    // stays out of a's own lists. With incount 0, a still counts as a source and can be placed on
    // row 0.
    ASSERT_NE(l.g()->edges, nullptr);
    EXPECT_EQ(l.g()->edges->from, a);
    EXPECT_EQ(l.g()->edges->to, a);
    EXPECT_EQ(a->in_edges, nullptr);
    EXPECT_EQ(a->out_edges, nullptr);
    EXPECT_EQ(a->incount, 0);
}

TEST(Records, RepeatedConnectionGivesTwoEdges)
{
    Layout l({"a b", "a b"});
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>b", "a>b"}));
    EXPECT_EQ(ins(l.n("b")), (Strings{"a>b", "a>b"}));
    EXPECT_EQ(l.n("b")->incount, 2);
    // The strings above look the same for both edges, so this makes sure they are two records and
    // not one reached twice.
    EXPECT_NE(l.g()->edges, l.g()->edges->next);
}

TEST(Records, NodeListOperationsKeepPrevLink)
{
    Node a, b, c;
    Node *head = nullptr;
    node_insert(&head, &a);
    node_insert(&head, &b);
    node_insert(&head, &c);               // c b a
    EXPECT_EQ(head, &c);
    EXPECT_EQ(b.prev_link, &c.next);
    node_remove(&b);                      // c a
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(a.prev_link, &c.next);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.prev_link, nullptr);
    node_remove(&b);                      // in no list: nothing changes
    EXPECT_EQ(head, &c);
    node_remove(&c);                      // a
    EXPECT_EQ(head, &a);
    // With c gone, a's back link must move from c.next to head. Otherwise removing a next would
    // write into c and leave head pointing at a.
    EXPECT_EQ(a.prev_link, &head);
    node_remove(&a);
    EXPECT_EQ(head, nullptr);
}

TEST(Records, EdgeUnlinkInTheMiddleAndAtTheEnds)
{
    Layout l({"a x", "a y", "a z"});     // a's out_edges: z y x
    Node *a = l.n("a");
    Edge *y = a->out_edges->next_out;
    unlink_out(y);
    EXPECT_EQ(outs(a), (Strings{"a>z", "a>x"}));
    unlink_out(y);                        // no longer listed: no change
    EXPECT_EQ(outs(a), (Strings{"a>z", "a>x"}));
    Edge *x = a->out_edges->next_out;
    unlink_out(a->out_edges);
    EXPECT_EQ(outs(a), (Strings{"a>x"}));
    // x has moved up twice: when y left, its back link led to z's next_out, and now that z has
    // left too it must lead to the head pointer in a.
    EXPECT_EQ(x->prev_out, &a->out_edges);
    push_out(a, y);
    EXPECT_EQ(outs(a), (Strings{"a>y", "a>x"}));
    EXPECT_EQ(x->prev_out, &y->next_out);
}

// ---- layer assignment --------------------------------------------------------------------

struct RowCase {
    const char *title;
    std::vector<const char *> words;
    int passes;                               // passes to run
    // Only the nodes listed here are checked. The "cycle is a second piece" case, for one, names c
    // and d and leaves out a and b.
    std::map<std::string, int> rows;          // expected rows after them
    int max_row;                              // after the last pass
};

class RowAssignment : public testing::TestWithParam<RowCase> {};

TEST_P(RowAssignment, RowsAndPieces)
{
    const RowCase &c = GetParam();
    Layout l(c.words);
    // Earlier passes run in full so that the next piece meets a finished one. The last stops after
    // the rows stage, because compaction would move nodes again: with two passes, the first ends
    // at Columns and the second at Rows.
    for (int i = 0; i < c.passes; i++) l.pass(i + 1 == c.passes ? Stage::Rows : Stage::Columns);
    EXPECT_EQ(l.g()->nodes, nullptr) << "unplaced nodes left";
    for (const auto &[name, row] : c.rows) EXPECT_EQ(l.n(name.c_str())->row, row) << name;
    EXPECT_EQ(l.g()->max_row, c.max_row);
    expect_rows_consistent(l.g());
}

// A row is set by the deepest path the walk takes: c gets 1 through a c but 2 through a b c. When
// each node has an in-edge, as in the cycle, all are start nodes and the oldest, a, gets row 0. In
// the take-over case y is first on row 1 below a, then moves to row 2 below z in the second piece.
INSTANTIATE_TEST_SUITE_P(
    Examples, RowAssignment,
    testing::Values(
        RowCase{"deeper visit moves c down", {"a b", "b c", "a c"}, 1, {{"a", 0}, {"b", 1}, {"c", 2}}, 2},
        RowCase{"cycle, all start", {"a b", "b c", "c a"}, 1, {{"a", 0}, {"b", 1}, {"c", 2}}, 2},
        RowCase{"two sources, one piece", {"a b", "c d"}, 1, {{"a", 0}, {"c", 0}, {"b", 1}, {"d", 1}}, 1},
        RowCase{"cycle is a second piece", {"a b", "c d", "d c"}, 2, {{"c", 0}, {"d", 1}}, 1},
        RowCase{"later piece takes y over", {"a y", "x z", "z x", "z y"}, 2,
                {{"a", 0}, {"x", 0}, {"z", 1}, {"y", 2}}, 2},
        RowCase{"self-loop alone", {"a a"}, 1, {{"a", 0}}, 0},
        RowCase{"repeated connection", {"a b", "a b"}, 1, {{"a", 0}, {"b", 1}}, 1}),
    [](const testing::TestParamInfo<RowCase> &info) {
        // The title becomes part of the test's name, where GoogleTest does not accept spaces or
        // commas: "self-loop alone" turns into "self_loop_alone". Titles must still differ after
        // this replacement, since test names have to be unique.
        std::string name = info.param.title;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !isalnum(ch); }, '_');
        return name;
    });

TEST(RowAssignment, StartListRunsOldestFirst)
{
    Layout l({"a b", "b c", "c a"});
    Node *start = nullptr;
    // Each node of the cycle has an in-edge, so all three become start nodes and graph->nodes is
    // left empty. That list runs c, b, a; the start list has to run the other way, because its
    // first node decides which one ends up on row 0.
    select_start_nodes(l.g()->nodes, &start);
    Strings order;
    for (Node *node = start; node != nullptr; node = node->next) order.push_back(label(node));
    EXPECT_EQ(order, (Strings{"a", "b", "c"}));
    EXPECT_EQ(l.g()->nodes, nullptr);
    vertical_place(&start, l.g());
    EXPECT_EQ(start, nullptr);
}

TEST(RowAssignment, FirstPassLeavesLaterPieceUnplaced)
{
    Layout l({"a b", "c d", "d c"});
    // a is the only node without an in-edge, so this pass takes a and what it reaches. c and d
    // have in-edges only from each other and wait for the next pass, still newest first.
    l.pass(Stage::Rows);
    EXPECT_EQ(l.row(0), (Strings{"a"}));
    EXPECT_EQ(l.row(1), (Strings{"b"}));
    Strings unplaced;
    for (Node *node = l.g()->nodes; node != nullptr; node = node->next) unplaced.push_back(label(node));
    EXPECT_EQ(unplaced, (Strings{"d", "c"}));
}

TEST(RowAssignment, ClearingTheRowsDropsEarlierPiecesOutOfTheirLists)
{
    Layout l({"a b", "c d", "d c"});
    l.pass();
    l.pass(Stage::Rows);
    for (const char *name : {"a", "b"}) {
        // A link left over from the cleared table would let a later node_remove write into another
        // piece's list. The row number itself stays, as later pieces can have edges to these nodes
        // and compare rows with them.
        EXPECT_EQ(l.n(name)->next, nullptr) << name;
        EXPECT_EQ(l.n(name)->prev_link, nullptr) << name;
    }
    EXPECT_EQ(l.n("b")->row, 1);          // keeps its row
    EXPECT_EQ(l.row(0), (Strings{"c"}));
    EXPECT_EQ(l.row(1), (Strings{"d"}));
}

TEST(RowAssignment, MillionNodeChainNeedsNoDeepStack)
{
    Layout l;
    const int n = 1000000;
    std::string word;
    for (int i = 0; i < n - 1; i++) {
        word = "n" + std::to_string(i) + " n" + std::to_string(i + 1);
        ASSERT_EQ(read_edge(interp(), word.c_str(), l.g()), TCL_OK);
    }
    // The constructor counted in-edges while the graph was still empty, so they have to be counted
    // now; the choice of start nodes depends on them.
    set_node_incount(l.g()->nodes);
    l.pass(Stage::Rows);
    EXPECT_EQ(l.g()->max_row, n - 1);
    EXPECT_EQ(l.n("n999999")->row, n - 1);
}

// ---- cycle breaking and compaction -------------------------------------------------------

TEST(CycleBreaking, UpwardEdgeIsTurnedAndRelinked)
{
    // The rows come out as a 0, b 1, c 2, d 3, so d a runs upward from 3 to 0. Turning it takes it
    // out of d's out-list and a's in-list and puts it at the head of a's out-list and d's in-list.
    Layout l({"a b", "b c", "c d", "d a"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("d")->row, 3);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>d!", "a>b"}));
    EXPECT_EQ(ins(l.n("d")), (Strings{"a>d!", "c>d"}));
    EXPECT_EQ(outs(l.n("d")), Strings{});
    EXPECT_EQ(ins(l.n("a")), Strings{});
}

TEST(CycleBreaking, TwoCycleGivesTwoEdgesFromTheTop)
{
    Layout l({"a b", "b a"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("a")->row, 0);
    EXPECT_EQ(l.n("b")->row, 1);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>b!", "a>b"}));
    EXPECT_EQ(ins(l.n("b")), (Strings{"a>b!", "a>b"}));
}

TEST(Compaction, NodeSinksAboveItsNearestSuccessor)
{
    Layout l({"s a", "a b", "b c", "u c"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("u")->row, 0);
    vert_compact(l.g());
    // u's one successor, c, is on row 3, so u sinks from 0 to 2 and enters that row's list ahead
    // of b. s and a stay, as their successors are already on the next row.
    EXPECT_EQ(l.n("u")->row, 2);
    EXPECT_EQ(l.row(2), (Strings{"u", "b"}));
    EXPECT_EQ(l.n("s")->row, 0);
    EXPECT_EQ(l.n("a")->row, 1);
    expect_rows_consistent(l.g());
}

TEST(Compaction, SuccessorBelowTheLastRowCountsAsTheLastRow)
{
    // Piece 1 is the chain p0 .. p5.  Piece 2 holds u, whose one successor p5 stays in
    // piece 1 on row 5, and the cycle x y z with rows 0 to 2.  The q clique is piece 3.
    Layout l({"p0 p1", "p1 p2", "p2 p3", "p3 p4", "p4 p5", "u p5", "x y", "y z", "z x",
              "q1 q2", "q2 q1", "q1 q3", "q3 q1", "q2 q3", "q3 q2", "q1 u"});
    // This pass starts from p0 alone. The edge q1 u is there to give u an in-edge; without it u
    // would be a source as well and be placed in this piece.
    l.pass();
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.g()->max_row, 2);
    EXPECT_EQ(l.n("u")->row, 0);
    EXPECT_EQ(l.n("p5")->row, 5);
    vert_compact(l.g());
    // p5 keeps row 5 from its own piece, but this piece ends at row 2, so u goes to 2 - 1 = 1.
    // Using 5 as it stands would give 4, past the piece's last row.
    EXPECT_EQ(l.n("u")->row, 1);
}

TEST(Compaction, SingleRowPieceIsLeftAlone)
{
    Layout l({"a a", "b b"});
    l.pass(Stage::Density);
    EXPECT_EQ(l.row(0), (Strings{"b", "a"}));
}

// ---- density reduction and route nodes ---------------------------------------------------

TEST(Density, NodePushedDownComesBackUp)
{
    Layout l({"a b", "b c", "a x", "x y", "y c"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("b")->row, 1);
    EXPECT_EQ(l.n("c")->row, 3);
    vert_compact(l.g());
    // Along a x y c the rows are 0, 1, 2, 3, and b may stand on 1 or 2 between a and c. Compaction
    // sinks it to 3 - 1 = 2, beside y; density reduction then lifts it back to 1.
    EXPECT_EQ(l.n("b")->row, 2);
    reduce_density(l.g());
    EXPECT_EQ(l.n("b")->row, 1);
}

TEST(Route, OneLongEdgeGetsOneRouteNode)
{
    Layout l({"a b", "b c", "a c"}, 1);
    l.pass(Stage::Route);
    EXPECT_EQ(l.g()->node_count, 4);
    EXPECT_EQ(l.row(1), (Strings{"*", "b"}));
    Node *r = l.g()->rows[1];
    EXPECT_EQ(ins(r), (Strings{"a>*"}));
    EXPECT_EQ(outs(r), (Strings{"*>c"}));
    // The connection's own record becomes the last stretch, from the route node to c, and a new
    // edge covers a to the route node. The point walk depends on this: it begins at the connection
    // and goes back through each route node's first in-edge.
    EXPECT_EQ(r->out_edges, l.g()->edges);   // the a c connection itself
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>*", "a>b"}));
    expect_rows_consistent(l.g());
}

TEST(Route, MergedEdgesShareRouteNodesWhileTheyRunTogether)
{
    Layout l({"a b", "b c", "a c", "a d", "c d"}, 1, 1);
    l.pass(Stage::Route);
    // Four named nodes and two route nodes. a c and a d share the one on row 1; there a c leaves
    // for c, while a d goes on alone through the one on row 2.
    EXPECT_EQ(l.g()->node_count, 6);
    EXPECT_EQ(l.row(1), (Strings{"*", "b"}));
    EXPECT_EQ(l.row(2), (Strings{"*", "c"}));
    Node *r1 = l.g()->rows[1];
    Node *r2 = l.g()->rows[2];
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>*", "a>b"}));
    EXPECT_EQ(ins(r1), (Strings{"a>*"}));
    EXPECT_EQ(outs(r1), (Strings{"*>*", "*>c"}));
    EXPECT_EQ(r1->out_edges->to, r2);
    EXPECT_EQ(ins(r2), (Strings{"*>*"}));
    EXPECT_EQ(outs(r2), (Strings{"*>d"}));
}

TEST(Route, UnmergedEdgesGetOwnRouteNodes)
{
    Layout l({"a b", "b c", "a c", "a d", "c d"}, 1, 0);
    l.pass(Stage::Route);
    // Without merging, a c needs one route node (row 1) and a d needs two (rows 1 and 2), which
    // with the four named nodes makes 7.
    EXPECT_EQ(l.g()->node_count, 7);
    EXPECT_EQ(l.row(1), (Strings{"*", "*", "b"}));
    EXPECT_EQ(l.row(2), (Strings{"*", "c"}));
    // a d came first (newest connection first), so its route node went in first.
    Node *for_ac = l.g()->rows[1];
    Node *for_ad = for_ac->next;
    EXPECT_EQ(outs(for_ac), (Strings{"*>c"}));
    EXPECT_EQ(outs(for_ad), (Strings{"*>*"}));
    EXPECT_EQ(outs(l.g()->rows[2]), (Strings{"*>d"}));
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>*", "a>*", "a>b"}));
}

TEST(Route, ReversedEdgeClimbsFromItsLowerEnd)
{
    Layout l({"a b", "b c", "c d", "d a"}, 1);
    l.pass(Stage::Route);
    EXPECT_EQ(l.g()->node_count, 6);
    Node *r1 = l.g()->rows[2];
    Node *r2 = l.g()->rows[1];
    ASSERT_EQ(r1->name, nullptr);
    ASSERT_EQ(r2->name, nullptr);
    EXPECT_EQ(ins(r1), (Strings{"d>*"}));
    EXPECT_EQ(ins(r2), (Strings{"*>*", "a>*!"}));
    // The chain edge must come before the turned connection in r2's in-list. The point walk
    // follows the first in-edge, and finding the connection itself there would lead it back to r2,
    // the circle that CircularChainIsAnErrorNotAHang sets up.
    EXPECT_EQ(r2->in_edges->from, r1);
    Edge *da = l.g()->edges;
    EXPECT_EQ(da->from, l.n("a"));
    EXPECT_EQ(da->to, r2);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>*!", "a>b"}));
}

TEST(Route, WithoutTheFlagNoRouteNodes)
{
    Layout l({"a b", "b c", "a c"}, 0);
    l.pass(Stage::Route);
    EXPECT_EQ(l.g()->node_count, 3);
    EXPECT_EQ(l.g()->route_nodes.size(), 0u);
}

TEST(Route, RouteNodesAreNeverFoundByName)
{
    Layout l({"a b", "b c", "a c"}, 1);
    l.all_passes();
    EXPECT_EQ(l.g()->node_count, 4);
    // node_count includes the route node, the name table does not, so a name read from the input
    // can't match one.
    EXPECT_EQ(l.g()->node_table.numEntries, 3);
}

TEST(Route, LaterPiecesFindTheRowTableGrown)
{
    // Piece 1 (a b) makes the row table for the 8 named nodes, piece 2 (the c d e cycle)
    // adds route nodes for c e and the turned e c, and piece 3 (the f g h clique) must find
    // room for them.
    Layout l({"a b", "c d", "d e", "e c", "c e", "f g", "g f", "g h", "h g", "f h", "h f"}, 1);
    l.pass();
    EXPECT_EQ(l.g()->rows.size(), 8u);
    l.pass();
    // c, d and e take rows 0, 1 and 2. c e and the turned e c both span two rows and are not
    // merged, so each adds a route node on row 1: 8 + 2 = 10.
    EXPECT_EQ(l.g()->node_count, 10);
    l.pass(Stage::Rows);                  // checks the table's size after vertical_place
    EXPECT_EQ(l.g()->nodes, nullptr);
    expect_rows_consistent(l.g());
}

// ---- horizontal placement ----------------------------------------------------------------

struct ColumnCase {
    const char *title;
    std::vector<const char *> words;
    int route;
    std::map<std::string, int> columns;
    // The job's right_column after the last pass; in each case below it equals the largest column
    // of any node.
    int right_column;
};

class Columns : public testing::TestWithParam<ColumnCase> {};

TEST_P(Columns, FinalColumns)
{
    const ColumnCase &c = GetParam();
    Layout l(c.words, c.route);
    l.all_passes();
    for (const auto &[name, column] : c.columns) EXPECT_EQ(l.n(name.c_str())->column, column) << name;
    EXPECT_EQ(l.g()->right_column, c.right_column);
}

// Named neighbours end up 6 columns apart, and a parent stands at the mean of its children: b at 0
// and c at 6 put a at 3. A route node beside a named one needs only 4, so with the route node at
// 0, b stands at 4 and a and c at 2.
INSTANTIATE_TEST_SUITE_P(
    Examples, Columns,
    testing::Values(
        ColumnCase{"two children", {"a b", "a c"}, 0, {{"a", 3}, {"b", 0}, {"c", 6}}, 6},
        ColumnCase{"three children", {"a b", "a c", "a d"}, 0, {{"b", 0}, {"c", 6}, {"d", 12}, {"a", 6}}, 12},
        ColumnCase{"second piece at 6", {"a b", "c d", "d c"}, 0, {{"a", 0}, {"b", 0}, {"c", 6}, {"d", 6}}, 6},
        ColumnCase{"taken-over node moves", {"a y", "x z", "z x", "z y"}, 0,
                   {{"a", 0}, {"x", 6}, {"z", 6}, {"y", 6}}, 6},
        ColumnCase{"route node beside named", {"a b", "b c", "a c"}, 1, {{"a", 2}, {"b", 4}, {"c", 2}}, 4},
        ColumnCase{"single row", {"a a", "b b"}, 0, {{"b", 0}, {"a", 6}}, 6}),
    [](const testing::TestParamInfo<ColumnCase> &info) {
        std::string name = info.param.title;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !isalnum(ch); }, '_');
        return name;
    });

TEST(Columns, RouteNodeColumn)
{
    Layout l({"a b", "b c", "a c"}, 1);
    l.all_passes();
    EXPECT_EQ(l.g()->route_nodes.front().column, 0);
}

// A row of standalone nodes for hor_distrib_row: 'n' named, 'r' route.
struct RowNodes {
    // A deque keeps its elements in place when it grows at the end. The nodes hold pointers to one
    // another through next and prev_link, which a growing vector would leave dangling.
    std::deque<Node> nodes;
    Node *head = nullptr;
    RowNodes(const std::string &kinds, const std::vector<int> &columns)
    {
        for (size_t i = kinds.size(); i-- > 0;) {       // head insertion: build from the end
            Node &node = nodes.emplace_back();
            // Only whether a name is set matters for the spacing, not what it says.
            if (kinds[i] == 'n') node.name = std::make_unique<char[]>(2);
            node.column = columns[i];
            node_insert(&head, &node);
        }
    }
    std::vector<int> columns() const
    {
        std::vector<int> list;
        for (Node *node = head; node != nullptr; node = node->next) list.push_back(node->column);
        return list;
    }
};

struct DistribCase {
    const char *kinds;
    std::vector<int> before;
    std::vector<int> after;                      // in row-list order
};

class Distribution : public testing::TestWithParam<DistribCase> {};

TEST_P(Distribution, SpreadsFromTheCentre)
{
    const DistribCase &c = GetParam();
    Layout l;
    RowNodes row(c.kinds, c.before);
    hor_distrib_row(row.head, l.g());
    EXPECT_EQ(row.columns(), c.after);
}

// The expected columns follow from a centre halfway between the smallest and largest column, with
// 3 columns of room on each side of a named node and 1 on each side of a route node. For "rn" at 5
// and 5 that gives 5 - 1 = 4 and 5 + 3 = 8. For 0, 1, 2, 30 the centre is 15, so 2 and 30 already
// fit, and 1 and 0 are pushed out to -4 and -10. For -3 and 0 the centre is -1, giving -4 and 2;
// rounding down to -2 would give -5 and 1.
INSTANTIATE_TEST_SUITE_P(
    Examples, Distribution,
    testing::Values(
        DistribCase{"nn", {5, 5}, {2, 8}},
        DistribCase{"nnn", {5, 5, 5}, {-1, 5, 11}},
        DistribCase{"rn", {5, 5}, {4, 8}},
        DistribCase{"nr", {5, 5}, {2, 6}},             // equal columns keep row order
        DistribCase{"nnnn", {0, 1, 2, 30}, {-10, -4, 2, 30}},
        DistribCase{"nnnn", {30, 2, 1, 0}, {30, 2, -4, -10}},  // list order is kept
        DistribCase{"rr", {0, 0}, {-1, 1}},
        DistribCase{"nn", {-3, 0}, {-4, 2}},             // mid truncates toward zero
        DistribCase{"n", {7}, {7}},
        DistribCase{"nn", {0, 20}, {0, 20}}));

TEST(Distribution, LongRowSortIsStable)
{
    // 40 nodes at a few columns, named and route mixed: the sort must keep row order among
    // equal columns, as a stable sort does, past the short-run insertion sort.
    std::string kinds;
    std::vector<int> columns;
    for (int i = 0; i < 40; i++) {
        kinds += (i % 3 == 0) ? 'r' : 'n';
        // Gives just the columns 0 to 3, ten nodes on each, so the order is decided mostly by
        // ties.
        columns.push_back((i * 7) % 4);
    }
    RowNodes row(kinds, columns);
    std::vector<Node *> expected;
    for (Node *node = row.head; node != nullptr; node = node->next) expected.push_back(node);
    // The expected order has to be worked out before hor_distrib_row runs, because that call
    // overwrites the columns being sorted by. Its own sorted order is then read from row_buffer,
    // which still holds the entries after the call.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Node *a, const Node *b) { return a->column < b->column; });
    Layout l;
    hor_distrib_row(row.head, l.g());
    std::vector<Node *> sorted;
    for (const RowEntry &entry : l.g()->row_buffer) sorted.push_back(entry.node);
    EXPECT_TRUE(sorted == expected);
}

TEST(Rounding, HalvesAwayFromZero)
{
    struct Case { int c1, c2, want; };
    for (Case c : {Case{0, 3, 2}, Case{-3, 0, -2}, Case{0, 0, 0}, Case{1, 2, 2}, Case{-1, -2, -2}}) {
        Layout l({"p x", "q x"});
        l.n("p")->column = c.c1;
        l.n("q")->column = c.c2;
        l.n("x")->row = 1;
        // The last two arguments weigh in-edges and out-edges, so here x goes to the mean of p and
        // q alone. 0 and 3 give 1.5, hence 2; -3 and 0 give -1.5, hence -2, where adding a half
        // and rounding down would give -1.
        hor_move_node(l.n("x"), 1, 0);
        EXPECT_EQ(l.n("x")->column, c.want) << c.c1 << " " << c.c2;
    }
}

TEST(Rounding, LongEdgesWeighLessOnlyAboveWeightOne)
{
    // x on row 3 has in-edges from p (row 2, column 0) and q (row 0, column 9).
    Layout l({"p x", "q x"});
    l.n("p")->row = 2;
    l.n("q")->row = 0;
    l.n("q")->column = 9;
    l.n("x")->row = 3;
    hor_move_node(l.n("x"), 2, 0);   // weights 2 and 1: 9 / 3
    EXPECT_EQ(l.n("x")->column, 3);
    // The long edge from q keeps weight 1 here. Lowering it further would drop q from the mean and
    // pull x to p's column 0.
    hor_move_node(l.n("x"), 1, 0);   // weights 1 and 1: 9 / 2 = 4.5
    EXPECT_EQ(l.n("x")->column, 5);
    // A value that neither mean above could produce, so an untouched column can be told from one
    // computed again or reset to 0. With no out-edges the total weight is 0 and there is no mean
    // to take.
    l.n("x")->column = 77;
    hor_move_node(l.n("x"), 0, 1);   // no out-edges: unchanged
    EXPECT_EQ(l.n("x")->column, 77);
}

// ---- point walk --------------------------------------------------------------------------

std::string points(Graph *graph, Edge *edge, int *code)
{
    Tcl_DString out;
    Tcl_DStringInit(&out);
    *code = print_edge_coords(interp(), edge, &out, graph);
    // The text has to be copied out before Tcl_DStringFree releases the buffer. It is returned on
    // an error as well, so callers look at code to know whether the walk finished.
    std::string text(Tcl_DStringValue(&out), Tcl_DStringLength(&out));
    Tcl_DStringFree(&out);
    return text;
}

TEST(PointWalk, NamedFarEndInsideTheChainComesInRecursionOrder)
{
    // The connection t->u starts at route node R, whose first in-edge runs a->b: the walk
    // gives that edge's points (a, then b as it is named), then R, then u.
    Layout l({"t u", "a b"});
    Edge *tu = l.g()->edges->next;
    Edge *ab = l.g()->edges;
    Node *r = make_route_node(l.g());
    r->column = 5;
    l.n("a")->column = 1;
    l.n("b")->column = 2;
    l.n("u")->column = 3;
    // No layout pass runs here; the test sets by hand just what the walk follows. In the expected
    // text the x values 1, 2, 5 and 3 are the columns of a, b, R and u.
    tu->from = r;
    push_in(r, ab);
    int code;
    EXPECT_EQ(points(l.g(), tu, &code),
              " 1.000000 0.000000 2.000000 0.000000 5.000000 0.000000 3.000000 0.000000");
    EXPECT_EQ(code, TCL_OK);
}

TEST(PointWalk, CircularChainIsAnErrorNotAHang)
{
    // A route node whose first in-edge is a reversed edge ending at that route node.
    Layout l({"s t"});
    Edge *st = l.g()->edges;
    Node *r = make_route_node(l.g());
    unlink_in(st);
    st->reversed = 1;
    st->from = l.n("t");
    st->to = r;
    push_in(r, st);
    int code;
    points(l.g(), st, &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp()), "route of connection 's t' runs in a circle");
    Tcl_Obj *options = Tcl_GetReturnOptions(interp(), code);
    // Tcl hands out both the options dictionary and the key with no reference held, so the test
    // takes one on each. errorcode is only borrowed from the dictionary, which therefore has to
    // live until its string has been compared.
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *errorcode = nullptr;
    Tcl_DictObjGet(nullptr, options, key, &errorcode);
    ASSERT_NE(errorcode, nullptr);
    EXPECT_STREQ(Tcl_GetString(errorcode), "GRAPHNODE ROUTE");
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
}

TEST(PointWalk, LongChainNeedsNoDeepStack)
{
    // A chain of 1,000,000 route nodes behind one connection.
    Layout l({"s t"});
    Edge *st = l.g()->edges;
    Node *before = l.n("s");
    // The connection leaves both lists first, because it is hung in again below as the last
    // stretch, from the final route node to t.
    unlink_out(st);
    unlink_in(st);
    const int k = 1000000;
    // No pass has run to make the row table, and insert_rout_node is given row 0 for each route
    // node, so that one slot has to exist.
    l.g()->rows.resize(1);
    for (int i = 0; i < k; i++) {
        Node *route = make_route_node(l.g());
        insert_rout_node(route, 0, before, l.g());
        before = route;
    }
    st->from = before;
    push_out(before, st);
    push_in(l.n("t"), st);
    int code;
    std::string text = points(l.g(), st, &code);
    EXPECT_EQ(code, TCL_OK);
    // s, t and the k route nodes give k + 2 points, all at column 0 and row 0, each printed as the
    // same 18 characters.
    EXPECT_EQ(text.size(), static_cast<size_t>(k + 2) * std::string(" 0.000000 0.000000").size());
}

TEST(PointWalk, NumbersAreExactlyWhatPrintfMakes)
{
    // Ties at the sixth decimal, huge and tiny magnitudes, signed zero, infinities and
    // not-a-number: the text must be printf's " %f %f" for each.
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 0.0078125, -0.0078125, 2.5e-7, 5e-7, 1.5e-6,
                             123456.0000005, 0.1, 1e15 / 3, 1e300, -1.7976931348623157e308,
                             5e-324, inf, -inf, std::nan(""), -std::nan("")};
    // A self-loop is the shortest route there is: its walk gives the point of a twice, which is
    // why the expected text repeats x and y.
    Layout l({"a a"});
    l.g()->xscale = -1.0;                        // so that -0.0 + -0.0 comes out as -0.0
    for (double v : values) {
        l.g()->xoffs = v;
        l.g()->yoffs = -v;
        int code;
        std::string got = points(l.g(), l.g()->edges, &code);
        double x, y;
        do_scale(0, 0, l.g(), &x, &y);            // a stands at column 0, row 0
        // The first snprintf only measures, so that even 1e300 with all its digits fits. The
        // second writes size() + 1 bytes, its closing zero landing on the string's own terminator.
        std::string want(std::snprintf(nullptr, 0, " %f %f %f %f", x, y, x, y), '\0');
        std::snprintf(want.data(), want.size() + 1, " %f %f %f %f", x, y, x, y);
        // Comparing text rather than numbers matters here: as doubles, not-a-number would never
        // match itself, and 0.0 would match -0.0.
        EXPECT_EQ(got, want) << v;
    }
}

TEST(Scale, ColumnAndRowToCoordinates)
{
    Layout l;
    l.g()->xscale = 10;
    l.g()->yscale = 20;
    l.g()->xoffs = 5;
    l.g()->yoffs = 7;
    double x, y;
    // The column goes with the x scale and the row with the y scale, each offset added after
    // scaling: 2 * 10 + 5 = 25 and 3 * 20 + 7 = 67. These values are exact in a double, so plain
    // equality works.
    do_scale(2, 3, l.g(), &x, &y);
    EXPECT_EQ(x, 25.0);
    EXPECT_EQ(y, 67.0);
}

} // namespace
