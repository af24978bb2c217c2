// loaders.cpp -- the shell's package-loading commands Require, _loadc and _loadt, and the
// checks of the words they take (the version parser among them).

#include "shell/loaders.h"

#include "boundary.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// trace_on -- tells whether the loader trace is switched on.
bool trace_on(Tcl_Interp *interp)
{
    return Tcl_GetVar2(interp, "::env", "VANTDEBUG", 0) != nullptr;
}

/*
 *----------------------------------------------------------------------
 * trace_word --
 *	A word of the trace line: its real UTF-8 with every control character (U+0000 to
 *	U+001F, U+007F to U+009F; a NUL is Tcl's C0 80) written as a backslash, "x" and its
 *	code in two lower-case hexadecimal digits, and a backslash doubled, so that the line
 *	stays one line and reads back, in Tcl's backslash notation, as the word.
 * Results:
 *	The escaped word.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
std::string trace_word(const char *word)
{
    const zavi::real_utf8 utf(word);
    const auto *p = reinterpret_cast<const unsigned char *>(utf.data());
    const auto *end = p + utf.size();
    std::string out;
    out.reserve(utf.size());
    while (p < end) {
        unsigned control = 0x100;   // none
        std::size_t bytes = 1;
        if (*p < 0x20 || *p == 0x7F) {
            control = *p;
        } else if (end - p >= 2 && *p == 0xC0 && p[1] == 0x80) {
            control = 0;
            bytes = 2;
        } else if (end - p >= 2 && *p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F) {
            control = p[1];
            bytes = 2;
        }
        if (control < 0x100) {
            static const char hex[] = "0123456789abcdef";
            const char escape[4] = {'\\', 'x', hex[control >> 4], hex[control & 0xF]};
            out.append(escape, 4);
        } else if (*p == '\\') {
            out.append("\\\\", 2);
        } else {
            out.push_back(static_cast<char>(*p));
        }
        p += bytes;
    }
    return out;
}

// trace -- prints a loader trace line on C's stdout, flushed before the file prints anything.
void trace(const char *kind, const char *package, const char *version, const char *file)
{
    const std::string p = trace_word(package), v = trace_word(version), f = trace_word(file);
    std::printf("%s: %s (%s) from %s\n", kind, p.c_str(), v.c_str(), f.c_str());
    std::fflush(stdout);
}

/*
 *----------------------------------------------------------------------
 * check_version --
 *	Checks that a word is a Tcl version number: decimal digits in groups separated by ".",
 *	"a" or "b", at most one "a" or "b" in all, starting and ending with a digit.  These are
 *	the rules of the interpreter's package machinery, which through the C interface stores a
 *	provided version unchecked and later fails hard on comparing it.
 * Results:
 *	TCL_OK, or TCL_ERROR with the package machinery's own message in the result.
 * Side effects:
 *	Sets the interpreter result and error code on failure.
 *----------------------------------------------------------------------
 */
int check_version(Tcl_Interp *interp, const char *version)
{
    bool ok = std::isdigit(static_cast<unsigned char>(version[0])) != 0;
    bool unstable = false;
    char prev = version[0];
    for (const char *p = version + 1; ok && *p != '\0'; ++p) {
        const char c = *p;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            prev = c;
            continue;
        }
        const bool sep = c == '.' || c == 'a' || c == 'b';
        const bool after_sep = prev == '.' || prev == 'a' || prev == 'b';
        if (!sep || after_sep || (unstable && c != '.')) {
            ok = false;
            break;
        }
        if (c != '.') {
            unstable = true;
        }
        prev = c;
    }
    if (ok && (prev == '.' || prev == 'a' || prev == 'b')) {
        ok = false;
    }
    if (ok) {
        return TCL_OK;
    }
    return zavi::fail_obj(interp, Tcl_ObjPrintf("expected version number but got \"%s\"", version),
                          "TCL", "VALUE", "VERSION");
}

/*
 *----------------------------------------------------------------------
 * begin_load --
 *	The steps that _loadc and _loadt share before they read anything: check the word
 *	count, print the trace line when it is on, check the version word, and record the
 *	package as provided.  A version that conflicts with one provided earlier does not stop
 *	the load: the package machinery's complaint is dropped.
 * Results:
 *	TCL_OK to go on, or TCL_ERROR with the message in the result.
 * Side effects:
 *	Trace output on stdout; the package counts as provided.
 *----------------------------------------------------------------------
 */
