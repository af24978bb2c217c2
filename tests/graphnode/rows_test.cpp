// rows_test.cpp -- layer assignment (rows.cpp) on small hand-built graphs: rows of each piece,
// the start list, the row table between pieces, a walk deeper than any stack, and the linear
// pass against the reference walk.

#include "tests/lib/graph_fixture.h"
#include "tests/lib/graph_compare.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <random>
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
        RowCase{"deeper visit moves c down",
                {"a b", "b c", "a c"},
                1,
                {{"a", 0}, {"b", 1}, {"c", 2}},
                2},
        RowCase{
            "cycle, all start", {"a b", "b c", "c a"}, 1, {{"a", 0}, {"b", 1}, {"c", 2}}, 2},
        RowCase{"two sources, one piece",
                {"a b", "c d"},
                1,
                {{"a", 0}, {"c", 0}, {"b", 1}, {"d", 1}},
                1},
        RowCase{"cycle is a second piece", {"a b", "c d", "d c"}, 2, {{"c", 0}, {"d", 1}}, 1},
        RowCase{"later piece takes y over",
                {"a y", "x z", "z x", "z y"},
                2,
                {{"a", 0}, {"x", 0}, {"z", 1}, {"y", 2}},
                2},
        RowCase{"self-loop alone", {"a a"}, 1, {{"a", 0}}, 0},
        RowCase{"repeated connection", {"a b", "a b"}, 1, {{"a", 0}, {"b", 1}}, 1}),
    TitleName());

TEST(RowAssignment, StartListRunsOldestFirst)
{
    Layout l({"a b", "b c", "c a"});
    Node *start = nullptr;
    select_start_nodes(l.g()->nodes, &start, &l.state.rows);
    Strings order;
    for (Node *node = start; node != nullptr; node = node->next) order.push_back(label(node));
    EXPECT_EQ(order, (Strings{"a", "b", "c"}));
    EXPECT_EQ(l.g()->nodes, nullptr);
    vertical_place(&start, l.g(), &l.state.rows, &l.call.poller);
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
    start_layout(l.g(), &l.state);
    l.pass(Stage::Rows);
    EXPECT_EQ(l.g()->max_row, n - 1);
    EXPECT_EQ(l.n("n999999")->row, n - 1);
}

} // namespace

