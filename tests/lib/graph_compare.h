// graph_compare.h -- what the tests of the layout's fast paths share: random connection words
// of many shapes, a pass of the driver run stage by stage with a look after each stage, and the
// text of a whole job's state, so that a job laid out one way can be compared with the same job
// laid out the reference way.
//
// Include after tests/lib/graph_fixture.h.
#pragma once

#include "tests/lib/graph_fixture.h"
#include "tests/lib/reference_layout.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace graph_compare {

using Words = std::vector<std::string>;

// The shapes that random_words draws from.
enum class Shape { Uniform, Dag, DagBackEdges, Clusters, ChainHub, Passes, Count };

/*
 *----------------------------------------------------------------------
 * random_words --
 *	Connection words of a random graph of the given shape with up to max_nodes nodes: uniform
 *	edges (cycles of every length); a DAG over a random order of the nodes, with or without a few
 *	edges against it; clusters with cycles joined by edges both ways (so that later passes take
 *	over earlier pieces' nodes and route nodes); a chain with hubs that reach ahead; pieces that
 *	later passes lay out one by one (each from a node whose in-edges all come from a two-cycle
 *	laid out after it), with edges into every earlier piece, acyclic apart from those cycles.
 *	Some words come twice, some are self-loops, and the order is shuffled.
 * Results:
 *	The words.
 * Side effects:
 *	Draws from rng.
 *----------------------------------------------------------------------
 */
inline Words random_words(std::mt19937 &rng, Shape shape, int max_nodes)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int n = 2 + pick(max_nodes - 1);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    auto name = [&](int i) { return "n" + std::to_string(order[static_cast<std::size_t>(i)]); };
    Words words;
    auto edge = [&](int a, int b) { words.push_back(name(a) + " " + name(b)); };
    const int m = n / 2 + pick(2 * n + 1);
    switch (shape) {
    case Shape::Uniform:
        for (int k = 0; k < m; k++) edge(pick(n), pick(n));
        break;
    case Shape::Dag:
    case Shape::DagBackEdges:
        for (int k = 0; k < m; k++) {
            int a = pick(n), b = pick(n);
            if (a != b) edge(std::min(a, b), std::max(a, b));
        }
        if (shape == Shape::DagBackEdges) {
            for (int k = 1 + pick(3); k > 0; k--) {
                int a = pick(n), b = pick(n);
                edge(std::max(a, b), std::min(a, b));
            }
        }
        break;
    case Shape::Clusters: {
        const int clusters = 2 + pick(4);
        auto cluster = [&](int i) { return i % clusters; };
        for (int k = 0; k < m; k++) {
            int a = pick(n), b = pick(n);
            // Most edges stay inside a cluster, and run forward there; a few go backward
            // (cycles), a few between clusters, either way.
            int roll = pick(10);
            if (roll < 7 && cluster(a) != cluster(b)) b = a + clusters * (1 + pick(2));
            if (b >= n) b = cluster(a);
            if (roll < 6 && a > b) std::swap(a, b);
            edge(a, b);
        }
        break;
    }
    case Shape::Passes: {
        // Piece 0 is a random DAG; piece j > 0 hangs from t_j, whose j in-edges come from
        // the two-cycle c_j d_j, which has more in-edges still, so that t_j starts a pass of
        // its own, the j-th, and the two-cycles come last.  Nodes 0 .. n-1 are the pieces'
        // bodies; the cycle nodes are named apart.
        const int pieces = 2 + pick(4);
        auto piece = [&](int i) { return i % pieces; };
        for (int k = 0; k < m; k++) {
            int a = pick(n), b = pick(n);
            if (a == b) continue;
            // Within a piece edges run from lower to higher numbers; between pieces from
            // the later piece to the earlier one.
            if (piece(a) == piece(b) ? a > b : piece(a) < piece(b)) std::swap(a, b);
            edge(a, b);
        }
        // Every other node of a later piece hangs from t_j too, twice, so that no node but
        // piece 0's is a source.
        for (int i = pieces; i < n; i++) {
            if (piece(i) != 0) {
                edge(piece(i), i);
                edge(piece(i), i);
            }
        }
        for (int j = 1; j < pieces && j < n; j++) {
            const std::string t = name(j), c = "c" + std::to_string(j),
                              d = "d" + std::to_string(j);
            for (int k = 0; k < j; k++) words.push_back(c + " " + t);
            for (int k = 0; k <= pieces; k++) {
                words.push_back(c + " " + d);
                words.push_back(d + " " + c);
            }
        }
        break;
    }
    case Shape::ChainHub:
    case Shape::Count: {
        for (int i = 1; i < n; i++) edge(i - 1, i);
        const int hubs = 1 + pick(3);
        for (int h = 0; h < hubs; h++) {
            const int hub = pick(n);
            const int step = 1 + pick(4);
            for (int i = hub + 2; i < n; i += step) edge(hub, i);
        }
        if (pick(2) == 0) edge(pick(n), pick(n));
        break;
    }
    }
    for (int k = pick(3); k > 0 && !words.empty(); k--) {
        words.push_back(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
    }
    for (int k = pick(3); k > 0; k--) {
        int a = pick(n);
        edge(a, a);
    }
    if (words.empty()) edge(0, 1);
    // Shuffle most of the time; keep the shapes' own order now and then.
    if (pick(4) != 0) std::shuffle(words.begin(), words.end(), rng);
    return words;
}

