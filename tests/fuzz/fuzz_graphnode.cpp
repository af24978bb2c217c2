// fuzz_graphnode.cpp -- fuzz target: the graphnode command on arbitrary argument words, its
// callbacks checked against what the words call for, and the layout of its connection words
// against the reference layout of tests/lib.
//
// Input: the command's words, separated by the byte 0x1f, each a C string (it ends at a zero
// byte).  A word that stands as the value of -nodecmd or -edgecmd is not used as it is: its
// first byte picks one of the callbacks below, so that no input can make the command
// evaluate a script of its own.  Every other word reaches the command unchanged: options,
// numbers, booleans, connection words and names with any bytes.  The interpreter is a safe
// one, so that even a name evaluated by mistake cannot leave the process.
//
// Checks: the completion code; the parse message of a connection word that has fewer than
// two fields; the message of an option without its value; every edge callback, newest
// connection first, with the connection's two names as its word gives them and an even
// number of "%f" coordinates (exactly two points without -route and -quality, the start
// node's point first and the end node's last); every named node reported once; the output
// stopping at the first callback that does not return TCL_OK.

#include "fuzz_tcl.h"

#include "files.h"
#include "place.h"
#include "records/read.h"
#include "tests/lib/reference_layout.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

extern "C" int Graphnode_Init(Tcl_Interp *interp);

namespace {

// What a callback does after it has recorded its words in ::log.
enum class Act { Ok, Fail, Third, Nest };

struct Callback {
    const char *text;     // the command prefix handed to graphnode
    int prefix;           // words of the prefix after the procedure name
    Act act;
};

const Callback callbacks[] = {
    {"rec", 0, Act::Ok},
    {"rec {two words} {[x]} {$y}", 3, Act::Ok},
    {"fail", 0, Act::Fail},
    {"brk", 0, Act::Fail},
    {"cont", 0, Act::Fail},
    {"ret", 0, Act::Fail},
    {"third", 0, Act::Third},
    {"nest", 0, Act::Nest},
};
constexpr int callback_count = sizeof callbacks / sizeof callbacks[0];

const char procs[] = R"(
proc rec args { lappend ::log $args; return }
proc fail args { lappend ::log $args; error "callback failed" }
proc brk args { lappend ::log $args; return -code break }
proc cont args { lappend ::log $args; return -code continue }
proc ret args { lappend ::log $args; return -code return }
proc third args {
    lappend ::log $args
    if {[incr ::thirds] == 3} { error "third call" }
}
proc count args { incr ::inner }
proc nest args {
    lappend ::log $args
    set ::inner 0
    graphnode -route 1 -edgecmd count -nodecmd count {p q} {q r} {r p}
    if {$::inner != 6} { error "nested layout made $::inner callbacks" }
}
)";

Tcl_Interp *graph_interp()
{
    static Tcl_Interp *ip = [] {
        Tcl_Interp *made = fuzz::interp();
        if (Graphnode_Init(made) != TCL_OK || Tcl_Eval(made, procs) != TCL_OK) {
            fuzz::check_failed("set-up: %s", Tcl_GetStringResult(made));
        }
        Tcl_MakeSafe(made);
        return made;
    }();
    return ip;
}

const char *const option_names[] = {"-nodecmd", "-edgecmd", "-xscale", "-yscale",
                                    "-xoffs",   "-yoffs",   "-route",  "-merge",
                                    "-quality", "-effort",  "-greedy"};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first two white-space-separated fields of a connection word, if it has two.
std::optional<std::pair<std::string, std::string>> names_of(const std::string &word)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (fields.size() < 2) {
        while (i < word.size() && is_space(word[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < word.size() && !is_space(word[i])) {
            ++i;
        }
        if (i == begin) {
            return std::nullopt;
        }
        fields.push_back(word.substr(begin, i - begin));
    }
    return std::make_pair(fields[0], fields[1]);
}

// Whether a word is a number as "%f" prints it.
bool is_fixed(const std::string &s)
{
    if (s == "inf" || s == "-inf" || s == "nan" || s == "-nan") {
        return true;
    }
    std::size_t i = s[0] == '-' ? 1 : 0;
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos || dot == i || s.size() - dot != 7) {
        return false;
    }
    for (std::size_t k = i; k < s.size(); ++k) {
        if (k != dot && (s[k] < '0' || s[k] > '9')) {
            return false;
        }
    }
    return true;
}

// The words of a Tcl list, or a failed check.
std::vector<std::string> elements(Tcl_Interp *ip, Tcl_Obj *list)
{
    int n = 0;
    Tcl_Obj **objv = nullptr;
    if (Tcl_ListObjGetElements(ip, list, &n, &objv) != TCL_OK) {
        fuzz::check_failed("a callback record is not a list");
    }
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        int len = 0;
        const char *s = Tcl_GetStringFromObj(objv[i], &len);
        out.emplace_back(s, static_cast<std::size_t>(len));
    }
    return out;
}

