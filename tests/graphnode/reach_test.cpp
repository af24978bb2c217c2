// reach_test.cpp -- the row walk on the part of the graph that a pass reaches (reach.h,
// dominators.cpp, cycles.cpp, reach_rows.cpp): dominated edges against a brute-force
// dominance on small graphs, the core on hand-built parts, the shapes that tell the paths
// apart, chains a million deep, and the rows, row orders and whole layouts of random cyclic
// graphs against the reference walk on every path.

#include "tests/lib/graph_fixture.h"
#include "tests/lib/graph_compare.h"

#include "layers/reach.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace graph_fixture;
using graph_compare::Job;
using graph_compare::Words;
using Pairs = std::vector<std::pair<int, int>>;

// A reached part of size slots from edges in out-edge order per slot; every slot fresh.
ReachGraph make_part(int size, const Pairs &edges, std::vector<int> starts)
{
    ReachGraph part;
    part.first.assign(static_cast<std::size_t>(size) + 1, 0);
    for (int s = 0; s < size; s++) {
        part.first[static_cast<std::size_t>(s)] = static_cast<int>(part.to.size());
        for (const auto &[from, to] : edges) {
            if (from == s) part.to.push_back(to);
        }
    }
    part.first[static_cast<std::size_t>(size)] = static_cast<int>(part.to.size());
    part.back.assign(part.to.size(), 0);
    part.base.assign(static_cast<std::size_t>(size), -1);
    part.starts = std::move(starts);
    return part;
}

// Whether every path from the roots to u passes v (v == u included), by search without v.
bool dominates(const ReachGraph &part, const std::vector<int> &roots, int v, int u)
{
    if (v == u) return true;
    std::vector<char> seen(static_cast<std::size_t>(part.size()), 0);
    std::vector<int> stack;
    for (int r : roots) {
        if (r != v && !seen[static_cast<std::size_t>(r)]) {
            seen[static_cast<std::size_t>(r)] = 1;
            stack.push_back(r);
        }
    }
    while (!stack.empty()) {
        const int x = stack.back();
        stack.pop_back();
        if (x == u) return false;
        for (int e = part.begin(x); e < part.end(x); e++) {
            const int y = part.to[static_cast<std::size_t>(e)];
            if (y != v && !seen[static_cast<std::size_t>(y)]) {
                seen[static_cast<std::size_t>(y)] = 1;
                stack.push_back(y);
            }
        }
    }
    return true;
}

TEST(DominatedEdges, MarkExactlyTheEdgesBackToADominatingNode)
{
    std::mt19937 rng(7);
    ReachScratch scratch;
    int reducible = 0, irreducible = 0;
    for (int k = 0; k < 3000; k++) {
        const int size = 2 + static_cast<int>(rng() % 11);
        Pairs edges;
        const int m = static_cast<int>(rng() % static_cast<unsigned>(3 * size));
        for (int i = 0; i < m; i++) {
            edges.emplace_back(static_cast<int>(rng() % static_cast<unsigned>(size)),
                               static_cast<int>(rng() % static_cast<unsigned>(size)));
        }
        ReachGraph part = make_part(size, edges, {});
        scratch.roots = {0};
        if (rng() % 3 == 0)
            scratch.roots.push_back(static_cast<int>(rng() % static_cast<unsigned>(size)));
        const bool acyclic = mark_dominated_edges(part, scratch);
        // Every reached edge: marked exactly when its end dominates its start.
        std::vector<char> reached(static_cast<std::size_t>(size), 0);
        for (int s : scratch.post) reached[static_cast<std::size_t>(s)] = 1;
        for (int u = 0; u < size; u++) {
            if (!reached[static_cast<std::size_t>(u)]) continue;
            for (int e = part.begin(u); e < part.end(u); e++) {
                const int v = part.to[static_cast<std::size_t>(e)];
                ASSERT_EQ(part.back[static_cast<std::size_t>(e)] != 0,
                          dominates(part, scratch.roots, v, u))
                    << "graph " << k << " edge " << u << "->" << v;
            }
        }
        // The answer: no cycle among the reached unmarked edges (Kahn's count).
        std::vector<int> indegree(static_cast<std::size_t>(size), 0);
        int nodes = 0;
        for (int u = 0; u < size; u++) {
            if (!reached[static_cast<std::size_t>(u)]) continue;
            nodes++;
            for (int e = part.begin(u); e < part.end(u); e++) {
                if (!part.back[static_cast<std::size_t>(e)])
                    indegree[static_cast<std::size_t>(part.to[static_cast<std::size_t>(e)])]++;
            }
        }
        std::vector<int> ready;
        for (int u = 0; u < size; u++) {
            if (reached[static_cast<std::size_t>(u)]
                && indegree[static_cast<std::size_t>(u)] == 0)
                ready.push_back(u);
        }
        int done = 0;
        while (!ready.empty()) {
            const int u = ready.back();
            ready.pop_back();
            done++;
            for (int e = part.begin(u); e < part.end(u); e++) {
                if (!part.back[static_cast<std::size_t>(e)]
                    && --indegree[static_cast<std::size_t>(
                           part.to[static_cast<std::size_t>(e)])]
                           == 0) {
                    ready.push_back(part.to[static_cast<std::size_t>(e)]);
                }
            }
        }
        ASSERT_EQ(acyclic, done == nodes) << "graph " << k;
        (acyclic ? reducible : irreducible)++;
    }
    EXPECT_GT(reducible, 500);
    EXPECT_GT(irreducible, 500);
}

