// records_test.cpp -- the job's records as the command reads them (records.cpp, graph.h):
// orders of the connection, node and edge lists, and the list operations.

#include "tests/lib/graph_fixture.h"

#include "files.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace graph_fixture;

// A store's records stay where they were made and run in making order across its chunks, the
// reserved one, with room left unused before it, included, and newest first backwards.  (A
// refused reserve: memory-2.1 in graphnode.test.)
TEST(Records, StoreKeepsRecordsInPlaceAndInOrder)
{
    RecordStore<Edge> store;
    std::vector<Node> tags(100);
    std::vector<Edge *> made;
    auto make = [&](int n) {
        for (int i = 0; i < n; i++) {
            made.push_back(&store.emplace_back());
            made.back()->to = &tags[made.size() - 1];
        }
    };
    EXPECT_FALSE(store.newest_first().begin() != store.newest_first().end());
    make(20);                        // past the first chunk
    ASSERT_TRUE(store.reserve(0));
    ASSERT_TRUE(store.reserve(50));  // the second chunk's room is left
    make(50);
    make(30);
    ASSERT_EQ(store.size(), made.size());
    std::size_t k = 0;
    for (Edge &e : store) {
        ASSERT_LT(k, made.size());
        EXPECT_EQ(&e, made[k]);
        EXPECT_EQ(e.to, &tags[k]);
        k++;
    }
    EXPECT_EQ(k, made.size());
    EXPECT_EQ(&store.front(), made[0]);
    for (Edge &e : store.newest_first()) {
        ASSERT_GT(k, 0u);
        EXPECT_EQ(&e, made[--k]);
    }
    EXPECT_EQ(k, 0u);
}

// Once a store's chunks are as large as record_chunks::huge_from, its new chunks are whole
// huge pages on a huge page's boundary, and the records in them are made as they are handed
// out; records stay in place and are found by their place in the making order.
TEST(Records, LargeStoreTakesHugePageChunks)
{
    RecordStore<Connection> store;
    const std::size_t per_page = record_chunks::huge_page / sizeof(Connection);
    const std::size_t large = record_chunks::huge_from / sizeof(Connection);
    std::vector<Connection *> made;
    for (std::size_t i = 0; i < 3 * large; i++) {
        made.push_back(&store.emplace_back());
        EXPECT_EQ(made.back()->from, nullptr);
        made.back()->start_place = static_cast<int>(i);
    }
    std::size_t huge_chunks = 0;
    for (std::size_t i = 1; i < made.size(); i++) {
        if (made[i] != made[i - 1] + 1) {            // the first record of a chunk
            const auto at = reinterpret_cast<std::uintptr_t>(made[i]);
            if (i >= large) {
                EXPECT_EQ(at % record_chunks::huge_page, 0u) << i;
                huge_chunks++;
            }
        }
        EXPECT_EQ(made[i]->start_place, static_cast<int>(i));
        EXPECT_EQ(&store.at(i), made[i]);
    }
    EXPECT_GE(huge_chunks, 1u);
    EXPECT_TRUE(store.reserve(4 * per_page + 1));   // five huge pages, all of them usable
    for (std::size_t i = 0; i < 5 * per_page; i++) made.push_back(&store.emplace_back());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made[made.size() - 5 * per_page])
                  % record_chunks::huge_page, 0u);
    EXPECT_EQ(made.back(), made[made.size() - 5 * per_page] + (5 * per_page - 1));
    EXPECT_EQ(&store.at(0), made[0]);
    EXPECT_EQ(&store.at(made.size() - 1), made.back());
    EXPECT_EQ(&store.at(3 * large), made[3 * large]);
}

TEST(Records, ConnectionsAndNodesRunNewestFirst)
{
    Layout l({"a b", "b c", "a c"});
    EXPECT_EQ(l.g()->node_count, 3);
    Strings order;
    for (Connection *e : connections(l.g())) {
        order.push_back(std::string(start_of(l.g(), e)->name) + end_of(l.g(), e)->name);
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
    ASSERT_EQ(connections(l.g()).size(), 1u);
    EXPECT_EQ(connections(l.g())[0]->from, a);
    EXPECT_EQ(connections(l.g())[0]->to, a);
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
    const std::vector<Connection *> both = connections(l.g());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0], both[1]);
}

// A job's records as text: its nodes newest first, each with its edge lists, then its
// connections.
Strings records(Graph *graph)
{
    Strings all;
    for (Node *node = graph->nodes; node != nullptr; node = node->next) {
        all.push_back(label(node));
        for (const std::string &e : outs(node)) all.push_back(" out " + e);
        for (const std::string &e : ins(node)) all.push_back(" in " + e);
    }
    for (Connection *e : connections(graph)) all.push_back(text(e));
    return all;
}

// The staged reading (here from the first word) makes the records that read_edge makes word
// by word, in the same orders, and stops at the same first bad word: names repeated near and
// far, self-loops, repeated connections, extra fields and white space.
TEST(Records, StagedReadingMakesWhatReadEdgeMakes)
{
    Tcl_Interp *tcl = interp();          // first: the reading's messages need Tcl bound
    std::vector<std::string> texts;
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 3000; i++) {
        const unsigned a = next() % 700;
        const unsigned b = i % 5 == 0 ? a : next() % 700;
        texts.push_back((i % 7 == 0 ? " \t" : "") + std::string("n") + std::to_string(a)
                        + (i % 3 == 0 ? "  " : " ") + "n" + std::to_string(b)
                        + (i % 11 == 0 ? " extra words" : ""));
    }
    for (std::size_t bad : {std::size_t{0}, std::size_t{40}, std::size_t{2999}, texts.size()}) {
        std::vector<std::string> words = texts;
        if (bad < words.size()) {
            words[bad] = "lone" + std::to_string(bad);
        }
        std::vector<const char *> argv;
        for (const std::string &w : words) argv.push_back(w.c_str());

        GraphJob by_word = make_graph();
        int by_word_code = TCL_OK;
        for (const char *w : argv) {
            by_word_code = read_edge(tcl, w, by_word.get());
            if (by_word_code != TCL_OK) break;
        }
        const std::string by_word_result = Tcl_GetStringResult(tcl);
        Tcl_ResetResult(tcl);
        GraphJob staged = make_graph();
        EXPECT_EQ(
            read_edges_staged(tcl, static_cast<int>(argv.size()), argv.data(), staged.get()),
            by_word_code)
            << bad;
        EXPECT_EQ(Tcl_GetStringResult(tcl), by_word_result) << bad;
        Tcl_ResetResult(tcl);
        EXPECT_EQ(staged->node_count, by_word->node_count) << bad;
        EXPECT_EQ(records(staged.get()), records(by_word.get())) << bad;
    }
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
    EXPECT_EQ(x->prev_out(), &a->out_edges);
    push_out(a, y);
    EXPECT_EQ(outs(a), (Strings{"a>y", "a>x"}));
    EXPECT_EQ(x->prev_out(), &y->next_out);
    // The turned flag shares its word with the out-link: each keeps the other.
    y->set_reversed();
    EXPECT_EQ(y->prev_out(), &a->out_edges);
    unlink_out(y);
    EXPECT_TRUE(y->reversed());
    EXPECT_EQ(y->prev_out(), nullptr);
    EXPECT_EQ(outs(a), (Strings{"a>x"}));
    push_out(a, y);
    EXPECT_EQ(outs(a), (Strings{"a>y!", "a>x"}));
    EXPECT_EQ(x->prev_out(), &y->next_out);
    EXPECT_FALSE(x->reversed());
}

} // namespace