/*
 *----------------------------------------------------------------------
 * state_text --
 *	The whole state of a job as text: max_row, node_count, right_column; every row list; the
 *	unplaced list; every node (named nodes in the order they were made, then route nodes as *0,
 *	*1, ...) with its row, column, the row stage's entry for it (walk state, mark, in-count) and
 *	both edge lists in order; every edge (connections c0, c1, ..., chain edges k0, ...) with its
 *	ends.
 * Results:
 *	The text.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
inline std::string state_text(Graph *g, const RowState &rows)
{
    std::unordered_map<const Node *, std::string> node_id;
    for (const Node &node : g->named_nodes) node_id[&node] = graph_fixture::label(&node);
    int k = 0;
    for (const Node &node : g->route_nodes) node_id[&node] = "*" + std::to_string(k++);
    std::unordered_map<const Edge *, std::string> edge_id;
    k = 0;
    for (const Edge &e : g->connections) edge_id[&e] = "c" + std::to_string(k++);
    k = 0;
    for (const Edge &e : g->chain_edges) edge_id[&e] = "k" + std::to_string(k++);

    std::string out = "max_row " + std::to_string(g->max_row) + " nodes "
                      + std::to_string(g->node_count) + " right "
                      + std::to_string(g->right_column) + "\n";
    for (std::size_t r = 0; r < g->rows.size(); r++) {
        if (g->rows[r] == nullptr) continue;
        out += "row " + std::to_string(r) + ":";
        for (const Node *node = g->rows[r]; node != nullptr; node = node->next) {
            out += " " + node_id[node];
        }
        out += "\n";
    }
    out += "unplaced:";
    for (const Node *node = g->nodes; node != nullptr; node = node->next)
        out += " " + node_id[node];
    out += "\n";
    auto node_line = [&](const Node &node) {
        const auto index = static_cast<std::size_t>(node.index);
        const bool known = index < rows.incount.size();
        const ReachMark mark = index < rows.mark.size() ? rows.mark[index] : ReachMark::None;
        const int incount = known ? rows.incount[index] : 0;
        char head[160];
        std::snprintf(
            head, sizeof head, "%s row %d col %d state %d mark %d in %d linked %d out",
            node_id[&node].c_str(), node.row, node.column, static_cast<int>(node.state),
            static_cast<int>(mark), incount, node.prev_link != nullptr);
        out += head;
        for (const Edge *e = node.out_edges; e != nullptr; e = e->next_out)
            out += " " + edge_id[e];
        out += " in";
        for (const Edge *e = node.in_edges; e != nullptr; e = e->next_in)
            out += " " + edge_id[e];
        out += "\n";
    };
    for (const Node &node : g->named_nodes) node_line(node);
    for (const Node &node : g->route_nodes) node_line(node);
    auto edge_line = [&](const Edge &e) {
        out += edge_id[&e] + " " + node_id[e.from] + ">" + node_id[e.to]
               + (e.reversed() ? " reversed\n" : "\n");
    };
    for (const Edge &e : g->connections) edge_line(e);
    for (const Edge &e : g->chain_edges) edge_line(e);
    return out;
}

// A job built from words, with the settings a comparison gives it before layout: which
// stages run the reference way, and the row walk's budget.
struct Job {
    graph_fixture::Layout layout;
    reference::Parts parts;
    int offset = 0;

    Job(const Words &words, int route, int merge, const std::function<void(Job &)> &set)
        : layout(pointers(words), route, merge)
    {
        set(*this);
    }

    Graph *g() { return layout.g(); }
    RowState &rows() { return layout.state.rows; }

    // One pass, stage by stage, calling look after each.
    void pass(const std::function<void(Stage)> &look)
    {
        offset =
            reference::pass_by_stages(g(), &layout.state, &layout.call, offset, parts, look);
    }

    std::string text() { return state_text(g(), rows()); }

    static std::vector<const char *> pointers(const Words &words)
    {
        std::vector<const char *> list;
        for (const std::string &w : words) list.push_back(w.c_str());
        return list;
    }
};

// One way of laying a job out for expect_same_layouts: how the job is set up, and what is
// looked at after each of its passes (may be empty).
struct Variant {
    std::function<void(Job &)> set;
    std::function<void(Job &)> after_pass;
};

/*
 *----------------------------------------------------------------------
 * expect_same_layouts --
 *	Lays the words out pass by pass and stage by stage, once as reference sets the job up
 *	and once for each variant, and expects every variant's state to be the same text as
 *	the reference's after every stage.
 * Results:
 *	True when they were; on the first difference, a test failure naming the words, the
 *	variant, the pass and the stage, and false.
 * Side effects:
 *	Those of the variants' after_pass.
 *----------------------------------------------------------------------
 */