struct CoreCase {
    const char *title;
    int size;
    Pairs edges;
    std::vector<int> core;
};

class Core : public testing::TestWithParam<CoreCase> {};

TEST_P(Core, IsWhatReachesACycleOfTheUnmarkedEdges)
{
    const CoreCase &c = GetParam();
    ReachGraph part = make_part(c.size, c.edges, {0});
    ReachScratch scratch;
    find_walk_roots(part, scratch);
    mark_dominated_edges(part, scratch);
    std::vector<int> core;
    EXPECT_EQ(find_core(part, scratch), static_cast<int>(c.core.size()));
    for (int s = 0; s < c.size; s++) {
        if (scratch.core[static_cast<std::size_t>(s)]) core.push_back(s);
    }
    EXPECT_EQ(core, c.core);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Core,
    testing::Values(
        // 1 <-> 2 entered at both ends from 0; 2 -> 3 -> 4 leads out.
        CoreCase{"two entries", 5, {{0, 1}, {1, 2}, {2, 1}, {0, 2}, {2, 3}, {3, 4}}, {0, 1, 2}},
        // The same loop entered at 1 only: 2 -> 1 is dominated, no core.
        CoreCase{"one entry", 5, {{0, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 4}}, {}},
        // A chain into the irreducible loop 3 <-> 4 from 2 and 1: everything above it.
        CoreCase{"chain above", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 3}, {1, 4}, {4, 5}},
                 {0, 1, 2, 3, 4}},
        // A dominated loop 1 <-> 2 beside an irreducible one 3 <-> 4: only the second and 0.
        CoreCase{"two loops", 5, {{0, 1}, {1, 2}, {2, 1}, {0, 3}, {0, 4}, {3, 4}, {4, 3}},
                 {0, 3, 4}}),
    TitleName());

TEST(WalkRoots, AreTheStartsNoEarlierStartReachesThroughFreshNodes)
{
    // 0 -> 1 -> 2 and 3 -> 4: starts 0, 2, 3, 4 in that order; 2 is reached from 0, 4 from 3.
    ReachGraph part = make_part(5, {{0, 1}, {1, 2}, {3, 4}}, {0, 2, 3, 4});
    ReachScratch scratch;
    find_walk_roots(part, scratch);
    EXPECT_EQ(scratch.roots, (std::vector<int>{0, 3}));
    // Through a node of an earlier piece, 2 is no longer sure to be placed before its turn.
    part.base[1] = 4;
    find_walk_roots(part, scratch);
    EXPECT_EQ(scratch.roots, (std::vector<int>{0, 2, 3}));
    // A later start reaching an earlier one does not take it.
    part = make_part(3, {{2, 0}, {0, 1}}, {0, 1, 2});
    find_walk_roots(part, scratch);
    EXPECT_EQ(scratch.roots, (std::vector<int>{0, 2}));
}

// ---- whole passes against the reference walk ------------------------------------------------

void reference_walk(Job &job) { job.parts.rows = true; }

// The budget that pauses the walk at once and a check that never gives up.
constexpr RowWalkTuning at_once{-1, LLONG_MAX};

