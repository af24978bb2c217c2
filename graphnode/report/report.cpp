// report/report.cpp -- the callback protocol of the graphnode command: decides once per call
// how each callback prefix runs, then evaluates the edge callback for every connection, with
// the points of its route, and the node callback for every named node.  A literal prefix runs
// as a list of word objects that the callbacks of the call share; any other as a composed
// script. Nothing here lays anything out: it reads the job that the layout left.

#include "report/report.h"

#include "quality/quality.h"
#include "records/graph.h"
#include "records/store.h"

#include "boundary.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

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

// number_obj -- a new string object holding a number as "%f" prints it.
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
            dense_.assign(static_cast<std::size_t>(span));
        }
    }

    // prefetch -- asks for the slot of grid index i, where it has one in the flat table.
    [[gnu::always_inline]] void prefetch(int i) const
    {
        const long long k = static_cast<long long>(i) - low_;
        if (k >= 0 && static_cast<unsigned long long>(k) < dense_.size()) {
            __builtin_prefetch(dense_.address(static_cast<std::size_t>(k)));
        }
    }

    // prefetch_object -- asks for the object of grid index i, where its slot has one.
    [[gnu::always_inline]] void prefetch_object(int i) const
    {
        const long long k = static_cast<long long>(i) - low_;
        if (k >= 0 && static_cast<unsigned long long>(k) < dense_.size()) {
            if (Tcl_Obj *obj = dense_[static_cast<std::size_t>(k)]) {
                __builtin_prefetch(obj);
            }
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
    // The flat table, from record_chunks: in huge pages where it is large, so that its look-
    // ups at random places cost few translation-buffer misses.
    class slot_array {
    public:
        slot_array() = default;
        ~slot_array() { release(); }
        slot_array(const slot_array &) = delete;
        slot_array &operator=(const slot_array &) = delete;

        // assign -- n empty slots in place of the ones held; std::bad_alloc when the room
        // cannot be had.
        void assign(std::size_t n)
        {
            release();
            void *memory = record_chunks::allocate(n * sizeof(Tcl_Obj *), alignof(Tcl_Obj *));
            if (memory == nullptr) {
                throw std::bad_alloc();
            }
            slots_ = static_cast<Tcl_Obj **>(memory);
            size_ = n;
            std::fill_n(slots_, n, nullptr);
        }
        std::size_t size() const { return size_; }
        Tcl_Obj *&operator[](std::size_t i) { return slots_[i]; }
        Tcl_Obj *operator[](std::size_t i) const { return slots_[i]; }
        const void *address(std::size_t i) const { return slots_ + i; }

    private:
        void release()
        {
            if (slots_ != nullptr) {
                record_chunks::release(slots_, size_ * sizeof(Tcl_Obj *), alignof(Tcl_Obj *));
                slots_ = nullptr;
                size_ = 0;
            }
        }
        Tcl_Obj **slots_ = nullptr;
        std::size_t size_ = 0;
    };
    slot_array dense_;
    std::unordered_map<int, Tcl_Obj *> sparse_;
    obj_list owned_;
};

// The coordinate objects of one axis for the points of a drawing (the quality layout's): a
// point on the grid takes the grid index's object from the axis' coord_cache, any other (a
// stub's quarter row, a port's fraction of a column) an object of its own value, made on first
// use, from the same formula and number text.
class drawn_coords {
public:
    void reset(double scale, double offset)
    {
        scale_ = scale;
        offset_ = offset;
    }

    Tcl_Obj *get(double p, coord_cache *grid)
    {
        if (on_grid(p)) {
            return grid->get(static_cast<int>(p));
        }
        Tcl_Obj *&slot = off_grid_.try_emplace(p, nullptr).first->second;
        if (slot == nullptr) {
            slot = owned_.hold(number_obj(p * scale_ + offset_));
        }
        return slot;
    }

    // on_grid -- whether p is a grid index, whose scaled text the grid's object is: an
    // integer of int's range, and not a negative zero, which can scale to another text.
    static bool on_grid(double p)
    {
        return p >= INT_MIN && p <= INT_MAX && p == std::trunc(p)
               && !(p == 0 && std::signbit(p));
    }

private:
    double scale_ = 1.0;
    double offset_ = 0.0;
    std::unordered_map<double, Tcl_Obj *> off_grid_;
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

// One callback of a call: its prefix and how it runs.
struct Callback {
    PrefixKind kind = PrefixKind::Absent;
    const std::string *text = nullptr;   // the prefix as given (Script)
    obj_list words;                      // its words (Words)
};

} // namespace

// What the callbacks of one call share: the two prefixes, the node names and coordinates as
// Tcl objects, the word array that each callback's list is made from, and the point walk's
// scratch.  Everything is released with it, on every way out of the command.
struct Reporter {
    Callback edge;
    Callback node;
    std::vector<Tcl_Obj *> names;    // by NamedNode::place: a node's name object (Words)
    std::vector<const NamedNode *> by_place;  // the named nodes by place (an edge Script)
    coord_cache xs;                  // x of every column
    coord_cache ys;                  // y of every row
    drawn_coords drawn_xs;           // x of a drawing's points off the grid
    drawn_coords drawn_ys;           // y of them
    std::vector<Tcl_Obj *> objv;     // one callback's words
    Tcl_Obj *list = nullptr;         // the list evaluated last, refilled while unshared
    std::size_t list_words = 0;      // the words put into it then
    std::vector<Edge *> chain;       // the backward chain of the point walk
    const Graph *graph = nullptr;    // the job reported, once prepare_report has run

    // The last edge callback given as words, whose words objv still holds after the two
    // names, while route_valid: the edges of its backward walk, first edge first, as far
    // as its first route_clean points go, each point the start-side end of its edge, at
    // the place where the walk from it back would put it (see edge_words).  While a walk
    // runs, its edges go behind them.
    std::vector<const Edge *> route;
    std::size_t route_clean = 0;
    bool route_valid = false;

    Reporter() = default;
    ~Reporter()
    {
        for (Tcl_Obj *name : names) {
            if (name != nullptr) {
                Tcl_DecrRefCount(name);
            }
        }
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

/*
 *----------------------------------------------------------------------
 * dstring_room --
 *	Makes room in a dynamic string for more bytes after its text through Tcl's attempt
 *	allocator, doubling as Tcl_DStringAppend does, so that a composed callback that grows
 *	with the input (the points of a long route) fails the command instead of ending the
 *	process the way Tcl_DStringAppend's own growth would.
 * Results:
 *	None.
 * Side effects:
 *	May move the string's text; throws std::bad_alloc when the room cannot be had.
 *----------------------------------------------------------------------
 */
void dstring_room(Tcl_DString *ds, std::size_t more)
{
    const std::size_t need = static_cast<std::size_t>(ds->length) + more + 1;
    if (need <= static_cast<std::size_t>(ds->spaceAvl)) {
        return;
    }
    if (need > INT_MAX) {
        throw std::bad_alloc();
    }
    std::size_t room = std::min<std::size_t>(2 * need, INT_MAX);
    char *bytes = static_cast<char *>(attemptckalloc(static_cast<unsigned>(room)));
    if (bytes == nullptr) {
        room = need;
        bytes = static_cast<char *>(attemptckalloc(static_cast<unsigned>(room)));
        if (bytes == nullptr) {
            throw std::bad_alloc();
        }
    }
    std::memcpy(bytes, ds->string, static_cast<std::size_t>(ds->length) + 1);
    if (ds->string != ds->staticSpace) {
        ckfree(ds->string);
    }
    ds->string = bytes;
    ds->spaceAvl = static_cast<int>(room);
}

// append_number -- appends " " and a number as "%f" prints it.
void append_number(Tcl_DString *out, double value)
{
    char buffer[64];
    std::string spill;
    auto [text, length] = number_text(value, buffer, &spill);
    dstring_room(out, 1 + length);
    Tcl_DStringAppend(out, " ", 1);
    Tcl_DStringAppend(out, text, static_cast<int>(length));
}

// append_point -- appends one point's scaled coordinates as " %f %f", however long.
void append_point(Tcl_DString *out, const Node *node, Graph *graph)
{
    double x;
    double y;
    do_scale(node->column, node->row, graph, &x, &y);
    append_number(out, x);
    append_number(out, y);
}

// scale_drawn -- a point of the grid or of a drawing as drawing coordinates, the formula
// that do_scale gives grid positions by: x = px * xscale + xoffs, y = py * yscale + yoffs.
void scale_drawn(double px, double py, const Graph *graph, double *x, double *y)
{
    *x = px * graph->xscale + graph->xoffs;
    *y = py * graph->yscale + graph->yoffs;
}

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

// name_obj -- the name object of a named node, which prepare_report made and the reporter holds
// for the rest of the call.
Tcl_Obj *name_obj(const Node *node, Reporter *reporter)
{
    const int place = static_cast<const NamedNode *>(node)->place;
    return reporter->names[static_cast<std::size_t>(place)];
}

// name_at -- the name object of the named node at a place of Graph::named_nodes.
Tcl_Obj *name_at(int place, const Reporter *reporter)
{
    return reporter->names[static_cast<std::size_t>(place)];
}

/*
 *----------------------------------------------------------------------
 * eval_words --
 *	Evaluates the words in reporter->objv as one command, through a pure list object, in
 *	the caller's scope: the words are not parsed again, and Tcl records the callback as
 *	the same kind of evaluation, with the same text, as the composed script.  The list
 *	of the previous callback is refilled when nothing but the reporter holds it (a
 *	callback can come to hold it through info frame); else a new one is made.  Refilling
 *	drops any string form, so the list stays a pure one.  When the list still holds the
 *	previous callback's words, only the words from tail on and those at the indexes in
 *	changed are put into it again: the others are the same objects.
 * Results:
 *	As eval_callback.
 * Side effects:
 *	Whatever the command does.  Throws std::bad_alloc when the list cannot hold the
 *	words.
 *----------------------------------------------------------------------
 */
int eval_words(Tcl_Interp *interp, Reporter *reporter, std::size_t tail = 0,
               std::initializer_list<std::size_t> changed = {})
{
    const std::size_t objc = reporter->objv.size();
    Tcl_Obj *const *objv = reporter->objv.data();
    if (reporter->list == nullptr || Tcl_IsShared(reporter->list)) {
        if (reporter->list != nullptr) {
            Tcl_DecrRefCount(reporter->list);
        }
        // One word (a prefix has at least one) gives the list its array, so that the words
        // go in below through Tcl_ListObjReplace, which fails where Tcl_NewListObj would end
        // the process: the words of a long route may not be had.
        reporter->list = Tcl_NewListObj(1, objv);
        Tcl_IncrRefCount(reporter->list);
        tail = 0;
    }
    int length = 0;
    Tcl_ListObjLength(nullptr, reporter->list, &length);
    if (static_cast<std::size_t>(length) != reporter->list_words || tail > objc) {
        tail = 0;
    }
    reporter->list_words = 0;
    for (std::size_t i : changed) {
        if (i < tail && Tcl_ListObjReplace(nullptr, reporter->list, static_cast<int>(i), 1, 1,
                                           objv + i) != TCL_OK) {
            throw std::bad_alloc();
        }
    }
    if (Tcl_ListObjReplace(nullptr, reporter->list, static_cast<int>(tail),
                           length - static_cast<int>(tail), static_cast<int>(objc - tail),
                           objv + tail) != TCL_OK) {
        throw std::bad_alloc();
    }
    reporter->list_words = objc;
    return zavi::nested_result(interp, Tcl_EvalObjEx(interp, reporter->list, 0));
}

// The start-side end of an edge (its to when reversed, else its from) and the other one.
const Node *start_side(const Edge *e)
{
    return e->reversed() ? e->to : e->from;
}

const Node *end_side(const Edge *e)
{
    return e->reversed() ? e->from : e->to;
}

// before -- the edge before e on the backward walk of the points, or null where it stops.
Edge *before(const Edge *e)
{
    const Node *s = start_side(e);
    return s->name ? nullptr : s->in_edges;
}

/*
 *----------------------------------------------------------------------
 * route_cycle --
 *	Fails the reporting of a connection whose backward walk comes round to an edge it has
 *	already passed.
 * Results:
 *	TCL_ERROR.
 * Side effects:
 *	The message and "GRAPHNODE ROUTE" in the interpreter.
 *----------------------------------------------------------------------
 */
int route_cycle(Tcl_Interp *interp, const Graph *graph, const Connection *edge)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "route of connection '", start_of(graph, edge)->name, " ",
                     end_of(graph, edge)->name,
                     "' runs in a circle", static_cast<char *>(nullptr));
    return zavi::set_code(interp, "GRAPHNODE", "ROUTE");
}

// Brent's cycle finding over a backward walk: linear in the walk's length.
struct cycle_watch {
    const Edge *marker;
    std::size_t power = 1;
    std::size_t steps = 0;

    // passed -- whether the walk, arriving at e, has come round; else counts the step.
    bool passed(const Edge *e)
    {
        if (e == marker) {
            return true;
        }
        if (++steps == power) {
            marker = e;
            power *= 2;
            steps = 0;
        }
        return false;
    }
};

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
 *	Those of emit; *scratch holds the walk's edges.
 *----------------------------------------------------------------------
 */
template <typename Emit>
int walk_points(Tcl_Interp *interp, const Graph *graph, Connection *edge,
                std::vector<Edge *> *scratch, Emit &&emit)
{
    if (before(edge) == nullptr) {
        // No route node before it: its points are its own two ends, with no walk to keep.
        emit(start_side(edge));
        const Node *t = end_side(edge);
        if (t->name) {
            emit(t);
        }
        return TCL_OK;
    }
    std::vector<Edge *> &chain = *scratch;
    chain.clear();
    chain.push_back(edge);
    cycle_watch watch{edge};
    for (Edge *e = before(edge); e != nullptr; e = before(e)) {
        if (watch.passed(e)) {
            return route_cycle(interp, graph, edge);
        }
        chain.push_back(e);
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

// The words after a callback's prefix, as objects in the reporter's word array (a prefix of
// kind Words).
struct word_sink {
    Tcl_Interp *interp;
    Reporter *reporter;

    void separator() {}
    void name(const Node *node) { reporter->objv.push_back(name_obj(node, reporter)); }
    void name_of_place(int place) { reporter->objv.push_back(name_at(place, reporter)); }
    void point(const Node *node)
    {
        reporter->objv.push_back(reporter->xs.get(node->column));
        reporter->objv.push_back(reporter->ys.get(node->row));
    }
    int points(Connection *edge)
    {
        return walk_points(interp, reporter->graph, edge, &reporter->chain,
                           [&](const Node *node) { point(node); });
    }
    void drawn_point(double px, double py)
    {
        reporter->objv.push_back(reporter->drawn_xs.get(px, &reporter->xs));
        reporter->objv.push_back(reporter->drawn_ys.get(py, &reporter->ys));
    }
};

// The words after a callback's prefix, as the text of the composed script.
struct text_sink {
    Tcl_Interp *interp;
    Reporter *reporter;
    Graph *graph;
    Tcl_DString *out;

    // The space that a node callback puts after its prefix (an edge callback's names get
    // theirs from Tcl_DStringAppendElement, where one is needed).
    void separator()
    {
        dstring_room(out, 1);
        Tcl_DStringAppend(out, " ", 1);
    }
    // A list element takes at most twice its bytes, its braces and a separating space.
    void name(const Node *node)
    {
        dstring_room(out, 2 * std::size_t{static_cast<const NamedNode *>(node)->name_length} + 4);
        Tcl_DStringAppendElement(out, node->name);
    }
    void name_of_place(int place)
    {
        name(reporter->by_place[static_cast<std::size_t>(place)]);
    }
    void point(const Node *node) { append_point(out, node, graph); }
    int points(Connection *edge)
    {
        return print_edge_coords(interp, edge, out, graph, &reporter->chain);
    }
    void drawn_point(double px, double py)
    {
        double x;
        double y;
        scale_drawn(px, py, graph, &x, &y);
        append_number(out, x);
        append_number(out, y);
    }
};

/*
 *----------------------------------------------------------------------
 * run_callback --
 *	Evaluates one callback: its prefix, then the words that add(sink) gives, through a
 *	list of word objects when the prefix is literal words, else as a composed script.
 *	add calls the sink's separator, name, point and points in the order of the words.
 * Results:
 *	TCL_OK or TCL_ERROR, as eval_words and eval_callback give them; TCL_ERROR without
 *	evaluating anything when add fails.
 * Side effects:
 *	Whatever the callback does.
 *----------------------------------------------------------------------
 */
template <typename Add>
int run_callback(Tcl_Interp *interp, const Callback &callback, Graph *graph, Reporter *reporter,
                 Add &&add)
{
    if (callback.kind == PrefixKind::Words) {
        reporter->route_valid = false;
        reporter->objv.assign(callback.words.data(),
                              callback.words.data() + callback.words.size());
        word_sink sink{interp, reporter};
        if (add(sink) != TCL_OK) {
            return TCL_ERROR;
        }
        return eval_words(interp, reporter);
    }
    zavi::dstring command;
    dstring_room(&command.ds, callback.text->size());
    Tcl_DStringAppend(&command.ds, callback.text->c_str(),
                      static_cast<int>(callback.text->size()));
    text_sink sink{interp, reporter, graph, &command.ds};
    if (add(sink) != TCL_OK) {
        return TCL_ERROR;
    }
    return eval_callback(interp, &command.ds);
}

// What kept_point gives for a node that the route's leading points do not hold.
constexpr std::size_t no_point = static_cast<std::size_t>(-1);

// kept_point -- where node stands among the first clean points of route, where it can stand
// only at its distance in rows from the first (one route node per row), or npos.
std::size_t kept_point(const std::vector<const Edge *> &route, std::size_t clean,
                       const Node *node)
{
    if (clean == 0) {
        return no_point;
    }
    const long long rows = static_cast<long long>(node->row) - start_side(route[0])->row;
    const auto j = static_cast<std::size_t>(rows < 0 ? -rows : rows);
    return j < clean && start_side(route[j]) == node ? j : no_point;
}

/*
 *----------------------------------------------------------------------
 * edge_words --
 *	Evaluates the edge callback of one connection when its prefix is literal words: the
 *	words are those of word_sink (prefix, the two names, the points of walk_points), but
 *	built from the previous edge callback's words where its route is shared.  The
 *	backward walk stops at the first start-side end that the previous callback's walk
 *	also passed, among the points that lead its word array: the walk from there back is
 *	the same, so the points up to it are kept, and only the words after it, and the names
 *	where they differ, are put into the list again.  Consecutive connections of a merged
 *	route share all but their last points.  The words and the list that the callback gets
 *	are the same as a full rebuild gives; what a callback kept of an earlier list is its
 *	own (Tcl copies a list before it changes a shared one).
 * Results:
 *	As eval_words; TCL_ERROR with a message, evaluating nothing, when the walk comes round
 *	to an edge it has already passed.
 * Side effects:
 *	Whatever the callback does; the reporter's words and route are this connection's.
 *----------------------------------------------------------------------
 */
int edge_words(Tcl_Interp *interp, Connection *edge, const Callback &callback,
               Reporter *reporter)
{
    std::vector<Tcl_Obj *> &objv = reporter->objv;
    std::vector<const Edge *> &route = reporter->route;
    const std::size_t base = callback.words.size();
    const std::size_t clean = reporter->route_valid ? reporter->route_clean : 0;
    bool changed[2] = {false, false};
    const int ends[2] = {edge->start_place, edge->end_place};
    if (!reporter->route_valid) {
        route.clear();
        objv.assign(callback.words.data(), callback.words.data() + base);
        objv.push_back(name_at(ends[0], reporter));
        objv.push_back(name_at(ends[1], reporter));
    } else {
        for (std::size_t k = 0; k < 2; k++) {
            Tcl_Obj *name = name_at(ends[k], reporter);
            changed[k] = objv[base + k] != name;
            objv[base + k] = name;
        }
    }
    reporter->route_valid = false;

    // Back from the edge, as far as the previous route's points go, behind its edges.
    const std::size_t walked = route.size();
    route.push_back(edge);
    std::size_t kept = kept_point(route, clean, start_side(edge));
    cycle_watch watch{edge};
    for (Edge *e = before(edge); kept == no_point && e != nullptr; e = before(e)) {
        if (watch.passed(e)) {
            return route_cycle(interp, reporter->graph, edge);
        }
        route.push_back(e);
        kept = kept_point(route, clean, start_side(e));
    }
    std::reverse(route.begin() + static_cast<std::ptrdiff_t>(walked), route.end());
    const std::size_t keep = kept == no_point ? 0 : kept + 1;
    objv.resize(base + 2 + 2 * keep);
    std::size_t points = keep;
    std::size_t now_clean = keep;
    bool ended = false;
    auto emit = [&](const Node *node, bool start) {
        objv.push_back(reporter->xs.get(node->column));
        objv.push_back(reporter->ys.get(node->row));
        if (!start) {
            ended = true;
        } else if (!ended) {
            now_clean = ++points;
        }
    };
    for (std::size_t i = walked; i < route.size(); i++) {
        const Edge *e = route[i];
        if (!(keep > 0 && i == walked)) {
            emit(start_side(e), true);
        }
        const Node *t = end_side(e);
        if (t->name) {
            emit(t, false);
        }
    }
    // The walk's edges after the kept ones (the first walked one is the last kept one's
    // point), as far as the clean points go.
    const std::size_t from = walked + (keep > 0 ? 1 : 0);
    std::move(route.begin() + static_cast<std::ptrdiff_t>(from), route.end(),
              route.begin() + static_cast<std::ptrdiff_t>(keep));
    route.resize(now_clean);
    reporter->route_clean = now_clean;
    reporter->route_valid = true;
    if (keep == 0) {
        return eval_words(interp, reporter);
    }
    return eval_words(interp, reporter, base + 2 + 2 * keep,
                      {changed[0] ? base : objv.size(), changed[1] ? base + 1 : objv.size()});
}

// How far the reporting's walks ask ahead of the callbacks, in connections or nodes.  The
// helpers that ask are inlined whatever the optimizer judges: it would drop a call of a
// function that only asks for memory as one without effects.
constexpr std::size_t report_far = 8;
constexpr std::size_t report_near = 4;
constexpr std::size_t report_nearest = 2;

// prefetch_far -- asks for a connection's two nodes and, for callbacks given as words, its
// name slots.
[[gnu::always_inline]] inline void prefetch_far(const Connection &edge, bool words,
                                                const Reporter *reporter)
{
    __builtin_prefetch(edge.from);
    __builtin_prefetch(edge.to);
    if (words) {
        __builtin_prefetch(&reporter->names[static_cast<std::size_t>(edge.start_place)]);
        __builtin_prefetch(&reporter->names[static_cast<std::size_t>(edge.end_place)]);
    }
}

// prefetch_near -- asks for a connection's name objects and its ends' coordinate slots, for
// callbacks given as words.
[[gnu::always_inline]] inline void prefetch_near(const Connection &edge, bool words,
                                                 const Reporter *reporter)
{
    if (!words) {
        return;
    }
    __builtin_prefetch(name_at(edge.start_place, reporter));
    __builtin_prefetch(name_at(edge.end_place, reporter));
    reporter->xs.prefetch(edge.from->column);
    reporter->ys.prefetch(edge.from->row);
    reporter->xs.prefetch(edge.to->column);
    reporter->ys.prefetch(edge.to->row);
}

// prefetch_nearest -- asks for the coordinate objects of a connection's ends, for callbacks
// given as words.
[[gnu::always_inline]] inline void prefetch_nearest(const Connection &edge, bool words,
                                                    const Reporter *reporter)
{
    if (!words) {
        return;
    }
    reporter->xs.prefetch_object(edge.from->column);
    reporter->ys.prefetch_object(edge.from->row);
    reporter->xs.prefetch_object(edge.to->column);
    reporter->ys.prefetch_object(edge.to->row);
}

// make_name -- makes the name object of the named node at place unless it has one.
void make_name(int place, Reporter *reporter)
{
    Tcl_Obj *&slot = reporter->names[static_cast<std::size_t>(place)];
    if (slot == nullptr) {
        const NamedNode *node = reporter->by_place[static_cast<std::size_t>(place)];
        slot = Tcl_NewStringObj(node->name, static_cast<int>(node->name_length));
        Tcl_IncrRefCount(slot);
    }
}

/*
 *----------------------------------------------------------------------
 * make_names --
 *	Makes the name object of every named node, from the names' known lengths, in the
 *	order in which the callbacks meet them: the edge callbacks' connections newest first,
 *	each its first name and then its second, so that the objects lie in memory in the
 *	order of their use, as they would if each were made at its first report.  The walk
 *	asks for the slots, the nodes and the names ahead of their turn.
 * Results:
 *	None.
 * Side effects:
 *	Fills the reporter's name slots; needs its nodes by place.
 *----------------------------------------------------------------------
 */
void make_names(Graph *graph, Reporter *reporter)
{
    reporter->names.assign(graph->named_nodes.size(), nullptr);
    const std::vector<const NamedNode *> &by_place = reporter->by_place;
    auto ask_slots = [&](const Connection &edge) {
        for (int place : {edge.start_place, edge.end_place}) {
            __builtin_prefetch(&reporter->names[static_cast<std::size_t>(place)]);
            __builtin_prefetch(&by_place[static_cast<std::size_t>(place)]);
        }
    };
    auto ask_node = [&](const Connection &edge) {
        for (int place : {edge.start_place, edge.end_place}) {
            __builtin_prefetch(by_place[static_cast<std::size_t>(place)]);
        }
    };
    auto ask_name = [&](const Connection &edge) {
        for (int place : {edge.start_place, edge.end_place}) {
            __builtin_prefetch(by_place[static_cast<std::size_t>(place)]->name);
        }
    };
    auto connections = graph->connections.newest_first();
    auto far = connections.begin();
    auto near = connections.begin();
    auto nearest = connections.begin();
    for (std::size_t k = 0; k < 3 * report_far && far != connections.end(); k++) {
        ++far;
        if (k >= report_far) {
            ++near;
        }
        if (k >= 2 * report_far) {
            ++nearest;
        }
    }
    for (Connection &edge : connections) {
        if (far != connections.end()) {
            ask_slots(*far);
            ++far;
        }
        if (near != connections.end()) {
            ask_node(*near);
            ++near;
        }
        if (nearest != connections.end()) {
            ask_name(*nearest);
            ++nearest;
        }
        make_name(edge.start_place, reporter);
        make_name(edge.end_place, reporter);
    }
    // Every named node is in a connection; a job made otherwise gets the rest in place
    // order.
    for (std::size_t place = 0; place < reporter->names.size(); place++) {
        make_name(static_cast<int>(place), reporter);
    }
}

} // namespace

// ReporterRelease -- releases a reporter and the Tcl objects it holds.
void ReporterRelease::operator()(Reporter *reporter) const
{
    delete reporter;
}

// make_reporter -- makes a reporter with no callbacks, owned by a handle.
ReporterHandle make_reporter()
{
    return ReporterHandle(new Reporter);
}

/*
 *----------------------------------------------------------------------
 * prepare_callbacks --
 *	Decides how the edge and the node callbacks of a job run, as prepare_callback does for
 *	each, the edge callback first.
 * Results:
 *	As prepare_callback.
 * Side effects:
 *	Fills the reporter's callbacks, which refer to the job's prefix texts.
 *----------------------------------------------------------------------
 */
int prepare_callbacks(Tcl_Interp *interp, const Graph *graph, Reporter *reporter)
{
    if (prepare_callback(interp, graph->edgecmd, &reporter->edge) != TCL_OK
        || prepare_callback(interp, graph->nodecmd, &reporter->node) != TCL_OK) {
        return TCL_ERROR;
    }
    return TCL_OK;
}

namespace {

/*
 *----------------------------------------------------------------------
 * prepare_report_over --
 *	What prepare_report does, over the columns and rows of the nodes and of whatever
 *	more(take_column, take_row) gives the two takers.
 * Results:
 *	None.
 * Side effects:
 *	As prepare_report.
 *----------------------------------------------------------------------
 */
template <typename More>
void prepare_report_over(Graph *graph, Reporter *reporter, More &&more)
{
    const bool words =
        reporter->edge.kind == PrefixKind::Words || reporter->node.kind == PrefixKind::Words;
    if (reporter->edge.kind == PrefixKind::Script || words) {
        reporter->by_place.reserve(graph->named_nodes.size());
        for (const NamedNode &node : graph->named_nodes) {
            reporter->by_place.push_back(&node);
        }
    }
    if (!words) {
        return;
    }
    int low_column = 0;
    int high_column = 0;
    int high_row = 0;
    bool first = true;
    auto take_column = [&](int column) {
        if (first || column < low_column) {
            low_column = column;
        }
        if (first || column > high_column) {
            high_column = column;
        }
        first = false;
    };
    auto take_row = [&](int row) {
        if (row > high_row) {
            high_row = row;
        }
    };
    auto take = [&](const Node &node) {
        take_column(node.column);
        take_row(node.row);
    };
    for (const Node &node : graph->named_nodes) {
        take(node);
    }
    for (const Node &node : graph->route_nodes) {
        take(node);
    }
    more(take_column, take_row);
    const std::size_t count = static_cast<std::size_t>(graph->node_count);
    make_names(graph, reporter);
    if (reporter->edge.kind != PrefixKind::Script) {
        std::vector<const NamedNode *>().swap(reporter->by_place);
    }
    reporter->xs.reset(low_column, high_column, count, graph->xscale, graph->xoffs);
    reporter->ys.reset(0, high_row, count, graph->yscale, graph->yoffs);
}

} // namespace

/*
 *----------------------------------------------------------------------
 * prepare_report --
 *	Readies what the callbacks share, once the job is laid out: for callbacks given as
 *	words, the name object of every named node and coordinate caches over the span of
 *	columns and rows that the nodes take, route nodes included; for an edge callback
 *	composed as a script, the named nodes by place.
 * Results:
 *	None.
 * Side effects:
 *	Makes the reporter's name objects and resets its caches; nothing without such a
 *	callback.
 *----------------------------------------------------------------------
 */
void prepare_report(Graph *graph, Reporter *reporter)
{
    prepare_report_over(graph, reporter, [](auto &&, auto &&) {});
}

/*
 *----------------------------------------------------------------------
 * prepare_drawn_report --
 *	Readies what the callbacks share for a job laid out in the quality layout, as
 *	prepare_report does, the coordinate caches spanning also the drawing's points that
 *	stand on the grid.
 * Results:
 *	None.
 * Side effects:
 *	As prepare_report.
 *----------------------------------------------------------------------
 */
void prepare_drawn_report(Graph *graph, const QualityDrawing &drawing, Reporter *reporter)
{
    reporter->drawn_xs.reset(graph->xscale, graph->xoffs);
    reporter->drawn_ys.reset(graph->yscale, graph->yoffs);
    prepare_report_over(graph, reporter, [&](auto &take_column, auto &take_row) {
        for (double x : drawing.x) {
            if (drawn_coords::on_grid(x)) {
                take_column(static_cast<int>(x));
            }
        }
        for (double y : drawing.y) {
            if (drawn_coords::on_grid(y)) {
                take_row(static_cast<int>(y));
            }
        }
    });
}

// do_scale -- a grid position as drawing coordinates: x = column * xscale + xoffs,
// y = row * yscale + yoffs.
extern "C" DLLEXPORT void do_scale(int column, int row, Graph *graph, double *x, double *y)
{
    scale_drawn(column, row, graph, x, y);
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
int write_edges(Tcl_Interp *interp, Graph *graph, Reporter *reporter, Poller *poller)
{
    const Callback &callback = reporter->edge;
    if (callback.kind == PrefixKind::Absent) {
        return TCL_OK;
    }
    reporter->graph = graph;
    // Three walks run ahead of the callbacks, so that what a callback reads of the records and
    // the objects at random places is in the caches when its turn comes: the far one asks
    // for the connection's two nodes and its name slots, the near one for its name objects
    // and its coordinate slots, the nearest for its coordinate objects.
    const bool words = callback.kind == PrefixKind::Words;
    auto connections = graph->connections.newest_first();
    auto far = connections.begin();
    auto near = connections.begin();
    auto nearest = connections.begin();
    for (std::size_t k = 0; k < report_far && far != connections.end(); k++) {
        ++far;
        if (k + report_near >= report_far) {
            ++near;
        }
        if (k + report_nearest >= report_far) {
            ++nearest;
        }
    }
    for (Connection &connection : connections) {
        Connection *edge = &connection;
        if (far != connections.end()) {
            prefetch_far(*far, words, reporter);
            ++far;
        }
        if (near != connections.end()) {
            prefetch_near(*near, words, reporter);
            ++near;
        }
        if (nearest != connections.end()) {
            prefetch_nearest(*nearest, words, reporter);
            ++nearest;
        }
        if (layout_interrupted(poller)) {
            return TCL_ERROR;
        }
        std::fflush(stdout);
        if (callback.kind == PrefixKind::Words) {
            if (edge_words(interp, edge, callback, reporter) != TCL_OK) {
                return TCL_ERROR;
            }
            continue;
        }
        if (run_callback(interp, callback, graph, reporter, [&](auto &sink) {
                sink.name_of_place(edge->start_place);
                sink.name_of_place(edge->end_place);
                return sink.points(edge);
            }) != TCL_OK) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * write_drawn_edges --
 *	Evaluates the edge callback for every connection of a job laid out in the quality
 *	layout, newest first, as write_edges does: "<edgecmd> <start name> <end name>" and the
 *	connection's points in the drawing, from its start node to its end node, each scaled
 *	by do_scale's formula and written as do_scale's are.
 * Results:
 *	TCL_OK; TCL_ERROR as soon as a callback returns anything but TCL_OK.
 * Side effects:
 *	Flushes the C standard output before each callback, and evaluates the callbacks.
 *----------------------------------------------------------------------
 */
int write_drawn_edges(Tcl_Interp *interp, Graph *graph, const QualityDrawing &drawing,
                      Reporter *reporter, Poller *poller)
{
    const Callback &callback = reporter->edge;
    if (callback.kind == PrefixKind::Absent) {
        return TCL_OK;
    }
    reporter->graph = graph;
    std::size_t c = graph->connections.size();
    for (Connection &connection : graph->connections.newest_first()) {
        c--;
        if (layout_interrupted(poller)) {
            return TCL_ERROR;
        }
        std::fflush(stdout);
        const std::size_t first = drawing.point_first[c];
        const std::size_t last = drawing.point_first[c + 1];
        if (run_callback(interp, callback, graph, reporter, [&](auto &sink) {
                sink.name_of_place(connection.start_place);
                sink.name_of_place(connection.end_place);
                for (std::size_t i = first; i < last; i++) {
                    sink.drawn_point(drawing.x[i], drawing.y[i]);
                }
                return TCL_OK;
            }) != TCL_OK) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * print_edge_coords --
 *	Appends the points of an edge, as walk_points gives them, as " %f %f" each; chain is
 *	the walk's scratch.
 * Results:
 *	As walk_points.
 * Side effects:
 *	Grows out.
 *----------------------------------------------------------------------
 */
int print_edge_coords(Tcl_Interp *interp, Connection *edge, Tcl_DString *out, Graph *graph,
                      std::vector<Edge *> *chain)
{
    return walk_points(interp, graph, edge, chain,
                       [&](const Node *point) { append_point(out, point, graph); });
}

/*
 *----------------------------------------------------------------------
 * write_nodes --
 *	Evaluates the node callback "<nodecmd> <name> x y" for every named node, in the
 *	order of Tcl 8.6's walk over a table of string keys filed with the names in their
 *	making order (walk_order).
 * Results:
 *	TCL_OK; TCL_ERROR as soon as a callback returns anything but TCL_OK.
 * Side effects:
 *	Evaluates the callbacks.
 *----------------------------------------------------------------------
 */
int write_nodes(Tcl_Interp *interp, Graph *graph, Reporter *reporter, Poller *poller)
{
    const Callback &callback = reporter->node;
    if (callback.kind == PrefixKind::Absent) {
        return TCL_OK;
    }
    std::vector<const NamedNode *> order;
    walk_order(graph->named_nodes, graph->named_nodes.size(),
               [](const NamedNode &node) {
                   return std::string_view(node.name, node.name_length);
               },
               &order);
    // As write_edges does, ahead of the callbacks: the node far ahead, its name slot and
    // coordinate slots nearer, its name and coordinate objects nearest.
    const bool words = callback.kind == PrefixKind::Words;
    const std::size_t n = order.size();
    for (std::size_t k = 0; k < n; k++) {
        const NamedNode *node = order[k];
        if (k + report_far < n) {
            __builtin_prefetch(order[k + report_far]);
        }
        if (words && k + report_near < n) {
            const NamedNode *ahead = order[k + report_near];
            __builtin_prefetch(&reporter->names[static_cast<std::size_t>(ahead->place)]);
            reporter->xs.prefetch(ahead->column);
            reporter->ys.prefetch(ahead->row);
        }
        if (words && k + report_nearest < n) {
            const NamedNode *ahead = order[k + report_nearest];
            __builtin_prefetch(name_obj(ahead, reporter));
            reporter->xs.prefetch_object(ahead->column);
            reporter->ys.prefetch_object(ahead->row);
        }
        if (layout_interrupted(poller)) {
            return TCL_ERROR;
        }
        if (run_callback(interp, callback, graph, reporter, [&](auto &sink) {
                sink.separator();
                sink.name(node);
                sink.point(node);
                return TCL_OK;
            }) != TCL_OK) {
            return TCL_ERROR;
        }
    }
    return TCL_OK;
}