// The command's words, and what they ask for as the command reads its options.
struct Call {
    std::vector<std::string> words{"graphnode"};
    const Callback *nodecmd = nullptr;
    const Callback *edgecmd = nullptr;
    bool route = false;          // -route or -quality given with a value Tcl may or may not
                                 // accept: an edge may have more than two points
    const char *missing = nullptr;
    std::size_t first_connection = 0;
};

/*
 * build_call --
 *      Turns the input into the command's words, reading options as the command does, and
 *      puts a callback of the table in the place of every callback value.
 */
Call build_call(std::string_view input)
{
    Call call;
    std::vector<std::string> raw = fuzz::split(input, fuzz::word_sep);
    if (raw.size() == 1 && raw[0].empty()) {
        raw.clear();
    }
    for (std::string &w : raw) {
        w = fuzz::c_string(w);
    }
    std::size_t i = 0;
    while (i < raw.size() && raw[i][0] == '-') {
        if (raw[i] == "--") {
            // The end of the options: what follows are connections, "-" or not.
            call.words.push_back(raw[i++]);
            break;
        }
        const char *const *name = std::find_if(std::begin(option_names), std::end(option_names),
                                               [&](const char *o) { return raw[i] == o; });
        call.words.push_back(raw[i]);
        if (name == std::end(option_names)) {
            ++i;
            continue;
        }
        if (i + 1 >= raw.size()) {
            call.missing = *name;
            return call;
        }
        std::string value = raw[i + 1];
        if (std::strcmp(*name, "-nodecmd") == 0 || std::strcmp(*name, "-edgecmd") == 0) {
            const Callback *cb =
                &callbacks[(value.empty() ? 0 : static_cast<unsigned char>(value[0])) % callback_count];
            (std::strcmp(*name, "-nodecmd") == 0 ? call.nodecmd : call.edgecmd) = cb;
            value = cb->text;
        } else if (std::strcmp(*name, "-route") == 0 || std::strcmp(*name, "-quality") == 0) {
            call.route = true;
        }
        call.words.push_back(value);
        i += 2;
    }
    call.first_connection = call.words.size();
    for (; i < raw.size(); ++i) {
        call.words.push_back(raw[i]);
    }
    return call;
}

/*
 * check_outcome --
 *      Compares what the command did with what its words call for.
 */
void check_outcome(Tcl_Interp *ip, const Call &call, const fuzz::outcome &r)
{
    Tcl_Obj *log_obj = Tcl_GetVar2Ex(ip, "log", nullptr, TCL_GLOBAL_ONLY);
    std::vector<std::string> records;
    {
        int n = 0;
        Tcl_Obj **objv = nullptr;
        Tcl_ListObjGetElements(ip, log_obj, &n, &objv);
        for (int k = 0; k < n; ++k) {
            records.emplace_back(Tcl_GetString(objv[k]));
        }
    }
    if (call.missing != nullptr) {
        const std::string message = std::string("value for \"") + call.missing + "\" missing";
        if (r.code != TCL_ERROR || r.result != message || !records.empty()) {
            fuzz::check_failed("option %s without a value gave %d '%s'", call.missing, r.code,
                               fuzz::shown(r.result).c_str());
        }
        return;
    }
    std::vector<std::pair<std::string, std::string>> connections;
    for (std::size_t i = call.first_connection; i < call.words.size(); ++i) {
        auto names = names_of(call.words[i]);
        if (!names) {
            const std::string message = "Cannot parse connection '" + call.words[i] + "'.";
            if (r.code != TCL_ERROR || r.result.size() < message.size()
                || r.result.compare(r.result.size() - message.size(), message.size(), message) != 0
                || !records.empty()) {
                fuzz::check_failed("connection '%s' gave %d '%s'", fuzz::shown(call.words[i]).c_str(),
                                   r.code, fuzz::shown(r.result).c_str());
            }
            return;
        }
        connections.push_back(*names);
    }
    std::reverse(connections.begin(), connections.end());   // reported newest first

    std::set<std::string> named;
    for (const auto &[a, b] : connections) {
        named.insert(a);
        named.insert(b);
    }

    // Walk the records as the callbacks should have made them.
    std::size_t next = 0;
    int thirds = 0;
    bool stopped = false;
    std::map<std::string, std::vector<std::string>> place;   // node -> its two coordinates
    std::vector<std::vector<std::string>> edge_points;
    auto take = [&](const Callback *cb) -> std::vector<std::string> {
        if (next >= records.size()) {
            fuzz::check_failed("callback %zu of %s is missing", next, cb->text);
        }
        Tcl_Obj *obj = Tcl_NewStringObj(records[next].data(), static_cast<int>(records[next].size()));
        Tcl_IncrRefCount(obj);
        std::vector<std::string> words = elements(ip, obj);
        Tcl_DecrRefCount(obj);
        ++next;
        if (words.size() < static_cast<std::size_t>(cb->prefix)) {
            fuzz::check_failed("callback %s lost its prefix words", cb->text);
        }
        words.erase(words.begin(), words.begin() + cb->prefix);
        bool fails = cb->act == Act::Fail || (cb->act == Act::Third && ++thirds == 3);
        stopped = fails;
        return words;
    };
    if (call.edgecmd != nullptr) {
        for (const auto &[a, b] : connections) {
            std::vector<std::string> w = take(call.edgecmd);
            if (w.size() < 6 || w[0] != a || w[1] != b || w.size() % 2 != 0
                || (!call.route && w.size() != 6)) {
                fuzz::check_failed("edge callback for '%s' '%s' has %zu words",
                                   fuzz::shown(a).c_str(), fuzz::shown(b).c_str(), w.size());
            }
            for (std::size_t k = 2; k < w.size(); ++k) {
                if (!is_fixed(w[k])) {
                    fuzz::check_failed("edge coordinate '%s'", fuzz::shown(w[k]).c_str());
                }
            }
            edge_points.push_back(std::move(w));
            if (stopped) {
                break;
            }
        }
    }
    if (call.nodecmd != nullptr && !stopped) {
        for (std::size_t k = 0; k < named.size(); ++k) {
            std::vector<std::string> w = take(call.nodecmd);
            if (w.size() != 3 || !named.count(w[0]) || place.count(w[0]) || !is_fixed(w[1])
                || !is_fixed(w[2])) {
                fuzz::check_failed("node callback '%s'", fuzz::shown(records[next - 1]).c_str());
            }
            place[w[0]] = {w[1], w[2]};
            if (stopped) {
                break;
            }
        }
    }
    if (next != records.size()) {
        fuzz::check_failed("%zu callbacks made, %zu expected", records.size(), next);
    }
    if (r.code != (stopped ? TCL_ERROR : TCL_OK)) {
        fuzz::check_failed("code %d after %zu callbacks: '%s'", r.code, next,
                           fuzz::shown(r.result).c_str());
    }
    if (!stopped && place.size() == named.size()) {
        // An edge's polyline starts at its start node and ends at its end node.
        for (const std::vector<std::string> &w : edge_points) {
            const std::vector<std::string> &s = place[w[0]];
            const std::vector<std::string> &t = place[w[1]];
            if (w[2] != s[0] || w[3] != s[1] || w[w.size() - 2] != t[0] || w.back() != t[1]) {
                fuzz::check_failed("edge '%s' '%s' does not run between its nodes",
                                   fuzz::shown(w[0]).c_str(), fuzz::shown(w[1]).c_str());
            }
        }
    }
}