namespace {

using graph_compare::Job;
using graph_compare::Words;

void reference_walk(Job &job)
{
    job.parts.rows = true;
}

// The budget that pauses the walk at once and a check that never gives up: the linear pass
// wherever the reached part has no cycle.
constexpr RowWalkTuning at_once{-1, LLONG_MAX};

void linear_at_once(Job &job)
{
    job.rows().tuning = at_once;
}

void as_shipped(Job &) {}

// The counter-example to rooting the linear pass at every start node: every node has an
// in-edge, so the start nodes reach one another, and n3 is placed last inside n4's visit.
const Words reached_start_nodes = {"n3 n4", "n5 n8", "n0 n1", "n4 n9", "n0 n1",
                                   "n2 n4", "n1 n0", "n2 n3", "n0 n2", "n1 n0",
                                   "n2 n6", "n5 n7", "n0 n5", "n0 n9"};

TEST(LinearPass, StartNodesReachedFromOthersAreNoRoots)
{
    Layout l(graph_compare::Job::pointers(reached_start_nodes));
    l.state.rows.tuning = at_once;
    l.pass(Stage::Rows);
    EXPECT_EQ(l.state.rows.counts.linear, 1);
    EXPECT_EQ(l.row(1), (Strings{"n3", "n6", "n8", "n7"}));
    for (int route = 0; route < 2; route++) {
        graph_compare::expect_same_layout(reached_start_nodes, route, 0, reference_walk,
                                          linear_at_once);
    }
}

TEST(LinearPass, BudgetTripsOnRewalkingAndTheResultStays)
{
    // A chain with a hub above every node: the walk places each chain node again deeper
    // (n * n / 2 placements), so the budget trips, the walk is undone, and the linear pass
    // places the piece.
    Words words;
    for (int i = 1; i < 60; i++)
        words.push_back("c" + std::to_string(i - 1) + " c" + std::to_string(i));
    for (int i = 2; i < 60; i++) words.push_back("c0 c" + std::to_string(i));
    Layout l(graph_compare::Job::pointers(words));
    l.all_passes();
    EXPECT_EQ(l.state.rows.counts.pauses, 1);
    EXPECT_EQ(l.state.rows.counts.linear, 1);
    EXPECT_EQ(l.n("c59")->row, 59);
    graph_compare::expect_same_layout(words, 1, 1, reference_walk, as_shipped);
}

TEST(LinearPass, ACycleInTheReachedPartTakesTheCoreWalkOrKeepsTheWalk)
{
    // The same with a two-cycle near the chain's head that the hub enters at both its
    // nodes (c0 -> c1 and c0 -> c2): no dominating node closes it, so the check finds a core
    // (c0, c1, c2) for the core walk.
    Words words;
    for (int i = 1; i < 60; i++)
        words.push_back("c" + std::to_string(i - 1) + " c" + std::to_string(i));
    for (int i = 2; i < 60; i++) words.push_back("c0 c" + std::to_string(i));
    words.push_back("c2 c1");
    Layout l(graph_compare::Job::pointers(words));
    l.all_passes();
    const RowWalkCounts &counts = l.state.rows.counts;
    EXPECT_EQ(counts.pauses, 1);
    EXPECT_EQ(counts.core, 1);
    EXPECT_EQ(counts.linear + counts.dominated, 0);
    graph_compare::expect_same_layout(words, 1, 0, reference_walk, [](Job &) {});
}

TEST(LinearPass, OversizedCheckWaitsForTheWalk)
{
    // Hub h reaches a long chain d last, after a chain x that it places again and again: at
    // the walk's first pauses the reached part (d included) is too large for the work done,
    // so the check gives up and the walk goes on, until the work has grown enough.
    Words words;
    for (int i = 1; i < 1000; i++)
        words.push_back("d" + std::to_string(i - 1) + " d" + std::to_string(i));
    for (int i = 1; i < 60; i++)
        words.push_back("x" + std::to_string(i - 1) + " x" + std::to_string(i));
    words.push_back("h d0");
    words.push_back("h x0");
    for (int i = 2; i < 60; i++) words.push_back("h x" + std::to_string(i));
    const RowWalkTuning none{0, 0};
    auto no_floor = [&](Job &job) { job.rows().tuning = none; };
    Layout l(graph_compare::Job::pointers(words));
    l.state.rows.tuning = none;
    l.all_passes();
    EXPECT_GE(l.state.rows.counts.oversized, 2);
    EXPECT_EQ(l.state.rows.counts.linear, 1);
    graph_compare::expect_same_layout(words, 1, 1, reference_walk, no_floor);
}

// Which of the linear pass's cases a pass met, as seen from outside: the pass was placed by
// it, it took over named nodes or route nodes of earlier pieces.
struct Coverage {
    long linear = 0, paused = 0, cyclic = 0, oversized = 0, restored = 0;
    long taken_named = 0, taken_route = 0, paused_taken = 0;
};

// What one way of laying a job out met, pass after pass: its counts, and every node that
// an earlier pass placed, for spotting take-overs after the next.
struct Tracker {
    Coverage *seen;
    std::vector<const Node *> before;
    RowWalkCounts counts;

    void after_pass(Job &job)
    {
        const bool was_linear = job.rows().counts.linear > counts.linear;
        counts = job.rows().counts;
        bool named = false, routed = false;
        for (const Node *node : before) {
            if (node->prev_link != nullptr) (node->name ? named : routed) = true;
        }
        if (was_linear) {
            seen->linear++;
            seen->taken_named += named;
            seen->taken_route += routed;
            seen->paused_taken += named && job.rows().tuning.reach_floor != at_once.reach_floor;
        }
        before.clear();
        for (const Node &node : job.g()->named_nodes) {
            if (node.state == WalkState::Placed) before.push_back(&node);
        }
        for (const Node &node : job.g()->route_nodes) before.push_back(&node);
    }

