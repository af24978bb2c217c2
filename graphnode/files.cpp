// files.cpp -- the graphnode command: reads options and connection words into a layout job,
// runs the layout driver, and reports every connection and node through script callbacks.
//
// Thread safety: this extension keeps no process-wide mutable state.  Everything a call uses
// lives in its own Graph (or on its stack) and is released before the call returns, so calls
// in different interpreters, on different threads, or nested inside a callback never share
// anything.  Keep it that way: no static or global variables that are written.

#include "graph.h"

#include "shell/boundary.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

/*
 *----------------------------------------------------------------------
 * eval_callback --
 *	Evaluates a callback script in the caller's scope, as Tcl_Eval does, but without
 *	Tcl_Eval's copy of the result into the old string result: that copy renders the
 *	whole result object as a string after every callback, so a callback that returns a
 *	growing list (lappend) would make the output quadratic.
 * Results:
 *	TCL_OK or TCL_ERROR.  A script that ends with any other code (break, continue, return
 *	or a code of its own) fails with its result kept, or the interpreter's own text for
 *	the code when it left none, and "TCL UNEXPECTED_RESULT_CODE <n>"; a script's own
 *	error passes with its own error code and errorInfo.
 * Side effects:
 *	Whatever the script does.
 *----------------------------------------------------------------------
 */
int eval_callback(Tcl_Interp *interp, const Tcl_DString *script)
{
    return zavi::nested_result(
        interp, Tcl_EvalEx(interp, Tcl_DStringValue(script), Tcl_DStringLength(script), 0));
}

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

/*
 *----------------------------------------------------------------------
 * release --
 *	Frees a container's elements and storage now rather than when its owner goes, without
 *	allocating anything: Cleanup runs on the way out of the command, also while a
 *	std::bad_alloc unwinds it, and must not throw.  A vector is swapped with an empty one
 *	(whose making allocates nothing); a std::deque is cleared instead, since making an empty
 *	one allocates, and keeps one empty block until the job itself is freed.
 * Results:
 *	None.
 * Side effects:
 *	The container is empty and holds no storage (a deque keeps one empty block).
 *----------------------------------------------------------------------
 */
template <typename T> void release(std::vector<T> &container)
{
    std::vector<T>().swap(container);
}

template <typename T> void release(std::deque<T> &container)
{
    container.clear();
}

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
 * number_text --
 *	Writes a number as "%f" prints it (fixed point, six decimals; inf and nan as the C
 *	library spells them).  std::to_chars gives exactly printf's text and is faster; a
 *	number too long for the buffer is printed by snprintf into *spill instead.
 * Results:
 *	The text and its length: in buffer, or in *spill when the buffer is too small.
 * Side effects:
 *	May fill *spill.
 *----------------------------------------------------------------------
 */
std::pair<const char *, std::size_t> number_text(double value, char (&buffer)[64],
                                                 std::string *spill)
{
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                           std::chars_format::fixed, 6);
    if (r.ec == std::errc()) {
        return {buffer, static_cast<std::size_t>(r.ptr - buffer)};
    }
    int length = std::snprintf(nullptr, 0, "%f", value);
    if (length < 0) {
        spill->clear();
    } else {
        spill->assign(static_cast<std::size_t>(length), '\0');
        std::snprintf(spill->data(), spill->size() + 1, "%f", value);
    }
    return {spill->data(), spill->size()};
}

/*
 *----------------------------------------------------------------------
 * append_number --
 *	Appends " " and a number as "%f" prints it.
 * Results:
 *	None.
 * Side effects:
 *	Grows out.
 *----------------------------------------------------------------------
 */
void append_number(Tcl_DString *out, double value)
{
    char buffer[64];
    std::string spill;
    auto [text, length] = number_text(value, buffer, &spill);
    Tcl_DStringAppend(out, " ", 1);
    Tcl_DStringAppend(out, text, static_cast<int>(length));
}

