// columns_test.cpp -- horizontal placement (columns.cpp) on small hand-built graphs and rows:
// final columns, the spreading of a row, its stable sort, the rounding of mean columns, and
// the sweeps over row arrays against the sweeps over the row lists.

#include "tests/lib/graph_fixture.h"
#include "tests/lib/graph_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace graph_fixture;

struct ColumnCase {
    const char *title;
    std::vector<const char *> words;
    int route;
    std::map<std::string, int> columns;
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
    TitleName());

TEST(Columns, RouteNodeColumn)
{
    Layout l({"a b", "b c", "a c"}, 1);
    l.all_passes();
    EXPECT_EQ(l.g()->route_nodes.front().column, 0);
}

// A row of standalone nodes for hor_distrib_row: 'n' named, 'r' route.
struct RowNodes {
    std::deque<Node> nodes;
    Node *head = nullptr;
    RowNodes(const std::string &kinds, const std::vector<int> &columns)
    {
        for (size_t i = kinds.size(); i-- > 0;) {       // head insertion: build from the end
            Node &node = nodes.emplace_back();
            if (kinds[i] == 'n') node.name = "n";
            node.column = columns[i];
            node_insert(&head, &node);
        }
    }
    // Spreads the row with hor_distrib_row, its nodes taken in list order.
    void spread(ColumnState *state) const
    {
        std::vector<Node *> nodes;
        for (Node *node = head; node != nullptr; node = node->next) nodes.push_back(node);
        hor_distrib_row(nodes.data(), nodes.data() + nodes.size(), state);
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
    ColumnState state;
    RowNodes row(c.kinds, c.before);
    row.spread(&state);
    EXPECT_EQ(row.columns(), c.after);
}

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
        columns.push_back((i * 7) % 4);
    }
    RowNodes row(kinds, columns);
    std::vector<Node *> expected;
    for (Node *node = row.head; node != nullptr; node = node->next) expected.push_back(node);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Node *a, const Node *b) { return a->column < b->column; });
    ColumnState state;
    row.spread(&state);
    std::vector<Node *> sorted;
    for (const RowEntry &entry : state.row_buffer) sorted.push_back(entry.node);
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
    hor_move_node(l.n("x"), 1, 0);   // weights 1 and 1: 9 / 2 = 4.5
    EXPECT_EQ(l.n("x")->column, 5);
    l.n("x")->column = 77;
    hor_move_node(l.n("x"), 0, 1);   // no out-edges: unchanged
    EXPECT_EQ(l.n("x")->column, 77);
}

TEST(RowArrays, RandomGraphsMatchTheSweepsOverRowLists)
{
    std::mt19937 rng(3301);
    auto lists = [](graph_compare::Job &job) { job.parts.columns = true; };
    for (int k = 0; k < 1500; k++) {
        const auto shape = static_cast<graph_compare::Shape>(
            k % static_cast<int>(graph_compare::Shape::Count));
        const graph_compare::Words words = graph_compare::random_words(rng, shape, 40);
        const int route = static_cast<int>(rng() % 2);
        const int merge = static_cast<int>(rng() % 2);
        if (!graph_compare::expect_same_layout(words, route, merge, lists, [](graph_compare::Job &) {})) {
            break;
        }
    }
}

} // namespace
