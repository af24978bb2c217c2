// boundary.h -- where the project's C++ meets Tcl: self-releasing holders, one way to fail,
// and the guard that every command procedure runs its body through.
//
// Header only, with inline functions that the build keeps hidden, so that the shell and each
// separately loaded extension get their own copy and share nothing at link time.  Only Tcl
// routines that the stubs table carries are used, so extensions built against the stubs
// library can include it too.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace zavi {

// A Tcl dynamic string that releases itself on every way out of a scope.
struct dstring {
    Tcl_DString ds;

    dstring() { Tcl_DStringInit(&ds); }
    ~dstring() { Tcl_DStringFree(&ds); }
    dstring(const dstring &) = delete;
    dstring &operator=(const dstring &) = delete;
};

// One reference to a Tcl object, held for the scope.  Without an argument the object is a
// fresh, unshared empty one.
class obj_ref {
public:
    obj_ref() : obj_(Tcl_NewObj()) { Tcl_IncrRefCount(obj_); }
    explicit obj_ref(Tcl_Obj *obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
    ~obj_ref() { Tcl_DecrRefCount(obj_); }
    obj_ref(const obj_ref &) = delete;
    obj_ref &operator=(const obj_ref &) = delete;

    Tcl_Obj *get() const { return obj_; }

private:
    Tcl_Obj *obj_;
};

/*
 *----------------------------------------------------------------------
 * set_code --
 *	Sets the interpreter's error code from its words, the first of them naming the package
 *	(or TCL, where the failure is the interpreter library's own kind).
 * Results:
 *	TCL_ERROR, for the caller to return.
 * Side effects:
 *	Replaces the error code; the result is left as it is.
 *----------------------------------------------------------------------
 */
template <typename... Words> int set_code(Tcl_Interp *interp, const Words *...words)
{
    Tcl_SetErrorCode(interp, words..., static_cast<char *>(nullptr));
    return TCL_ERROR;
}

/*
 *----------------------------------------------------------------------
 * fail --
 *	The one way a command fails with a message of its own: a static message and an error
 *	code.
 * Results:
 *	TCL_ERROR, for the caller to return.
 * Side effects:
 *	Replaces the interpreter result and the error code.
 *----------------------------------------------------------------------
 */
template <typename... Words>
int fail(Tcl_Interp *interp, const char *message, const Words *...code)
{
    Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
    return set_code(interp, code...);
}

/*
 *----------------------------------------------------------------------
 * fail_obj --
 *	As fail, for a message built at run time.
 * Results:
 *	TCL_ERROR.
 * Side effects:
 *	Replaces the interpreter result (which takes the object) and the error code.
 *----------------------------------------------------------------------
 */
template <typename... Words>
int fail_obj(Tcl_Interp *interp, Tcl_Obj *message, const Words *...code)
{
    Tcl_SetObjResult(interp, message);
    return set_code(interp, code...);
}

/*
 *----------------------------------------------------------------------
 * nested_result --
 *	Turns the completion code of a nested evaluation (a callback, a loaded script, an init
 *	procedure) into the command's own: TCL_OK and TCL_ERROR stand, with the evaluation's
 *	result and error code.  Any other code fails with TCL_ERROR and the error code
 *	"TCL UNEXPECTED_RESULT_CODE <n>", as the interpreter library's top level names it; the
 *	result that was left stays, and only an empty one gets the library's own text for the
 *	code.
 * Results:
 *	TCL_OK or TCL_ERROR.
 * Side effects:
 *	May set the interpreter result and the error code.
 *----------------------------------------------------------------------
 */
inline int nested_result(Tcl_Interp *interp, int code)
{
    if (code == TCL_OK || code == TCL_ERROR) {
        return code;
    }
    int length = 0;
    Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
    if (length == 0) {
        if (code == TCL_BREAK) {
            Tcl_SetResult(interp, const_cast<char *>("invoked \"break\" outside of a loop"),
                          TCL_STATIC);
        } else if (code == TCL_CONTINUE) {
            Tcl_SetResult(interp, const_cast<char *>("invoked \"continue\" outside of a loop"),
                          TCL_STATIC);
        } else {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("command returned bad code: %d", code));
        }
    }
    char number[3 * sizeof(int) + 2];
    std::snprintf(number, sizeof number, "%d", code);
    return set_code(interp, "TCL", "UNEXPECTED_RESULT_CODE", number);
}

/*
 *----------------------------------------------------------------------
 * error_code_unset --
 *	Tells whether the failure in the interpreter left no error code of its own, which the
 *	interpreter library then reports as "NONE".
 * Results:
 *	true when the error code is NONE or missing.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
inline bool error_code_unset(Tcl_Interp *interp)
{
    obj_ref options(Tcl_GetReturnOptions(interp, TCL_ERROR));
    obj_ref key(Tcl_NewStringObj("-errorcode", -1));
    Tcl_Obj *code = nullptr;
    if (Tcl_DictObjGet(nullptr, options.get(), key.get(), &code) != TCL_OK || code == nullptr) {
        return true;
    }
    return std::strcmp(Tcl_GetString(code), "NONE") == 0;
}

// What a guarded command says when it runs out of memory: its message and its package.
struct command_info {
    const char *package;          // first word of the error codes, "CRYPT", "GRAPHNODE"...
    const char *memory_message;   // the message for std::bad_alloc
};

/*
 *----------------------------------------------------------------------
 * guarded --
 *	Runs a command procedure's body so that no C++ exception ever reaches the interpreter.
 *	std::bad_alloc fails with the command's memory message and "<PACKAGE> MEMORY"; any
 *	other exception with "<command>: internal error: <what>" and "<PACKAGE> INTERNAL".  The
 *	body's own holders release what it had as the exception leaves it.
 * Results:
 *	The body's completion code, or TCL_ERROR.
 * Side effects:
 *	Those of the body; on an exception, the interpreter result and error code.
 *----------------------------------------------------------------------
 */
template <typename Body>
int guarded(Tcl_Interp *interp, const command_info &info, const char *command,
            Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        Tcl_ResetResult(interp);
        return fail(interp, info.memory_message, info.package, "MEMORY");
    } catch (const std::exception &e) {
        Tcl_ResetResult(interp);
        return fail_obj(interp, Tcl_ObjPrintf("%s: internal error: %s", command, e.what()),
                        info.package, "INTERNAL");
    } catch (...) {
        Tcl_ResetResult(interp);
        return fail_obj(interp, Tcl_ObjPrintf("%s: internal error: unknown exception", command),
                        info.package, "INTERNAL");
    }
}

} // namespace zavi