/*
 *----------------------------------------------------------------------
 * append_point --
 *	Appends one point's scaled coordinates as " %f %f".
 * Results:
 *	None.
 * Side effects:
 *	Grows out.  The text is as long as "%f" makes it, however large the numbers.
 *----------------------------------------------------------------------
 */
void append_point(Tcl_DString *out, const Node *node, Graph *graph)
{
    double x;
    double y;
    do_scale(node->column, node->row, graph, &x, &y);
    append_number(out, x);
    append_number(out, y);
}

// A list of Tcl object references owned together and released together.
class obj_list {
public:
    obj_list() = default;
    ~obj_list() { clear(); }
    obj_list(const obj_list &) = delete;
    obj_list &operator=(const obj_list &) = delete;

    // hold -- keeps a reference to obj; an object nobody else holds is freed if there is no
    // room to keep it.
    Tcl_Obj *hold(Tcl_Obj *obj)
    {
        Tcl_IncrRefCount(obj);
        try {
            objs_.push_back(obj);
        } catch (...) {
            Tcl_DecrRefCount(obj);
            throw;
        }
        return obj;
    }

    void clear()
    {
        for (Tcl_Obj *obj : objs_) {
            Tcl_DecrRefCount(obj);
        }
        objs_.clear();
    }

    std::size_t size() const { return objs_.size(); }
    Tcl_Obj *const *data() const { return objs_.data(); }

private:
    std::vector<Tcl_Obj *> objs_;
};

/*
 *----------------------------------------------------------------------
 * number_obj --
 *	Makes a string object holding a number as "%f" prints it.
 * Results:
 *	The new object, unshared.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
Tcl_Obj *number_obj(double value)
{
    char buffer[64];
    std::string spill;
    auto [text, length] = number_text(value, buffer, &spill);
    return Tcl_NewStringObj(text, static_cast<int>(length));
}

// The coordinate objects of one axis, one per distinct grid index (column or row), made on
// first use.  Indexes within a span of the node count go to a flat table, any others to a
// map, so that memory follows the number of nodes however the indexes are spread.
class coord_cache {
public:
    // reset -- prepares for grid indexes from low to high, with scale and offset.
    void reset(int low, int high, std::size_t node_count, double scale, double offset)
    {
        low_ = low;
        scale_ = scale;
        offset_ = offset;
        const long long span = static_cast<long long>(high) - low + 1;
        if (span > 0 && static_cast<unsigned long long>(span) <= 8 * node_count + 1024) {
            dense_.assign(static_cast<std::size_t>(span), nullptr);
        }
    }

    // get -- the object of grid index i: the text of i * scale + offset as "%f" makes it.
    Tcl_Obj *get(int i)
    {
        const long long k = static_cast<long long>(i) - low_;
        Tcl_Obj **slot;
        if (k >= 0 && static_cast<unsigned long long>(k) < dense_.size()) {
            slot = &dense_[static_cast<std::size_t>(k)];
        } else {
            slot = &sparse_.try_emplace(i, nullptr).first->second;
        }
        if (*slot == nullptr) {
            *slot = owned_.hold(number_obj(static_cast<double>(i) * scale_ + offset_));
        }
        return *slot;
    }

private:
    int low_ = 0;
    double scale_ = 1.0;
    double offset_ = 0.0;
    std::vector<Tcl_Obj *> dense_;
    std::unordered_map<int, Tcl_Obj *> sparse_;
    obj_list owned_;
};

// How a callback prefix is evaluated.
enum class PrefixKind {
    Absent,    // not given, or no command word in it: no callback is evaluated
    Words,     // one command of literal words, in canonical list form: a list object
    Script,    // anything else: the composed text, evaluated as a script
    Refused,   // its last command ends before its text does: the names would run alone
    Unparsed,  // Tcl cannot parse it: only the appended names could close what it opens
};

/*
 *----------------------------------------------------------------------
 * classify_prefix --
 *	Parses a callback prefix as a script, once, to decide how its callbacks run.
 * Results:
 *	The kind; for Words, the words in *words.
 * Side effects:
 *	Fills *words.  For Unparsed, Tcl's parse message is the interpreter result.
 *----------------------------------------------------------------------
 */
