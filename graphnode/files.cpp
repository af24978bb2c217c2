// files.cpp -- the graphnode command: reads its options and connection words into a layout
// job (records/), runs the layout driver on it (place.cpp), and hands the laid-out job to the
// reporting (report/), which evaluates the callbacks.
//
// Thread safety: this extension keeps no process-wide mutable state but the reading's one
// flag (records/read.cpp).  Everything a call uses lives in its own Graph, its CallContext or
// on its stack, and is released before the call returns, so calls in different interpreters,
// on different threads, or nested inside a callback never share anything.  Keep it that way:
// no other static or global variables that are written.

#include "files.h"

#include "call/context.h"
#include "place.h"
#include "records/graph.h"
#include "records/read.h"
#include "report/report.h"

#include "boundary.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// What the guard says when a layout runs out of memory.
const zavi::command_info graphnode_info = {"GRAPHNODE",
                                          "not enough memory to lay out the graph"};

// The command's options, looked up by exact name.  A Count is an integer of at least 0.
enum class OptionKind { Text, Number, Flag, Count };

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
    {"-quality", OptionKind::Flag, nullptr, nullptr, &Graph::quality},
    {"-effort", OptionKind::Count, nullptr, nullptr, &Graph::effort},
    {"-greedy", OptionKind::Flag, nullptr, nullptr, &Graph::greedy},
};

/*
 *----------------------------------------------------------------------
 * read_options --
 *	Reads the option words that open the command's arguments into the job, up to the
 *	first word that does not begin with "-" or past a word "--".
 * Results:
 *	TCL_OK and, in *first_connection, the index of the first connection word; TCL_ERROR
 *	with a message when an option has no value after it.
 * Side effects:
 *	Sets fields of graph.  A number, flag or count that Tcl rejects leaves its field
 *	unchanged and Tcl's message in the interpreter result; so does a negative count, with
 *	a message of the same form.
 *----------------------------------------------------------------------
 */
int read_options(Tcl_Interp *interp, int argc, const char *argv[], Graph *graph,
                 int *first_connection)
{
    int i = 1;
    while (i < argc && argv[i][0] == '-') {
        if (std::strcmp(argv[i], "--") == 0) {
            // The end of the options: what follows are connections, "-" or not.
            i++;
            break;
        }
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
        case OptionKind::Count: {
            int count;
            if (Tcl_GetInt(interp, value, &count) != TCL_OK) {
                break;
            }
            if (count < 0) {
                Tcl_SetObjResult(interp,
                                 Tcl_ObjPrintf("expected non-negative integer but got \"%s\"",
                                               value));
                Tcl_SetErrorCode(interp, "TCL", "VALUE", "NUMBER",
                                 static_cast<char *>(nullptr));
                break;
            }
            graph->*(option->flag) = count;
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
 * lay_out_quality --
 *	The rest of a graphnode call in the quality layout, once the job is read: lays the
 *	job out through place_quality_job and reports it, the edges with the drawing's points.
 * Results:
 *	TCL_OK or TCL_ERROR, as lay_out returns them.
 * Side effects:
 *	As lay_out's; the call's clock counts the layout to its quality phase.
 *----------------------------------------------------------------------
 */
int lay_out_quality(Tcl_Interp *interp, Graph *graph, Reporter *reporter, CallContext *call)
{
    QualityDrawing drawing;
    if (place_quality_job(graph, call, &drawing) != TCL_OK) {
        return TCL_ERROR;
    }
    stage_lap(call, CallPhase::Quality);
    prepare_drawn_report(graph, drawing, reporter);
    if (write_drawn_edges(interp, graph, drawing, reporter, &call->poller) != TCL_OK
        || write_nodes(interp, graph, reporter, &call->poller) != TCL_OK) {
        return TCL_ERROR;
    }
    stage_lap(call, CallPhase::Report);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * lay_out --
 *	The body of the graphnode command: reads the options, decides how each callback
 *	prefix runs, reads the connections into a new job, lays it out (in the quality layout
 *	when -quality asks for it) and reports it through the callbacks.
 * Results:
 *	TCL_OK or TCL_ERROR, as GraphNodeCmd returns them.
 * Side effects:
 *	Evaluates the callbacks; the layout and the reporting give way to the interpreter's
 *	handlers, cancels and limits.  The job is released on every way out, a thrown
 *	std::bad_alloc included.
 *----------------------------------------------------------------------
 */
int lay_out(Tcl_Interp *interp, int argc, const char *argv[])
{
    PreservedInterp hold(interp);    // valid whatever the handlers do while the job runs
    StageTimes times;                // made first, gone last: its Free phase is the release
    CallContext call;
    call.poller.interp = interp;
    call.times = &times;
    ReporterHandle reporter = make_reporter();
    GraphJob graph = make_graph();
    int first_connection;
    if (read_options(interp, argc, argv, graph.get(), &first_connection) != TCL_OK
        || prepare_callbacks(interp, graph.get(), reporter.get()) != TCL_OK) {
        return TCL_ERROR;
    }
    if (read_edges(interp, argc - first_connection, argv + first_connection, graph.get(),
                   &call.poller) != TCL_OK) {
        return TCL_ERROR;
    }
    stage_lap(&call, CallPhase::Read);
    if (graph->quality) {
        return lay_out_quality(interp, graph.get(), reporter.get(), &call);
    }
    if (place_job(graph.get(), &call) != TCL_OK) {
        return TCL_ERROR;
    }
    prepare_report(graph.get(), reporter.get());
    if (write_edges(interp, graph.get(), reporter.get(), &call.poller) != TCL_OK
        || write_nodes(interp, graph.get(), reporter.get(), &call.poller) != TCL_OK) {
        return TCL_ERROR;
    }
    stage_lap(&call, CallPhase::Report);
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * GraphNodeCmd --
 *	The graphnode command:
 *	    graphnode ?option value ...? ?--? ?connection ...?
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
 * GraphNodeObjCmd --
 *	The graphnode command as the interpreter calls it: GraphNodeCmd on the words' strings,
 *	as Tcl's own call of a string command gives them, but in an array whose room is asked
 *	for in a way that can fail, where Tcl's would end the process when a large call's words
 *	cannot have it.
 * Results:
 *	As GraphNodeCmd; TCL_ERROR with its memory message when the array cannot be had.
 * Side effects:
 *	As GraphNodeCmd.
 *----------------------------------------------------------------------
 */
int GraphNodeObjCmd(ClientData data, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    const char *command = Tcl_GetString(objv[0]);
    std::unique_ptr<const char *[]> argv;
    const int code = zavi::guarded(interp, graphnode_info, command, [&] {
        argv.reset(new const char *[static_cast<std::size_t>(objc) + 1]);
        return TCL_OK;
    });
    if (code != TCL_OK) {
        return code;
    }
    for (int i = 0; i < objc; i++) {
        argv[static_cast<std::size_t>(i)] = Tcl_GetString(objv[i]);
    }
    argv[static_cast<std::size_t>(objc)] = nullptr;
    return GraphNodeCmd(data, interp, objc, argv.get());
}

