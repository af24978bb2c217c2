// graph_fixture.h -- what the graphnode stage tests share: the interpreter that binds the
// library's Tcl calls, a layout job built from connection words and laid out pass by pass
// through the driver's own stage list, and the texts that the tests compare nodes, edges and
// rows by.
//
// The tests link the library's objects built with the checks (graphnode_checked_objects),
// which also put the library's source directory on the include path.
#pragma once

#include "files.h"
#include "pass.h"
#include "records/graph.h"
#include "records/read.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <cctype>
#include <cstring>
#include <cstddef>
#include <string>
#include <vector>

extern "C" int Graphnode_Init(Tcl_Interp *interp);

namespace graph_fixture {

using Strings = std::vector<std::string>;

/*
 *----------------------------------------------------------------------
 * interp --
 *	The interpreter that binds the library's Tcl calls, made once per test program.
 * Results:
 *	The interpreter.
 * Side effects:
 *	Makes it, with the graphnode command, on the first call.
 *----------------------------------------------------------------------
 */
inline Tcl_Interp *interp()
{
    static Tcl_Interp *shared = [] {
        Tcl_Interp *made = make_test_interp();
        if (Graphnode_Init(made) != TCL_OK) {
            ADD_FAILURE() << "Graphnode_Init failed";
        }
        return made;
    }();
    return shared;
}

// A node as its name, a route node as "*".
inline std::string label(const Node *node)
{
    return node->name ? std::string(node->name) : std::string("*");
}

// The described pass up to and including the stage last.
inline std::span<const Stage> stages_through(Stage last)
{
    const Stage *end = std::find(std::begin(described_pass), std::end(described_pass), last);
    return {std::begin(described_pass), end + 1};
}

// A job built from connection words, laid out pass by pass through the driver's stage list,
// each pass stopping after any stage for inspection.  The words are read and the in-counts set
// when it is made; a test that adds words later calls start_layout again.
struct Layout {
    Tcl_Interp *tcl = interp();          // first: the job's messages need Tcl bound
    GraphJob graph = make_graph();
    LayoutState state;                   // the stages' states, as the driver holds them
    CallContext call;                    // a call that never stops
    int offset = 0;
    int passes = 0;

    explicit Layout(const std::vector<const char *> &words = {}, int route = 0, int merge = 0)
    {
        graph->route = route;
        graph->merge = merge;
        for (const char *word : words) {
            EXPECT_EQ(read_edge(interp(), word, graph.get()), TCL_OK) << word;
        }
        start_layout(graph.get(), &state);
    }

    Graph *g() { return graph.get(); }

    Node *n(const char *name)
    {
        Node *node = graph->node_table.find(name_key(name, std::strlen(name)));
        if (node == nullptr) {
            ADD_FAILURE() << "no node " << name;
        }
        return node;
    }

    // A node's in-count, as the row stage keeps it.
    int incount(const char *name) { return state.rows.incount_of(n(name)); }

    // One pass of the driver, up to and including the given stage.
    void pass(Stage last = Stage::Columns)
    {
        ASSERT_NE(graph->nodes, nullptr);
        passes++;
        Pass p{g(), &state, &call, offset};
        run_pass(&p, stages_through(last), [&p](Stage stage) { run_stage(stage, &p); });
        if (last == Stage::Columns) {
            offset = graph->right_column + piece_gap;
        }
        if (last == Stage::Rows) {
            EXPECT_GE(graph->rows.size(), static_cast<std::size_t>(graph->node_count));
        }
    }

    void all_passes()
    {
        while (graph->nodes != nullptr) pass();
    }

    // Row r as names, route nodes as "*".
    Strings row(int r)
    {
        Strings names;
        for (Node *node = graph->rows[static_cast<std::size_t>(r)]; node != nullptr;
             node = node->next) {
            names.push_back(label(node));
        }
        return names;
    }
};

// An edge as "from>to", with "!" after it when reversed.
inline std::string text(const Edge *e)
{
    return label(e->from) + ">" + label(e->to) + (e->reversed() ? "!" : "");
}

// The job's connections newest first, the order of its connection list.
inline std::vector<Connection *> connections(Graph *graph)
{
    std::vector<Connection *> list;
    for (Connection &e : graph->connections.newest_first()) list.push_back(&e);
    return list;
}

inline Strings outs(const Node *node)
{
    Strings list;
    for (const Edge *e = node->out_edges; e != nullptr; e = e->next_out)
        list.push_back(text(e));
    return list;
}

inline Strings ins(const Node *node)
{
    Strings list;
    for (const Edge *e = node->in_edges; e != nullptr; e = e->next_in) list.push_back(text(e));
    return list;
}

// The unplaced list as names.
inline Strings unplaced(const Graph *graph)
{
    Strings names;
    for (const Node *node = graph->nodes; node != nullptr; node = node->next) {
        names.push_back(label(node));
    }
    return names;
}

// Every node's prev_link addresses the link that points at it, in every row list.
inline void expect_rows_consistent(Graph *graph)
{
    for (std::size_t r = 0; r < graph->rows.size(); r++) {
        Node **link = &graph->rows[r];
        for (Node *node = *link; node != nullptr; node = node->next) {
            EXPECT_EQ(node->prev_link, link) << "row " << r;
            EXPECT_EQ(node->row, static_cast<int>(r));
            link = &node->next;
        }
    }
}

// The name of a parameterised case: its title with every character but letters and digits
// turned to "_".
struct TitleName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        std::string name = info.param.title;
        std::replace_if(name.begin(), name.end(),
                        [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); },
                        '_');
        return name;
    }
};

} // namespace graph_fixture
