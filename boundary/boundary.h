// boundary.h -- where the project's C++ meets Tcl: self-releasing holders, one way to fail,
// the guard that every command procedure runs its body through, and Tcl's strings written as
// real UTF-8 where they leave the process.
//
// Header only, with inline functions that the build keeps hidden, so that the shell and each
// separately loaded extension get their own copy and share nothing at link time.  Only Tcl
// routines that the stubs table carries are used, so extensions built against the stubs
// library can include it too.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include <string.h>   // explicit_bzero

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

// set_code -- sets the error code from its words, the first naming the package (or TCL).
template <typename... Words> int set_code(Tcl_Interp *interp, const Words *...words)
{
    Tcl_SetErrorCode(interp, words..., static_cast<char *>(nullptr));
    return TCL_ERROR;
}

// fail -- fails a command with a static message of its own and an error code.
template <typename... Words>
int fail(Tcl_Interp *interp, const char *message, const Words *...code)
{
    Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
    return set_code(interp, code...);
}

// fail_obj -- as fail, for a message built at run time.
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

// Whether the n bytes at s hold the first half of a surrogate pair: ED A0-AF.
inline bool has_high_surrogate(const char *s, std::size_t n)
{
    for (const char *end = s + n;;) {
        const void *hit = std::memchr(s, 0xED, static_cast<std::size_t>(end - s));
        if (hit == nullptr) {
            return false;
        }
        s = static_cast<const char *>(hit) + 1;
        if (s < end && (static_cast<unsigned char>(*s) & 0xF0) == 0xA0) {
            return true;
        }
    }
}

/*
 *----------------------------------------------------------------------
 * write_real_utf8 --
 *	Copies n bytes of Tcl's internal string form from s to out, writing every surrogate
 *	pair (ED A0-AF xx ED B0-BF xx) as the 4-byte UTF-8 sequence of its character.  Every
 *	other byte is copied as it is: a NUL's C0 80, a lone surrogate, bytes that are not
 *	UTF-8 at all.  out has room for n bytes, which is all the copy can need.
 * Results:
 *	The number of bytes written.
 * Side effects:
 *	None beyond out.
 *----------------------------------------------------------------------
 */
inline std::size_t write_real_utf8(const char *s, std::size_t n, char *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(s);
    const auto is_tail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    std::size_t w = 0;
    for (std::size_t i = 0; i < n;) {
        if (n - i >= 6 && in[i] == 0xED && (in[i + 1] & 0xF0) == 0xA0 && is_tail(in[i + 2])
            && in[i + 3] == 0xED && (in[i + 4] & 0xF0) == 0xB0 && is_tail(in[i + 5])) {
            const std::uint32_t high = ((in[i + 1] & 0x0Fu) << 6) | (in[i + 2] & 0x3Fu);
            const std::uint32_t low = ((in[i + 4] & 0x0Fu) << 6) | (in[i + 5] & 0x3Fu);
            const std::uint32_t c = 0x10000u + (high << 10) + low;
            out[w++] = static_cast<char>(0xF0 | (c >> 18));
            out[w++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[w++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[w++] = static_cast<char>(0x80 | (c & 0x3F));
            i += 6;
        } else {
            out[w++] = s[i++];
        }
    }
    return w;
}

// A word on its way out of the process (to a file, a peer, a cipher): its bytes with every
// character beyond the Basic Multilingual Plane as real 4-byte UTF-8 rather than Tcl's
// surrogate pair.  Only a word that holds such a pair is copied; the copy ends with a zero
// byte and is wiped when the holder goes, since the word may be a secret.
class real_utf8 {
public:
    explicit real_utf8(const char *word) : real_utf8(word, std::strlen(word)) {}
    real_utf8(const char *word, std::size_t n) : data_(word), size_(n)
    {
        if (has_high_surrogate(word, n)) {
            copy_.reset(new char[n + 1]);
            size_ = write_real_utf8(word, n, copy_.get());
            copy_[size_] = '\0';
            data_ = copy_.get();
        }
    }
    ~real_utf8()
    {
        if (copy_) {
            explicit_bzero(copy_.get(), size_);
        }
    }
    real_utf8(const real_utf8 &) = delete;
    real_utf8 &operator=(const real_utf8 &) = delete;

    const char *data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> copy_;
    const char *data_;
    std::size_t size_;
};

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
