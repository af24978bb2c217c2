// files.cpp -- the graphnode command: reads its options and connection words into a layout
// job, runs the layout driver on it, and hands the laid-out job to the reporting (report.cpp),
// which evaluates the callbacks.
//
// Thread safety: this extension keeps no process-wide mutable state.  Everything a call uses
// lives in its own Graph (or on its stack) and is released before the call returns, so calls
// in different interpreters, on different threads, or nested inside a callback never share
// anything.  Keep it that way: no static or global variables that are written.

#include "files.h"

#include "graph.h"
#include "report.h"
#include "stages.h"

#include "boundary.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace {

// What the guard says when a layout runs out of memory.
const zavi::command_info graphnode_info = {"GRAPHNODE",
                                          "not enough memory to lay out the graph"};

// The command's options, looked up by exact name.
enum class OptionKind { Text, Number, Flag };

struct OptionRow {
    const char *name;
    OptionKind kind;
    std::optional<std::string> Graph::*text;
    double Graph::*number;
    int Graph::*flag;
};

const OptionRow option_table[] = {
    {"-nodecmd", OptionKind::Text, &Graph::nodecmd, nullptr, nullptr},
    {"-edgecmd", OptionKind::Text, &Graph::edgecmd, nullptr, nullptr},
    {"-xscale", OptionKind::Number, nullptr, &Graph::xscale, nullptr},
    {"-yscale", OptionKind::Number, nullptr, &Graph::yscale, nullptr},
    {"-xoffs", OptionKind::Number, nullptr, &Graph::xoffs, nullptr},
    {"-yoffs", OptionKind::Number, nullptr, &Graph::yoffs, nullptr},
    {"-route", OptionKind::Flag, nullptr, nullptr, &Graph::route},
    {"-merge", OptionKind::Flag, nullptr, nullptr, &Graph::merge},
};

// The white space that separates the two names of a connection word.
bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/*
 *----------------------------------------------------------------------
 * next_field --
 *	Finds the next white-space-separated field of a text.
 * Results:
 *	True and the field in *field when there is one; *pos moves past it.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
bool next_field(const char *text, std::size_t *pos, std::string *field)
{
    std::size_t i = *pos;
    while (text[i] != '\0' && is_separator(text[i])) {
        i++;
    }
    std::size_t begin = i;
    while (text[i] != '\0' && !is_separator(text[i])) {
        i++;
    }
    *pos = i;
    if (i == begin) {
        return false;
    }
    field->assign(text + begin, i - begin);
    return true;
}



/*
 *----------------------------------------------------------------------
 * read_options --
 *	Reads the option words that open the command's arguments into the job.
 * Results:
 *	TCL_OK and, in *first_connection, the index of the first connection word; TCL_ERROR
 *	with a message when an option has no value after it.
 * Side effects:
 *	Sets fields of graph.  A number or flag that Tcl rejects leaves its field unchanged
 *	and Tcl's message in the interpreter result.
 *----------------------------------------------------------------------
 */