int begin_load(Tcl_Interp *interp, int argc, const char *argv[], const char *count_message,
               const char *trace_kind)
{
    if (argc != 4) {
        return zavi::fail(interp, count_message, "TCL", "WRONGARGS");
    }
    const char *file = argv[1];
    const char *package = argv[2];
    const char *version = argv[3];
    if (trace_on(interp)) {
        trace(trace_kind, package, version, file);
    }
    if (check_version(interp, version) != TCL_OK) {
        return TCL_ERROR;
    }
    Tcl_PkgProvide(interp, package, version);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * eval_objs --
 *	Invokes a command given as separate word objects, none of them parsed again.  The
 *	words may be fresh objects: they are held for the call and released after it.
 * Results:
 *	The command's completion code.
 * Side effects:
 *	Whatever the command does.
 *----------------------------------------------------------------------
 */
int eval_objs(Tcl_Interp *interp, int count, Tcl_Obj *const objv[], int flags)
{
    for (int i = 0; i < count; ++i) {
        Tcl_IncrRefCount(objv[i]);
    }
    const int code = Tcl_EvalObjv(interp, count, objv, flags);
    for (int i = 0; i < count; ++i) {
        Tcl_DecrRefCount(objv[i]);
    }
    return code;
}

// What the loaders say when they run out of memory.
const zavi::command_info loader_info{"ZAVI", "not enough memory to load the package"};

} // namespace

/*
 *----------------------------------------------------------------------
 * RequireCmd --
 *	"Require name ?version?": makes sure that a package is present, as package require
 *	without -exact does.
 * Results:
 *	TCL_OK with an empty result, or TCL_ERROR with the package machinery's message.
 * Side effects:
 *	May run the package's ifneeded script.
 *----------------------------------------------------------------------
 */
int RequireCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return zavi::guarded(interp, loader_info, argv[0], [&] {
        if (argc != 2 && argc != 3) {
            return zavi::fail(interp, "wrong # of args to 'Require'", "TCL", "WRONGARGS");
        }
        const char *version = argc == 3 ? argv[2] : nullptr;
        if (version != nullptr && check_version(interp, version) != TCL_OK) {
            return TCL_ERROR;
        }
        if (Tcl_PkgRequire(interp, argv[1], version, 0) == nullptr) {
            return TCL_ERROR;
        }
        Tcl_ResetResult(interp);
        return TCL_OK;
    });
}

/*
 *----------------------------------------------------------------------
 * _loadcCmd --
 *	"_loadc file package version": provides the package, then loads the shared library with
 *	the interpreter's global load command (never a namespace's own "load"), which calls the
 *	library's initialisation procedure.
 * Results:
 *	TCL_OK, or TCL_ERROR with load's message; a failure that load left without an error
 *	code gets "ZAVI LOAD".
 * Side effects:
 *	The package stays provided even when the load fails.
 *----------------------------------------------------------------------
 */
int _loadcCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return zavi::guarded(interp, loader_info, argv[0], [&] {
        if (begin_load(interp, argc, argv, "wrong # of args to '_loadc'", "C") != TCL_OK) {
            return TCL_ERROR;
        }
        Tcl_Obj *const words[] = {Tcl_NewStringObj("::load", -1), Tcl_NewStringObj(argv[1], -1),
                                  Tcl_NewStringObj(argv[2], -1)};
        const int code = zavi::nested_result(interp, eval_objs(interp, 3, words, 0));
        if (code == TCL_ERROR && zavi::error_code_unset(interp)) {
            return zavi::set_code(interp, "ZAVI", "LOAD");
        }
        return code;
    });
}

/*
 *----------------------------------------------------------------------
 * _loadtCmd --
 *	"_loadt file package version": provides the package, runs the script file in the
 *	caller's variable scope, then calls <package>_Init without arguments at global level.
 * Results:
 *	TCL_OK, or TCL_ERROR with the evaluation's message.  A file or init procedure that
 *	ends with break, continue or another code beyond TCL_ERROR fails too (a top-level
 *	return in the file is normal, as with source).
 * Side effects:
 *	The package stays provided even when a later step fails.
 *----------------------------------------------------------------------
 */
int _loadtCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return zavi::guarded(interp, loader_info, argv[0], [&] {
        if (begin_load(interp, argc, argv, "wrong # of args to '_loadt'", "Tcl") != TCL_OK) {
            return TCL_ERROR;
        }
        if (zavi::nested_result(interp, Tcl_EvalFile(interp, argv[1])) != TCL_OK) {
            return TCL_ERROR;
        }
        // The init name has no length limit; it is called as one word at global level.
        Tcl_Obj *init = Tcl_NewStringObj(argv[2], -1);
        Tcl_AppendToObj(init, "_Init", -1);
        return zavi::nested_result(interp, eval_objs(interp, 1, &init, TCL_EVAL_GLOBAL));
    });
}
