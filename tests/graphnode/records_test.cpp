// records_test.cpp -- the job's records as the command reads them (records.cpp, graph.h):
// orders of the connection, node and edge lists, and the list operations.

#include "tests/lib/graph_fixture.h"

#include "files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace graph_fixture;

TEST(Records, ConnectionsAndNodesRunNewestFirst)
{
    Layout l({"a b", "b c", "a c"});
    EXPECT_EQ(l.g()->node_count, 3);
    Strings order;
    for (Connection *e = l.g()->edges; e != nullptr; e = e->next) {
        order.push_back(std::string(e->start->name) + e->end->name);
    }
    EXPECT_EQ(order, (Strings{"ac", "bc", "ab"}));
    EXPECT_EQ(unplaced(l.g()), (Strings{"c", "b", "a"}));
    EXPECT_EQ(l.incount("c"), 2);
    EXPECT_EQ(l.incount("b"), 1);
    EXPECT_EQ(l.incount("a"), 0);
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>c", "a>b"}));
    EXPECT_EQ(ins(l.n("c")), (Strings{"a>c", "b>c"}));
}

TEST(Records, SelfLoopIsInNoEdgeList)
{
    Layout l({"a a"});
    Node *a = l.n("a");
    EXPECT_EQ(l.g()->node_count, 1);
    ASSERT_NE(l.g()->edges, nullptr);
    EXPECT_EQ(l.g()->edges->from, a);
    EXPECT_EQ(l.g()->edges->to, a);
    EXPECT_EQ(a->in_edges, nullptr);
    EXPECT_EQ(a->out_edges, nullptr);
    EXPECT_EQ(l.incount("a"), 0);
}

TEST(Records, RepeatedConnectionGivesTwoEdges)
{
    Layout l({"a b", "a b"});
    EXPECT_EQ(outs(l.n("a")), (Strings{"a>b", "a>b"}));
    EXPECT_EQ(ins(l.n("b")), (Strings{"a>b", "a>b"}));
    EXPECT_EQ(l.incount("b"), 2);
    // Two connection records, not one listed twice.
    ASSERT_NE(l.g()->edges->next, nullptr);
    EXPECT_NE(l.g()->edges, l.g()->edges->next);
    EXPECT_EQ(l.g()->edges->next->next, nullptr);
}

// The reading prefetches the name table's buckets by its copy of Tcl's string hash: with
// this Tcl the copy must agree, or the reading would lose its prefetching.
TEST(Records, NameHashPredictsTheBucketsOfThisTcl)
{
    EXPECT_TRUE(check_name_hash());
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
    EXPECT_EQ(x->prev_out, &a->out_edges);
    push_out(a, y);
    EXPECT_EQ(outs(a), (Strings{"a>y", "a>x"}));
    EXPECT_EQ(x->prev_out, &y->next_out);
}

} // namespace