PrefixKind classify_prefix(Tcl_Interp *interp, const std::string &text, obj_list *words)
{
    const char *p = text.data();
    const char *const end = text.data() + text.size();
    int commands = 0;
    bool literal = true;
    bool reaches_end = false;
    while (p < end) {
        Tcl_Parse parse;
        if (Tcl_ParseCommand(nullptr, p, static_cast<int>(end - p), 0, &parse) != TCL_OK) {
            // Again, with the interpreter: its parse message and error code, fresh.
            Tcl_ResetResult(interp);
            Tcl_ParseCommand(interp, p, static_cast<int>(end - p), 0, &parse);
            words->clear();
            return PrefixKind::Unparsed;
        }
        const char *next = parse.commandStart + parse.commandSize;
        if (parse.numWords > 0) {
            commands++;
            reaches_end = parse.term == end;
            const Tcl_Token *token = parse.tokenPtr;
            for (int w = 0; w < parse.numWords && commands == 1 && literal; w++) {
                if (token->type != TCL_TOKEN_SIMPLE_WORD) {
                    literal = false;
                    break;
                }
                words->hold(Tcl_NewStringObj(token[1].start, token[1].size));
                token += token->numComponents + 1;
            }
        }
        Tcl_FreeParse(&parse);
        if (next <= p) {
            break;
        }
        p = next;
    }
    if (commands == 0) {
        words->clear();
        return PrefixKind::Absent;
    }
    if (!reaches_end) {
        words->clear();
        return PrefixKind::Refused;
    }
    if (commands == 1 && literal) {
        // The text must be the canonical form of its words, so that what errorInfo and
        // info frame show of a callback is the same text on both paths.
        zavi::obj_ref list(Tcl_NewListObj(static_cast<int>(words->size()), words->data()));
        int length = 0;
        const char *canonical = Tcl_GetStringFromObj(list.get(), &length);
        if (static_cast<std::size_t>(length) == text.size()
            && std::memcmp(canonical, text.data(), text.size()) == 0) {
            return PrefixKind::Words;
        }
    }
    words->clear();
    return PrefixKind::Script;
}

// One callback of a call: its prefix and how it runs.
struct Callback {
    PrefixKind kind = PrefixKind::Absent;
    const std::string *text = nullptr;   // the prefix as given (Script)
    obj_list words;                      // its words (Words)
};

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

} // namespace

// What the callbacks of one call share: the two prefixes, the node names and coordinates as
// Tcl objects, and the word array that each callback's list is made from.  Everything is
// released with it, on every way out of the command.
struct Reporter {
    Callback edge;
    Callback node;
    obj_list names;                  // the name object of every node reported so far
    coord_cache xs;                  // x of every column
    coord_cache ys;                  // y of every row
    std::vector<Tcl_Obj *> objv;     // one callback's words
    Tcl_Obj *list = nullptr;         // the list evaluated last, refilled while unshared

    Reporter() = default;
    ~Reporter()
    {
        if (list != nullptr) {
            Tcl_DecrRefCount(list);
        }
    }
    Reporter(const Reporter &) = delete;
    Reporter &operator=(const Reporter &) = delete;
};

