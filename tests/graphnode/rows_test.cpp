// rows_test.cpp -- layer assignment (rows.cpp) on small hand-built graphs: rows of each piece,
// the start list, the row table between pieces, and a walk deeper than any stack.

#include "tests/lib/graph_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace graph_fixture;

struct RowCase {
    const char *title;
    std::vector<const char *> words;
    int passes;                               // passes to run
    std::map<std::string, int> rows;          // expected rows after them
    int max_row;                              // after the last pass
};

class RowAssignment : public testing::TestWithParam<RowCase> {};

TEST_P(RowAssignment, RowsAndPieces)
{
    const RowCase &c = GetParam();
    Layout l(c.words);
    for (int i = 0; i < c.passes; i++) l.pass(i + 1 == c.passes ? Stage::Rows : Stage::Columns);
    EXPECT_EQ(l.g()->nodes, nullptr) << "unplaced nodes left";
    for (const auto &[name, row] : c.rows) EXPECT_EQ(l.n(name.c_str())->row, row) << name;
    EXPECT_EQ(l.g()->max_row, c.max_row);
    expect_rows_consistent(l.g());
}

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
    TitleName());

TEST(RowAssignment, StartListRunsOldestFirst)
{
    Layout l({"a b", "b c", "c a"});
    Node *start = nullptr;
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
    l.pass(Stage::Rows);
    EXPECT_EQ(l.row(0), (Strings{"a"}));
    EXPECT_EQ(l.row(1), (Strings{"b"}));
    EXPECT_EQ(unplaced(l.g()), (Strings{"d", "c"}));
}

TEST(RowAssignment, ClearingTheRowsDropsEarlierPiecesOutOfTheirLists)
{
    Layout l({"a b", "c d", "d c"});
    l.pass();
    l.pass(Stage::Rows);
    for (const char *name : {"a", "b"}) {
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
    char word[32];
    for (int i = 0; i < n - 1; i++) {
        std::snprintf(word, sizeof word, "n%d n%d", i, i + 1);
        ASSERT_EQ(read_edge(interp(), word, l.g()), TCL_OK);
    }
    set_node_incount(l.g()->nodes);
    l.pass(Stage::Rows);
    EXPECT_EQ(l.g()->max_row, n - 1);
    EXPECT_EQ(l.n("n999999")->row, n - 1);
}

} // namespace