void core_at_once(RowState &rows) { rows.tuning = at_once; }
void core_at_once_job(Job &job) { core_at_once(job.rows()); }

Words split_words(const char *list)
{
    Words words;
    std::string all(list), word;
    for (std::size_t i = 0; i <= all.size(); i++) {
        if (i == all.size() || all[i] == ',') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else if (!(word.empty() && all[i] == ' ')) {
            word += all[i];
        }
    }
    return words;
}

// Lays words out in one way and returns its counts; the layout is checked against the
// reference as well.
RowWalkCounts counts_of(const Words &words, const std::function<void(RowState &)> &set,
                        int route = 0)
{
    Layout l(Job::pointers(words), route);
    set(l.state.rows);
    l.all_passes();
    graph_compare::expect_same_layout(words, route, 0, reference_walk,
                                      [&](Job &job) { set(job.rows()); });
    return l.state.rows.counts;
}

TEST(ReachedPart, CuttingTheSearchsRetreatingEdgesIsNotEnough)
{
    // Reducible; a plain depth-first search's retreating edges include edges to nodes that
    // do not dominate their start, and cutting those puts n17 too high.
    const Words words =
        split_words("n5 n6, n13 n14, n17 n18, n18 n19, n19 n20, n20 n21, n21 n22, "
                    "n2 n5, n13 n17, n6 n9, n10 n16, n16 n17, n9 n18, n22 n10");
    Layout l(Job::pointers(words));
    core_at_once(l.state.rows);
    l.pass(Stage::Rows);
    EXPECT_EQ(l.n("n17")->row, 11);
    for (int route = 0; route < 2; route++) counts_of(words, core_at_once, route);
}

TEST(ReachedPart, InsideAnIrreducibleCycleAnEarlyVisitMovesTheCut)
{
    // The same rows upstream (u 3, x 2) with and without r -> p1 -> u, whose early, superseded
    // visit of u decides where the cycle a <-> b is cut.
    const char *with = "r w, r q, r p1, p1 u, q x, w w2, w2 u, x a, u b, a b, b a";
    const char *without = "r w, r q, q x, w w2, w2 u, x a, u b, a b, b a";
    for (const char *list : {with, without}) {
        const Words words = split_words(list);
        Layout l(Job::pointers(words));
        core_at_once(l.state.rows);
        l.pass(Stage::Rows);
        EXPECT_EQ(l.state.rows.counts.core, 1);
        EXPECT_EQ(l.n("u")->row, 3);
        EXPECT_EQ(l.n("x")->row, 2);
        EXPECT_EQ(l.n("a")->row, list == with ? 5 : 3);
        EXPECT_EQ(l.n("b")->row, list == with ? 4 : 4);
        counts_of(words, core_at_once);
    }
}