int read_options(Tcl_Interp *interp, int argc, const char *argv[], Graph *graph,
                 int *first_connection)
{
    int i = 1;
    while (i < argc && argv[i][0] == '-') {
        const OptionRow *option = nullptr;
        for (const OptionRow &row : option_table) {
            if (std::strcmp(argv[i], row.name) == 0) {
                option = &row;
                break;
            }
        }
        if (option == nullptr) {
            i++;
            continue;
        }
        if (i + 1 >= argc) {
            return zavi::fail_obj(interp,
                                  Tcl_ObjPrintf("value for \"%s\" missing", option->name),
                                  "TCL", "ARGUMENT", "MISSING");
        }
        const char *value = argv[i + 1];
        switch (option->kind) {
        case OptionKind::Text:
            graph->*(option->text) = value;
            break;
        case OptionKind::Number: {
            double number;
            if (Tcl_GetDouble(interp, value, &number) == TCL_OK) {
                graph->*(option->number) = number;
            }
            break;
        }
        case OptionKind::Flag: {
            int flag;
            if (Tcl_GetBoolean(interp, value, &flag) == TCL_OK) {
                graph->*(option->flag) = flag;
            }
            break;
        }
        }
        i += 2;
    }
    *first_connection = i;
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * lay_out --
 *	The body of the graphnode command: reads the options, decides how each callback
 *	prefix runs, reads the connections into a new job, lays it out and reports it
 *	through the callbacks.
 * Results:
 *	TCL_OK or TCL_ERROR, as GraphNodeCmd returns them.
 * Side effects:
 *	Evaluates the callbacks.  The job is released on every way out, a thrown
 *	std::bad_alloc included.
 *----------------------------------------------------------------------
 */
int lay_out(Tcl_Interp *interp, int argc, const char *argv[])
{
    StageTimes times;                // made first, gone last: its Free phase is the release
    ReporterHandle reporter = make_reporter();
    GraphJob graph = make_graph();
    graph->times = &times;
    int first_connection;
    if (read_options(interp, argc, argv, graph.get(), &first_connection) != TCL_OK
        || prepare_callbacks(interp, graph.get(), reporter.get()) != TCL_OK) {
        return TCL_ERROR;
    }
    for (int i = first_connection; i < argc; i++) {
        if (read_edge(interp, argv[i], graph.get()) != TCL_OK) {
            return TCL_ERROR;
        }
    }
    stage_lap(graph.get(), Phase::Read);
    if (place_graph(interp, graph.get()) != TCL_OK) {
        return TCL_ERROR;
    }
    prepare_report(graph.get(), reporter.get());
    if (write_edges(interp, graph.get(), reporter.get()) != TCL_OK
        || write_nodes(interp, graph.get(), reporter.get()) != TCL_OK) {
        return TCL_ERROR;
    }
    stage_lap(graph.get(), Phase::Report);
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * GraphNodeCmd --
 *	The graphnode command:
 *	    graphnode ?option value ...? ?connection ...?
 *	lays out the directed graph whose edges the connection words name ("start end") and
 *	evaluates the -edgecmd callback for every connection, newest first, and the -nodecmd
 *	callback for every named node.
 * Results:
 *	TCL_OK, or TCL_ERROR when an option lacks its value, a connection does not parse or a
 *	callback does not return TCL_OK.  The result is what the callbacks and Tcl's option
 *	conversions left, or the error message.
 * Side effects:
 *	Evaluates the callbacks in the caller's scope.  The job is released on every path.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int GraphNodeCmd(ClientData, Tcl_Interp *interp, int argc,
                                      const char *argv[])
{
    return zavi::guarded(interp, graphnode_info, argv[0],
                         [&] { return lay_out(interp, argc, argv); });
}

/*
 *----------------------------------------------------------------------
 * read_edge --
 *	Reads one connection word: its first two white-space-separated fields are the start
 *	and end names; further fields are ignored.
 * Results:
 *	TCL_OK; TCL_ERROR with "Cannot parse connection '<word>'." appended to the result
 *	when the word has fewer than two fields.
 * Side effects:
 *	Makes the nodes not yet known and the connection's Edge, linked at the head of the
 *	job's connection list and, unless it is a self-loop, of the ends' edge lists.
 *----------------------------------------------------------------------
 */
int read_edge(Tcl_Interp *interp, const char *word, Graph *graph)
{
    std::string start_name;
    std::string end_name;
    std::size_t pos = 0;
    if (!next_field(word, &pos, &start_name) || !next_field(word, &pos, &end_name)) {
        Tcl_AppendResult(interp, "Cannot parse connection '", word, "'.",
                         static_cast<char *>(nullptr));
        return zavi::set_code(interp, "GRAPHNODE", "CONNECTION");
    }
    Node *start = get_node(start_name.c_str(), graph);
    Node *end = get_node(end_name.c_str(), graph);
    make_connection(start, end, graph);
    return TCL_OK;
}
