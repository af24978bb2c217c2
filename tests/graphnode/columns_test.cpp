// columns_test.cpp -- horizontal placement (columns.cpp) on small hand-built graphs and rows:
// final columns, the spreading of a row, its stable sort, the rounding of mean columns, and
// the sweeps over row arrays against the sweeps over the row lists.

#include "columns/piece.h"
#include "tests/lib/graph_fixture.h"
#include "tests/lib/graph_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    for (const auto &[name, column] : c.columns)
        EXPECT_EQ(l.n(name.c_str())->column, column) << name;
    EXPECT_EQ(l.g()->right_column, c.right_column);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Columns,
    testing::Values(
        ColumnCase{"two children", {"a b", "a c"}, 0, {{"a", 3}, {"b", 0}, {"c", 6}}, 6},
        ColumnCase{"three children",
                   {"a b", "a c", "a d"},
                   0,
                   {{"b", 0}, {"c", 6}, {"d", 12}, {"a", 6}},
                   12},
        ColumnCase{"second piece at 6",
                   {"a b", "c d", "d c"},
                   0,
                   {{"a", 0}, {"b", 0}, {"c", 6}, {"d", 6}},
                   6},
        ColumnCase{"taken-over node moves",
                   {"a y", "x z", "z x", "z y"},
                   0,
                   {{"a", 0}, {"x", 6}, {"z", 6}, {"y", 6}},
                   6},
        ColumnCase{"route node beside named",
                   {"a b", "b c", "a c"},
                   1,
                   {{"a", 2}, {"b", 4}, {"c", 2}},
                   4},
        ColumnCase{"single row", {"a a", "b b"}, 0, {{"b", 0}, {"a", 6}}, 6}),
    TitleName());

TEST(Columns, RouteNodeColumn)
{
    Layout l({"a b", "b c", "a c"}, 1);
    l.all_passes();
    EXPECT_EQ(l.g()->route_nodes.front().column, 0);
}

// A row for hor_distrib_row, in list order: 'n' named, 'r' route, as slots 0 .. n - 1 of a
// column state.
struct Row {
    ColumnState state;
    Row(const std::string &kinds, const std::vector<int> &columns)
    {
        state.column = columns;
        for (char kind : kinds) {
            state.shape.push_back(kind == 'n' ? shape_named : 0);
        }
        state.row_buffer.resize(kinds.size());
        state.sort_scratch.resize(kinds.size());
    }
    void spread() { hor_distrib_row(0, static_cast<int>(state.column.size()), &state); }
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
    Row row(c.kinds, c.before);
    row.spread();
    EXPECT_EQ(row.state.column, c.after);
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

TEST(Distribution, SortIsStable)
{
    // Rows short and long, their columns spread over a few columns to most of the int
    // range, negative ones included, named and route nodes mixed: the sort must keep row
    // order among equal columns, as a stable sort does, whatever way it sorts.
    struct Case { int n; long long spread; long long least; };
    std::mt19937 rng(2707);
    for (Case c : {Case{20, 4, 0}, Case{40, 4, 0}, Case{40, 300, -150}, Case{500, 3, -1},
                   Case{500, 70000, -35000}, Case{3000, 1LL << 24, 5},
                   Case{3000, 4000000000LL, -2000000000LL}}) {
        std::string kinds;
        std::vector<int> columns;
        for (int i = 0; i < c.n; i++) {
            kinds += (rng() % 3 == 0) ? 'r' : 'n';
            const auto offset =
                static_cast<long long>(rng() % static_cast<unsigned long long>(c.spread));
            columns.push_back(static_cast<int>(c.least + offset));
        }
        std::vector<int> expected(columns.size());
        for (std::size_t i = 0; i < expected.size(); i++) expected[i] = static_cast<int>(i);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            return columns[static_cast<std::size_t>(a)] < columns[static_cast<std::size_t>(b)];
        });
        Row row(kinds, columns);
        row.spread();
        std::vector<int> sorted;
        for (const RowEntry &entry : row.state.row_buffer) sorted.push_back(entry.slot);
        EXPECT_EQ(sorted, expected) << c.n << " nodes over " << c.spread;
    }
}

