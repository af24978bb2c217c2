// route_test.cpp -- density reduction and route nodes (route.cpp) on small hand-built graphs:
// where nodes rise, the route nodes and chain edges of long, merged and turned connections,
// and the merged hand-over against the plain one.

#include "compact/compact.h"
#include "tests/lib/graph_fixture.h"
#include "tests/lib/graph_compare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace graph_fixture;

TEST(Density, NodePushedDownComesBackUp)
{
    Layout l({"a b", "b c", "a x", "x y", "y c"});
    l.pass(Stage::Uncycle);
    EXPECT_EQ(l.n("b")->row, 1);
    EXPECT_EQ(l.n("c")->row, 3);
    vert_compact(l.g(), &l.call.poller);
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
    EXPECT_EQ(r->out_edges, connections(l.g())[0]);   // the a c connection itself
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>*", "a>b"}));
    expect_rows_consistent(l.g());
}

TEST(Route, MergedEdgesShareRouteNodesWhileTheyRunTogether)
{
    Layout l({"a b", "b c", "a c", "a d", "c d"}, 1, 1);
    l.pass(Stage::Route);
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
    EXPECT_EQ(r2->in_edges->from, r1);
    Edge *da = connections(l.g())[0];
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
    EXPECT_EQ(l.g()->node_table.size(), 3u);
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
    EXPECT_EQ(l.g()->node_count, 10);
    l.pass(Stage::Rows);                  // checks the table's size after vertical_place
    EXPECT_EQ(l.g()->nodes, nullptr);
    expect_rows_consistent(l.g());
}

// ---- the merged hand-over against the plain one -------------------------------------------

void plain_hand_over(graph_compare::Job &job)
{
    job.parts.route = true;
}

void as_shipped(graph_compare::Job &) {}

TEST(MergedHandOver, FanOfLongEdgesKeepsEveryListOrder)
{
    // A chain with a hub above every third node: the hub's route nodes carry a shrinking
    // bundle down the chain, each leaving one edge behind, odd and even hand-overs alike;
    // and the same turned round (a chain upward), for the upward pass.
    graph_compare::Words down, up;
    for (int i = 1; i < 40; i++) {
        down.push_back("c" + std::to_string(i - 1) + " c" + std::to_string(i));
        up.push_back("c" + std::to_string(i - 1) + " c" + std::to_string(i));
    }
    for (int i = 2; i < 40; i += 3) {
        down.push_back("c0 c" + std::to_string(i));
        up.push_back("c" + std::to_string(i) + " c0");
    }
    graph_compare::Words both = down;
    for (int i = 5; i < 40; i += 4) both.push_back("c" + std::to_string(i) + " c1");
    for (const graph_compare::Words *words : {&down, &up, &both}) {
        graph_compare::expect_same_layout(*words, 1, 1, plain_hand_over, as_shipped);
    }
    Layout l(graph_compare::Job::pointers(down), 1, 1);
    l.pass(Stage::Route);
    // One route node per row from 1 to 37 (the deepest hub edge ends on row 38).
    EXPECT_EQ(l.g()->node_count, 40 + 37);
}

TEST(MergedHandOver, EdgesToDeeperEarlierPiecesStayOnTheLastRouteNode)
{
    // The second piece (x y z and their two-cycle) has edges to the first piece's deep
    // nodes: its last route node, on its row max_row - 1, keeps them all, in list order.
    graph_compare::Words words = {"a b", "b c", "c d", "d e", "e f", "f g"};
    for (const char *w : {"x y", "y x", "y z", "x z", "x e", "x f", "x g", "x d", "x e"}) {
        words.push_back(w);
    }
    graph_compare::expect_same_layout(words, 1, 1, plain_hand_over, as_shipped);
}

TEST(MergedHandOver, RandomGraphsMatchThePlainHandOver)
{
    std::mt19937 rng(7001);
    for (int k = 0; k < 1500; k++) {
        const auto shape = static_cast<graph_compare::Shape>(
            k % static_cast<int>(graph_compare::Shape::Count));
        const graph_compare::Words words = graph_compare::random_words(rng, shape, 40);
        if (!graph_compare::expect_same_layout(words, 1, 1, plain_hand_over, as_shipped)) {
            break;
        }
    }
}

} // namespace