/*
 * layout_text --
 *      Lays the connection words out in a job of their own with the given flags, the
 *      command's way or the reference way (tests/lib/reference_layout.cpp), and gives
 *      every node's row and column and the job's counts as text.
 */
std::string layout_text(Tcl_Interp *ip, const std::vector<std::string> &words, int route,
                        int merge, bool reference)
{
    GraphJob graph = make_graph();
    graph->route = route;
    graph->merge = merge;
    for (const std::string &w : words) {
        if (read_edge(ip, w.c_str(), graph.get()) != TCL_OK) {
            fuzz::check_failed("connection '%s' did not parse twice", fuzz::shown(w).c_str());
        }
    }
    CallContext call;                // never stops
    if (reference) {
        LayoutState state;
        start_layout(graph.get(), &state);
        const reference::Parts all{.rows = true, .reorder = true, .route = true, .columns = true};
        int offset = 0;
        while (graph->nodes != nullptr) {
            offset = reference::pass_by_stages(graph.get(), &state, &call, offset, all,
                                               [](Stage) {});
        }
    } else if (place_job(graph.get(), &call) != TCL_OK) {
        fuzz::check_failed("the layout of %zu words failed", words.size());
    }
    std::string out = std::to_string(graph->node_count) + " " + std::to_string(graph->right_column);
    auto add = [&](const Node &node) {
        out += " " + std::to_string(node.row) + "," + std::to_string(node.column);
    };
    for (const Node &node : graph->named_nodes) add(node);
    for (const Node &node : graph->route_nodes) add(node);
    return out;
}

/*
 * check_against_reference --
 *      When every connection word parses (and there are not too many for the reference's
 *      re-walking), checks that the command's stages lay them out as the reference does,
 *      with and without -route and -merge.
 */
void check_against_reference(Tcl_Interp *ip, const Call &call)
{
    const auto first = call.words.begin() + static_cast<std::ptrdiff_t>(call.first_connection);
    const std::vector<std::string> words(first, call.words.end());
    if (words.empty() || words.size() > 200) {
        return;
    }
    for (const std::string &w : words) {
        if (!names_of(w)) {
            return;
        }
    }
    for (int route = 0; route < 2; route++) {
        for (int merge = 0; merge < 2; merge++) {
            if (layout_text(ip, words, route, merge, false)
                != layout_text(ip, words, route, merge, true)) {
                fuzz::check_failed("route %d merge %d: the layout differs from the reference",
                                   route, merge);
            }
        }
    }
    Tcl_ResetResult(ip);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *ip = graph_interp();
    const Call call = build_call(std::string_view(reinterpret_cast<const char *>(data), size));
    Tcl_SetVar2Ex(ip, "log", nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);
    Tcl_SetVar2Ex(ip, "thirds", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    const fuzz::outcome r = fuzz::call(ip, call.words);
    check_outcome(ip, call, r);
    Tcl_ResetResult(ip);
    check_against_reference(ip, call);
    return 0;
}