inline bool expect_same_layouts(const Words &words, int route, int merge,
                                const std::function<void(Job &)> &reference,
                                const std::vector<Variant> &variants)
{
    // The reference's texts, pass by pass, stage by stage.
    std::vector<std::vector<std::string>> texts;
    {
        Job a(words, route, merge, reference);
        while (a.g()->nodes != nullptr) {
            texts.emplace_back();
            a.pass([&](Stage) { texts.back().push_back(a.text()); });
        }
    }
    for (std::size_t v = 0; v < variants.size(); v++) {
        Job b(words, route, merge, variants[v].set);
        for (std::size_t pass = 0; pass < texts.size(); pass++) {
            std::size_t i = 0;
            bool same = true;
            b.pass([&](Stage stage) {
                if (!same) return;
                std::string text = b.text();
                if (text != texts[pass][i]) {
                    std::string list;
                    for (const std::string &w : words) list += "{" + w + "} ";
                    ADD_FAILURE()
                        << "variant " << v << " route " << route << " merge " << merge
                        << " pass " << pass + 1 << " stage " << static_cast<int>(stage)
                        << "\nwords: " << list << "\nreference:\n"
                        << texts[pass][i] << "\nother:\n"
                        << text;
                    same = false;
                }
                i++;
            });
            if (!same) return false;
            if (variants[v].after_pass) variants[v].after_pass(b);
        }
        if (b.g()->nodes != nullptr) {
            ADD_FAILURE() << "variant " << v << " needs more passes than the reference";
            return false;
        }
    }
    return true;
}

// expect_same_layout -- expect_same_layouts with one variant.
inline bool expect_same_layout(const Words &words, int route, int merge,
                               const std::function<void(Job &)> &reference,
                               const std::function<void(Job &)> &other)
{
    return expect_same_layouts(words, route, merge, reference, {Variant{other, {}}});
}

} // namespace graph_compare