// The chain of n nodes with the extra words, all taken by the first pass at once.
Words chain_with(int n, const Words &extra)
{
    Words words;
    for (int i = 1; i < n; i++)
        words.push_back("n" + std::to_string(i - 1) + " n" + std::to_string(i));
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

TEST(ReachedPart, BackEdgeShapesTakeTheirPaths)
{
    // The shapes of the scaling benchmark at 400 nodes (K = 20), skip and fanall, through the
    // command's budget: which path each takes, and the same layout as the reference.
    const int n = 400, k = 20;
    Words skip, fanall;
    for (int i = 0; i + k < n; i += k)
        skip.push_back("n" + std::to_string(i) + " n" + std::to_string(i + k));
    for (int i = 2; i < n; i++) fanall.push_back("n0 n" + std::to_string(i));
    auto edge = [](int a, int b) { return "n" + std::to_string(a) + " n" + std::to_string(b); };
    struct Shape {
        const char *title;
        std::string back;
        bool dominated;                      // else a core
    } shapes[] = {
        {"end to start", edge(n - 1, 0), true},
        {"mid gap", edge(n / 2 + 10, n / 2 + 3), true},
        {"near-start span", edge(k + 5, 3), false},
        {"mid span", edge(n / 2 + k + 5, n / 2 + 3), false},
    };
    for (const Shape &shape : shapes) {
        for (const Words *hub : {&skip, &fanall}) {
            Words extra = *hub;
            extra.push_back(shape.back);
            const RowWalkCounts counts = counts_of(
                chain_with(n, extra), [](RowState &) {}, hub == &skip);
            // On fanall n0 reaches every node directly, so n0 alone dominates the others: only
            // the edge back to n0 is dominated, and the rest lead into a core (half of the
            // part or more, the walk's to take or leave).
            const bool dominated =
                hub == &skip ? shape.dominated : shape.back == edge(n - 1, 0);
            EXPECT_EQ(counts.dominated, dominated ? 1 : 0) << shape.title;
            if (hub == &skip) {
                EXPECT_EQ(counts.core, dominated ? 0 : 1) << shape.title;
            }
            EXPECT_EQ(counts.dominated + counts.core, 1) << shape.title;
        }
    }
    // The end span n(N-1) -> n(N-K-6): everything leads into it, so the core is all of the
    // part; the core walk takes it all the same.
    Words extra = skip;
    extra.push_back(edge(n - 1, n - k - 6));
    EXPECT_EQ(counts_of(chain_with(n, extra), [](RowState &) {}, 1).core, 1);
}

TEST(ReachedPart, MillionDeepChainsNeedNoDeepStack)
{
    // A chain with an edge back to its head (dominated), one with a loop near its head that
    // the head enters twice (a small core above a million-deep rest), and one whose core is
    // all of it, laid out against the reference node by node.
#ifdef __SANITIZE_ADDRESS__
    const int n = 250000; // deeper than any stack still, at a quarter the time
#else
    const int n = 1000000;
#endif
    auto edge = [](int a, int b) { return "n" + std::to_string(a) + " n" + std::to_string(b); };
    const std::vector<Words> extras = {{edge(n - 1, 0)},
                                       {edge(10, 3), edge(0, 5)},
                                       {edge(n - 1, n - 10), edge(0, n - 5)}};
    for (const Words &extra : extras) {
        const Words words = chain_with(n, extra);
        Layout a(Job::pointers(words)), b(Job::pointers(words));
        Node *start = nullptr;
        select_start_nodes(a.g()->nodes, &start, &a.state.rows);
        reference::vertical_place(&start, a.g(), &a.state.rows);
        core_at_once(b.state.rows);
        b.pass(Stage::Rows);
        EXPECT_EQ(b.state.rows.counts.dominated + b.state.rows.counts.core, 1);
        EXPECT_EQ(a.g()->max_row, b.g()->max_row);
        int differ = 0;
        for (int r = 0; r <= a.g()->max_row; r++) {
            const Node *x = a.g()->rows[static_cast<std::size_t>(r)];
            const Node *y = b.g()->rows[static_cast<std::size_t>(r)];
            for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
                differ += std::string(x->name) != y->name;
            }
            differ += (x != nullptr) + (y != nullptr);
        }
        EXPECT_EQ(differ, 0);
    }
}

// ---- random cyclic graphs ------------------------------------------------------------------

/*
 *----------------------------------------------------------------------
 * cyclic_words --
 *	A random graph with cycles of the kinds that tell the paths apart: a chain with
 *	skips ahead and edges back (to a node that dominates the edge's start or across a
 *	skip), or one of graph_compare's shapes with edges back among its nodes (the pieces
 *	shape gives later passes and take-overs of earlier pieces' nodes).
 * Results:
 *	The words.
 * Side effects:
 *	Draws from rng.
 *----------------------------------------------------------------------
 */
Words cyclic_words(std::mt19937 &rng, int k)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto edge = [](int a, int b) { return "n" + std::to_string(a) + " n" + std::to_string(b); };
    Words words;
    int n;
    if (k % 3 == 0) {
        n = 4 + pick(40);
        const int step = 2 + pick(6);
        for (int i = 1; i < n; i++) words.push_back(edge(i - 1, i));
        for (int i = pick(step); i + step < n; i += step + pick(2))
            words.push_back(edge(i, i + step));
        if (pick(3) == 0) for (int i = 2; i < n; i += 1 + pick(4)) words.push_back(edge(0, i));
        for (int b = 1 + pick(3); b > 0; b--) {
            const int to = pick(n), from = to + pick(n - to);
            words.push_back(edge(from, to));
        }
    } else {
        const auto shape = static_cast<graph_compare::Shape>(
            k % static_cast<int>(graph_compare::Shape::Count));
        words = graph_compare::random_words(rng, shape, 40);
        n = 40;
        for (int b = pick(4); b > 0; b--) words.push_back(edge(pick(n), pick(n)));
    }
    for (int d = pick(3); d > 0; d--)
        words.push_back(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
    for (int loops = pick(3); loops > 0; loops--) {
        const int a = pick(n);
        words.push_back(edge(a, a));
    }
    if (pick(3) != 0) std::shuffle(words.begin(), words.end(), rng);
    return words;
}