// A job laid out up to the column stage and indexed for it, its named nodes' columns set.
struct Indexed {
    Layout l;
    ColumnState state;
    Indexed(const std::vector<const char *> &words, const std::map<std::string, int> &columns)
        : l(words)
    {
        l.pass(Stage::Density);
        for (const auto &[name, column] : columns) l.n(name.c_str())->column = column;
        index_piece(l.g(), &state, &l.call.poller);
    }
    int slot(const char *name)
    {
        return state.slot_of[static_cast<std::size_t>(l.n(name)->index)];
    }
    // Moves a node with hor_move_node, its entries after those of the slots before it.
    int move(const char *name, int in_weight, int out_weight)
    {
        const auto s = static_cast<std::size_t>(slot(name));
        std::size_t wide = 0;
        auto entries = [&](std::size_t t) -> std::uint32_t {
            const std::uint32_t n = state.shape[t] & shape_wide;
            return n == shape_wide ? state.wide[wide++] : n;
        };
        std::uint32_t first = 0;
        for (std::size_t t = 0; t < s; t++) first += entries(t);
        hor_move_node(static_cast<int>(s), first, first + entries(s), in_weight, out_weight,
                      &state);
        return state.column[s];
    }
};

TEST(Rounding, HalvesAwayFromZero)
{
    struct Case { int c1, c2, want; };
    for (Case c :
         {Case{0, 3, 2}, Case{-3, 0, -2}, Case{0, 0, 0}, Case{1, 2, 2}, Case{-1, -2, -2}}) {
        Indexed x({"p x", "q x"}, {{"p", c.c1}, {"q", c.c2}});
        EXPECT_EQ(x.move("x", 1, 0), c.want) << c.c1 << " " << c.c2;
    }
}

TEST(Rounding, LongEdgesWeighLessOnlyAboveWeightOne)
{
    // x on row 3 has in-edges from p (row 2, column 0) and q (row 0, column 9).
    Indexed x({"q a", "a p", "p x", "q x"}, {{"p", 0}, {"q", 9}, {"x", 77}});
    ASSERT_EQ(x.l.n("x")->row, 3);
    ASSERT_EQ(x.l.n("p")->row, 2);
    ASSERT_EQ(x.l.n("q")->row, 0);
    EXPECT_EQ(x.move("x", 0, 1), 77);   // no out-edges: unchanged
    EXPECT_EQ(x.move("x", 2, 0), 3);    // weights 2 and 1: 9 / 3
    EXPECT_EQ(x.move("x", 1, 0), 5);    // weights 1 and 1: 9 / 2 = 4.5
    // q's out-edge to x (now at 5) is long too, its edge to a (at 0) is not: 5 / 3.
    EXPECT_EQ(x.move("q", 0, 2), 2);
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
        if (!graph_compare::expect_same_layout(words, route, merge, lists,
                                               [](graph_compare::Job &) {})) {
            break;
        }
    }
}

TEST(RowArrays, NodesWithManyEdgesMatchTheSweepsOverRowLists)
{
    // A hub with more out-edges than a slot's shape counts, a node with as many in-edges,
    // and a second hub between them, so that rows hold several such slots.
    graph_compare::Words words;
    for (int i = 0; i < 300; i++) {
        words.push_back("h c" + std::to_string(i));
        if (i % 2 == 0) words.push_back("c" + std::to_string(i) + " t");
        if (i < 140) words.push_back("g c" + std::to_string(i));
    }
    words.push_back("t h");
    auto lists = [](graph_compare::Job &job) { job.parts.columns = true; };
    for (int route = 0; route < 2; route++) {
        EXPECT_TRUE(graph_compare::expect_same_layout(words, route, route, lists,
                                                      [](graph_compare::Job &) {}));
    }
}

} // namespace