    void add_counts() const
    {
        seen->paused += counts.pauses;
        seen->cyclic += counts.dominated + counts.core;  // checks that met a cycle
        seen->oversized += counts.oversized;
        seen->restored += counts.restored;
    }
};

TEST(LinearPass, RandomGraphsMatchTheReferenceWalk)
{
    std::mt19937 rng(20240521);
    Coverage seen;
    const int graphs = 1500;
    for (int k = 0; k < graphs; k++) {
        const auto shape = static_cast<graph_compare::Shape>(
            k % static_cast<int>(graph_compare::Shape::Count));
        const Words words = graph_compare::random_words(rng, shape, 40);
        const int route = static_cast<int>(rng() % 2);
        const int merge = static_cast<int>(rng() % 2);
        const long long slack = static_cast<long long>(rng() % 6) - 1;
        const long long floor = (rng() % 2) ? 0 : 4096;
        // The linear pass at once; budgets that trip early, with and without the check's
        // floor; the command's own settings.  The rows stage must clear the marks it
        // leaves: the state text shows every node's marks, so a leftover is a difference.
        const std::vector<std::function<void(Job &)>> settings = {
            linear_at_once,
            [&](Job &job) { job.rows().tuning = {slack, floor}; },
            as_shipped,
            [](Job &job) { job.rows().tuning.slack = 0; },
        };
        std::vector<Tracker> trackers(settings.size(), Tracker{&seen, {}, {}});
        std::vector<graph_compare::Variant> variants;
        for (std::size_t v = 0; v < settings.size(); v++) {
            variants.push_back(
                {settings[v], [&trackers, v](Job &job) { trackers[v].after_pass(job); }});
        }
        const bool same =
            graph_compare::expect_same_layouts(words, route, merge, reference_walk, variants);
        for (const Tracker &tracker : trackers) tracker.add_counts();
        if (!same) break;
    }
    std::printf(
        "pauses %ld: linear passes %ld (with named take-overs %ld, %ld of them after a "
        "pause; with route-node take-overs %ld; restored %ld), cyclic %ld, oversized %ld\n",
        seen.paused, seen.linear, seen.taken_named, seen.paused_taken, seen.taken_route,
        seen.restored, seen.cyclic, seen.oversized);
    EXPECT_GT(seen.linear, graphs);
    EXPECT_GT(seen.taken_named, 50);
    EXPECT_GT(seen.paused_taken, 10);
    EXPECT_GT(seen.taken_route, 10);
    EXPECT_GT(seen.restored, 10);
    EXPECT_GT(seen.cyclic, 100);
    EXPECT_GT(seen.oversized, 100);
}

} // namespace

namespace {

using namespace graph_fixture;
using graph_compare::Words;

// The graphs of budget.tcl (pinned in budget.crc): see there.
Words budget_words(int n, int k)
{
    Words words = {"d1 e", "r s", "s u1", "u1 u2", "u2 u3",
                   "u3 t", "s t", "r t",  "x c0",  "c0 c1"};
    auto c = [](int i) { return "c" + std::to_string(i); };
    for (int i = 2; i < n; i++) words.push_back(c(i - 1) + " " + c(i));
    for (const char *w : {"x d0", "d0 d1"}) words.push_back(w);
    for (int i = 2; i < n; i++) {
        words.push_back("c0 " + c(i));
        if (i % 7 == 0) words.push_back("c0 " + c(i));
    }
    for (const std::string &w : {c(k) + " s", c(k) + " u2", c(n - 1) + " t"})
        words.push_back(w);
    for (const char *w : {"x y", "x y", "y x", "y x"}) words.push_back(w);
    return words;
}

TEST(BudgetGraphs, TripTheBudgetInTheCommandsSettings)
{
    struct Case { int n, k; };
    for (Case c : {Case{60, 5}, Case{60, 40}, Case{90, 3}, Case{75, 20}}) {
        for (int route = 0; route < 2; route++) {
            const Words words = budget_words(c.n, c.k);
            Layout l(graph_compare::Job::pointers(words), route, route);
            l.pass();                                      // r's piece
            const int s_row = l.n("s")->row;
            std::vector<const Node *> routes;
            for (const Node &node : l.g()->route_nodes) routes.push_back(&node);
            l.pass(Stage::Rows);                           // the chain's pass
            const RowWalkCounts &counts = l.state.rows.counts;
            EXPECT_EQ(counts.pauses, 1) << c.n << " " << c.k;
            EXPECT_EQ(counts.linear, 1);
            EXPECT_GT(counts.restored, 0);                 // s, t, u2 at least
            EXPECT_GT(l.n("s")->row, s_row);               // taken over after the undo
            EXPECT_NE(l.n("s")->prev_link, nullptr);
            // s's route nodes (towards t) come along, r's stay.
            int taken = 0;
            for (const Node *node : routes) taken += node->prev_link != nullptr;
            EXPECT_EQ(taken, route ? 3 : 0);
            EXPECT_EQ(l.n("d1")->row, 1);                  // a start node, no root
            l.pass(Stage::Columns);
            l.all_passes();                                // x y take the hub over
            EXPECT_EQ(l.passes, 3);
            EXPECT_NE(l.n("c0")->row, 0);
            graph_compare::expect_same_layout(words, route, route, reference_walk, as_shipped);
        }
    }
}

} // namespace