// Which paths the variants took, over all graphs.
struct Seen {
    long long linear = 0, dominated = 0, core = 0, restored = 0;
    void add(const RowWalkCounts &c)
    {
        linear += c.linear;
        dominated += c.dominated;
        core += c.core;
        restored += c.restored;
    }
};

/*
 *----------------------------------------------------------------------
 * same_as_reference --
 *	Lays words out by the reference walk and by each variant, pass by pass, and expects
 *	the same state after every pass's rows (row lists, max_row, every node's row, state
 *	and fields) and after its last stage (columns, routes, edges: all the callbacks say).
 * Results:
 *	True when all were the same.
 * Side effects:
 *	Adds the variants' counts to seen; a test failure at the first difference.
 *----------------------------------------------------------------------
 */
bool same_as_reference(const Words &words, int route, int merge,
                       const std::vector<std::function<void(Job &)>> &variants, Seen &seen)
{
    std::vector<std::string> texts;
    {
        Job a(words, route, merge, reference_walk);
        while (a.g()->nodes != nullptr) {
            a.pass([&](Stage stage) {
                if (stage == Stage::Rows || stage == Stage::Columns) texts.push_back(a.text());
            });
        }
    }
    for (std::size_t v = 0; v < variants.size(); v++) {
        Job b(words, route, merge, variants[v]);
        std::size_t i = 0;
        bool same = true;
        while (same && b.g()->nodes != nullptr && i < texts.size()) {
            b.pass([&](Stage stage) {
                if (!same || (stage != Stage::Rows && stage != Stage::Columns)) return;
                const std::string text = b.text();
                if (text != texts[i]) {
                    std::string list;
                    for (const std::string &w : words) list += "{" + w + "} ";
                    ADD_FAILURE() << "variant " << v << " route " << route << " merge " << merge
                                  << " text " << i << "\nwords: " << list << "\nreference:\n"
                                  << texts[i] << "\nother:\n" << text;
                    same = false;
                }
                i++;
            });
        }
        if (same && (i != texts.size() || b.g()->nodes != nullptr)) {
            ADD_FAILURE() << "variant " << v << " takes another number of passes";
            same = false;
        }
        seen.add(b.rows().counts);
        if (!same) return false;
    }
    return true;
}

TEST(ReachedPart, RandomCyclicGraphsMatchTheReferenceWalk)
{
    // ZAVI_REACH_GRAPHS sets the number of graphs (a soak run takes more).
    const char *env = std::getenv("ZAVI_REACH_GRAPHS");
    const int graphs = env != nullptr ? std::atoi(env) : 4000;
    std::mt19937 rng(20260526);
    Seen seen;
    for (int k = 0; k < graphs; k++) {
        const Words words = cyclic_words(rng, k);
        const int route = static_cast<int>(rng() % 2);
        const int merge = route != 0 && rng() % 2 == 0;
        const long long slack = static_cast<long long>(rng() % 6) - 1;
        const long long floor = (rng() % 2) ? 0 : 4096;
        const std::vector<std::function<void(Job &)>> variants = {
            core_at_once_job,
            [](Job &job) {
                job.parts.rows = true;
                job.parts.reorder = true;
            },
            [](Job &) {},
            [&](Job &job) { job.rows().tuning = {slack, floor}; },
        };
        if (!same_as_reference(words, route, merge, variants, seen)) break;
    }
    std::printf("passes placed: linear %lld, without dominated edges %lld, core walk %lld; "
                "restored %lld\n",
                seen.linear, seen.dominated, seen.core, seen.restored);
    if (graphs >= 4000) {
        EXPECT_GT(seen.dominated, graphs * 2 / 5);
        EXPECT_GT(seen.core, graphs / 3);
        EXPECT_GT(seen.restored, 80);
    }
}

} // namespace