namespace {

/*
 *----------------------------------------------------------------------
 * prepare_callback --
 *	Decides how the callbacks of one prefix run, before anything is laid out.
 * Results:
 *	TCL_OK; TCL_ERROR, before anything is laid out, for a prefix that would let node names
 *	run as a command of their own:
 *	- its last command ends before its text does, so that the appended names and numbers
 *	  would run alone: a message of its own and "GRAPHNODE CALLBACK";
 *	- Tcl cannot parse it (an unclosed quote, brace or bracket), so that only a name could
 *	  close what it opens and run what follows: Tcl's parse message, as the first callback
 *	  would have given it, and Tcl's error code, or "GRAPHNODE CALLBACK PARSE" where Tcl
 *	  gives none (8.6 leaves "NONE").
 * Side effects:
 *	Fills *callback.
 *----------------------------------------------------------------------
 */
int prepare_callback(Tcl_Interp *interp, const std::optional<std::string> &prefix,
                     Callback *callback)
{
    if (!prefix) {
        return TCL_OK;
    }
    callback->text = &*prefix;
    callback->kind = classify_prefix(interp, *prefix, &callback->words);
    if (callback->kind == PrefixKind::Unparsed) {
        return zavi::error_code_unset(interp)
                   ? zavi::set_code(interp, "GRAPHNODE", "CALLBACK", "PARSE")
                   : TCL_ERROR;
    }
    if (callback->kind == PrefixKind::Refused) {
        return zavi::fail_obj(interp,
                              Tcl_ObjPrintf("callback \"%s\" would run the node names as a "
                                            "command of their own",
                                            prefix->c_str()),
                              "GRAPHNODE", "CALLBACK");
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * prepare_coordinates --
 *	Sets the coordinate caches to the span of columns and rows that the laid-out nodes
 *	take, route nodes included.
 * Results:
 *	None.
 * Side effects:
 *	Resets the caches of reporter.
 *----------------------------------------------------------------------
 */
void prepare_coordinates(Graph *graph, Reporter *reporter)
{
    int low_column = 0;
    int high_column = 0;
    int high_row = 0;
    bool first = true;
    auto take = [&](const Node &node) {
        if (first || node.column < low_column) {
            low_column = node.column;
        }
        if (first || node.column > high_column) {
            high_column = node.column;
        }
        if (node.row > high_row) {
            high_row = node.row;
        }
        first = false;
    };
    for (const Node &node : graph->named_nodes) {
        take(node);
    }
    for (const Node &node : graph->route_nodes) {
        take(node);
    }
    const std::size_t count = static_cast<std::size_t>(graph->node_count);
    reporter->xs.reset(low_column, high_column, count, graph->xscale, graph->xoffs);
    reporter->ys.reset(0, high_row, count, graph->yscale, graph->yoffs);
}

/*
 *----------------------------------------------------------------------
 * name_obj --
 *	The name of a named node as a Tcl object, one for the whole call.
 * Results:
 *	The object, held by the reporter.
 * Side effects:
 *	Makes the object on the node's first report.
 *----------------------------------------------------------------------
 */
Tcl_Obj *name_obj(Node *node, Reporter *reporter)
{
    Tcl_Obj *&obj = static_cast<NamedNode *>(node)->name_obj;
    if (obj == nullptr) {
        obj = reporter->names.hold(Tcl_NewStringObj(node->name, -1));
    }
    return obj;
}

/*
 *----------------------------------------------------------------------
 * push_point --
 *	Appends one point's coordinate objects to the words of a callback.
 * Results:
 *	None.
 * Side effects:
 *	Grows reporter->objv; may make coordinate objects.
 *----------------------------------------------------------------------
 */
void push_point(const Node *node, Reporter *reporter)
{
    reporter->objv.push_back(reporter->xs.get(node->column));
    reporter->objv.push_back(reporter->ys.get(node->row));
}

/*
 *----------------------------------------------------------------------
 * eval_words --
 *	Evaluates the words in reporter->objv as one command, through a pure list object, in
 *	the caller's scope: the words are not parsed again, and Tcl records the callback as
 *	the same kind of evaluation, with the same text, as the composed script.  The list
 *	of the previous callback is refilled when nothing but the reporter holds it (a
 *	callback can come to hold it through info frame); else a new one is made.  Refilling
 *	drops any string form, so the list stays a pure one.
 * Results:
 *	As eval_callback.
 * Side effects:
 *	Whatever the command does.
 *----------------------------------------------------------------------
 */
int eval_words(Tcl_Interp *interp, Reporter *reporter)
{
    const int objc = static_cast<int>(reporter->objv.size());
    Tcl_Obj *const *objv = reporter->objv.data();
    if (reporter->list != nullptr && !Tcl_IsShared(reporter->list)) {
        int length = 0;
        Tcl_ListObjLength(nullptr, reporter->list, &length);
        Tcl_ListObjReplace(nullptr, reporter->list, 0, length, objc, objv);
    } else {
        if (reporter->list != nullptr) {
            Tcl_DecrRefCount(reporter->list);
        }
        reporter->list = Tcl_NewListObj(objc, objv);
        Tcl_IncrRefCount(reporter->list);
    }
    return zavi::nested_result(interp, Tcl_EvalObjEx(interp, reporter->list, 0));
}

/*
 *----------------------------------------------------------------------
 * start_words --
 *	Starts a callback's words with its prefix's.
 * Results:
 *	None.
 * Side effects:
 *	Refills reporter->objv.
 *----------------------------------------------------------------------
 */
void start_words(const Callback &callback, Reporter *reporter)
{
    reporter->objv.assign(callback.words.data(), callback.words.data() + callback.words.size());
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
    Reporter reporter;
    GraphJob graph = make_graph();
    int first_connection;
    if (read_options(interp, argc, argv, graph.get(), &first_connection) != TCL_OK
        || prepare_callback(interp, graph->edgecmd, &reporter.edge) != TCL_OK
        || prepare_callback(interp, graph->nodecmd, &reporter.node) != TCL_OK) {
        return TCL_ERROR;
    }
    for (int i = first_connection; i < argc; i++) {
        if (read_edge(interp, argv[i], graph.get()) != TCL_OK) {
            return TCL_ERROR;
        }
    }
    if (place_graph(interp, graph.get()) != TCL_OK) {
        return TCL_ERROR;
    }
    if (reporter.edge.kind == PrefixKind::Words || reporter.node.kind == PrefixKind::Words) {
        prepare_coordinates(graph.get(), &reporter);
    }
    if (write_edges(interp, graph.get(), &reporter) != TCL_OK
        || write_nodes(interp, graph.get(), &reporter) != TCL_OK) {
        return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * walk_points --
 *	Gives the points of an edge to emit, in order: for a connection, its start node, the
 *	route nodes of its chain in order, and its end node.  The walk goes from the edge's
 *	start-side end (its to when reversed, else its from) back through the first in-edge
 *	of every route node it meets, then gives, from the farthest edge back to this one,
 *	each edge's start-side end and, when that is a named node, its other end.
 * Results:
 *	TCL_OK; TCL_ERROR with a message if the backward walk comes round to an edge it has
 *	already passed (it would never end).
 * Side effects:
 *	Those of emit.
 *----------------------------------------------------------------------
 */
template <typename Emit>
int walk_points(Tcl_Interp *interp, Edge *edge, Graph *graph, Emit &&emit)
{
    auto start_side = [](const Edge *e) { return e->reversed ? e->to : e->from; };
    auto end_side = [](const Edge *e) { return e->reversed ? e->from : e->to; };
    // The edge before e on the backward walk, or null where the walk stops.
    auto before = [&](const Edge *e) -> Edge * {
        const Node *s = start_side(e);
        return s->name ? nullptr : s->in_edges;
    };

    std::vector<Edge *> &chain = graph->point_chain;
    chain.clear();
    chain.push_back(edge);
    // Brent's cycle finding over the backward walk: linear in the chain's length.
    Edge *marker = edge;
    std::size_t power = 1;
    std::size_t steps = 0;
    for (Edge *e = before(edge); e != nullptr; e = before(e)) {
        if (e == marker) {
            Tcl_ResetResult(interp);
            const Connection *connection = static_cast<const Connection *>(edge);
            Tcl_AppendResult(interp, "route of connection '", connection->start->name, " ",
                             connection->end->name, "' runs in a circle",
                             static_cast<char *>(nullptr));
            return zavi::set_code(interp, "GRAPHNODE", "ROUTE");
        }
        chain.push_back(e);
        if (++steps == power) {
            marker = e;
            power *= 2;
            steps = 0;
        }
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
        const Edge *e = chain[i];
        emit(start_side(e));
        const Node *t = end_side(e);
        if (t->name) {
            emit(t);
        }
    }
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * Graph::Graph --
 *	Makes an empty job with the defaults: no callbacks, scales 1, offsets 0, flags off.
 * Results:
 *	None.
 * Side effects:
 *	Initialises the name table; Cleanup deletes it.
 *----------------------------------------------------------------------
 */
Graph::Graph()
{
    Tcl_InitHashTable(&node_table, TCL_STRING_KEYS);
}

/*
 *----------------------------------------------------------------------
 * make_graph --
 *	Makes a job owned by a handle that releases it with Cleanup.
 * Results:
 *	The handle.
 * Side effects:
 *	Allocates the job.
 *----------------------------------------------------------------------
 */
GraphJob make_graph()
{
    return GraphJob(new Graph);
}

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

    Connection *edge = &graph->connections.emplace_back();
    edge->start = start;
    edge->end = end;
    edge->next = graph->edges;
    graph->edges = edge;
    edge->from = start;
    edge->to = end;
    if (start != end) {
        push_out(start, edge);
        push_in(end, edge);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * get_node --
 *	Finds the named node for a name, making it on first mention, with one look-up in the
 *	name table.
 * Results:
 *	The node.
 * Side effects:
 *	A new node gets a table entry, whose key is the node's name, the head of the
 *	unplaced list, and raises node_count.  When making it fails, the table is as it was.
 *----------------------------------------------------------------------
 */
Node *get_node(const char *name, Graph *graph)
{
    int is_new;
    Tcl_HashEntry *entry = Tcl_CreateHashEntry(&graph->node_table, name, &is_new);
    if (!is_new) {
        return static_cast<Node *>(Tcl_GetHashValue(entry));
    }
    NamedNode *node;
    try {
        node = &graph->named_nodes.emplace_back();
    } catch (...) {
        Tcl_DeleteHashEntry(entry);  // no entry without its node
        throw;
    }
    node->name = static_cast<const char *>(Tcl_GetHashKey(&graph->node_table, entry));
    Tcl_SetHashValue(entry, node);
    node_insert(&graph->nodes, node);
    graph->node_count++;
    return node;
}

/*
 *----------------------------------------------------------------------
 * make_route_node --
 *	Makes a route node: no name, in no list yet.
 * Results:
 *	The node.
 * Side effects:
 *	Raises node_count; the job owns the node.
 *----------------------------------------------------------------------
 */
Node *make_route_node(Graph *graph)
{
    Node *node = &graph->route_nodes.emplace_back();
    graph->node_count++;
    return node;
}

/*
 *----------------------------------------------------------------------
 * make_chain_edge --
 *	Makes an unlinked chain edge.
 * Results:
 *	The edge.
 * Side effects:
 *	The job owns the edge.
 *----------------------------------------------------------------------
 */
Edge *make_chain_edge(Graph *graph)
{
    return &graph->chain_edges.emplace_back();
}

/*
 *----------------------------------------------------------------------
 * do_scale --
 *	Turns a grid position into drawing coordinates:
 *	x = column * xscale + xoffs, y = row * yscale + yoffs.
 * Results:
 *	*x and *y.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT void do_scale(int column, int row, Graph *graph, double *x, double *y)
{
    *x = static_cast<double>(column) * graph->xscale + graph->xoffs;
    *y = static_cast<double>(row) * graph->yscale + graph->yoffs;
}

/*
 *----------------------------------------------------------------------
 * write_edges --
 *	Evaluates the edge callback for every connection, newest first:
 *	"<edgecmd> <start name> <end name>" and the points of the connection.
 * Results:
 *	TCL_OK; TCL_ERROR as soon as a callback returns anything but TCL_OK, or when a
 *	connection's points cannot be traced.
 * Side effects:
 *	Flushes the C standard output before each callback, and evaluates the callbacks.
 *----------------------------------------------------------------------
 */
int write_edges(Tcl_Interp *interp, Graph *graph, Reporter *reporter)
{
    const Callback &callback = reporter->edge;
    if (callback.kind == PrefixKind::Absent) {
        return TCL_OK;
    }
    for (Connection *edge = graph->edges; edge != nullptr; edge = edge->next) {
        std::fflush(stdout);
        int code;
        if (callback.kind == PrefixKind::Words) {
            start_words(callback, reporter);
            reporter->objv.push_back(name_obj(edge->start, reporter));
            reporter->objv.push_back(name_obj(edge->end, reporter));
            if (walk_points(interp, edge, graph,
                            [&](const Node *point) { push_point(point, reporter); })
                != TCL_OK) {
                return TCL_ERROR;
            }
            code = eval_words(interp, reporter);
        } else {
            zavi::dstring command;
            Tcl_DStringAppend(&command.ds, callback.text->c_str(),
                              static_cast<int>(callback.text->size()));
            Tcl_DStringAppendElement(&command.ds, edge->start->name);
            Tcl_DStringAppendElement(&command.ds, edge->end->name);
            if (print_edge_coords(interp, edge, &command.ds, graph) != TCL_OK) {
                return TCL_ERROR;
            }
            code = eval_callback(interp, &command.ds);
        }
        if (code != TCL_OK) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * print_edge_coords --
 *	Appends the points of an edge, as walk_points gives them, as " %f %f" each.
 * Results:
 *	As walk_points.
 * Side effects:
 *	Grows out.
 *----------------------------------------------------------------------
 */
int print_edge_coords(Tcl_Interp *interp, Edge *edge, Tcl_DString *out, Graph *graph)
{
    return walk_points(interp, edge, graph,
                       [&](const Node *point) { append_point(out, point, graph); });
}

/*
 *----------------------------------------------------------------------
 * write_nodes --
 *	Evaluates the node callback "<nodecmd> <name> x y" for every named node, in the
 *	name table's walk order.
 * Results:
 *	TCL_OK; TCL_ERROR as soon as a callback returns anything but TCL_OK.
 * Side effects:
 *	Evaluates the callbacks.
 *----------------------------------------------------------------------
 */
int write_nodes(Tcl_Interp *interp, Graph *graph, Reporter *reporter)
{
    const Callback &callback = reporter->node;
    if (callback.kind == PrefixKind::Absent) {
        return TCL_OK;
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(&graph->node_table, &search);
         entry != nullptr; entry = Tcl_NextHashEntry(&search)) {
        Node *node = static_cast<Node *>(Tcl_GetHashValue(entry));
        int code;
        if (callback.kind == PrefixKind::Words) {
            start_words(callback, reporter);
            reporter->objv.push_back(name_obj(node, reporter));
            push_point(node, reporter);
            code = eval_words(interp, reporter);
        } else {
            zavi::dstring command;
            Tcl_DStringAppend(&command.ds, callback.text->c_str(),
                              static_cast<int>(callback.text->size()));
            Tcl_DStringAppend(&command.ds, " ", 1);
            Tcl_DStringAppendElement(&command.ds, node->name);
            append_point(&command.ds, node, graph);
            code = eval_callback(interp, &command.ds);
        }
        if (code != TCL_OK) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * Cleanup --
 *	Releases a job and everything it owns: the named nodes, the name table with their
 *	names, the connections, the route nodes and chain edges, the callback texts, the
 *	row arrays, and the job itself.
 * Results:
 *	0.
 * Side effects:
 *	graph is gone.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int Cleanup(Graph *graph)
{
    std::unique_ptr<Graph> job(graph);
    release(job->named_nodes);
    Tcl_DeleteHashTable(&job->node_table);
    release(job->connections);
    release(job->route_nodes);
    release(job->chain_edges);
    job->edgecmd.reset();
    job->nodecmd.reset();
    release(job->rows);
    release(job->row_buffer);
    return 0;
}
