// fuzz_tcl.h -- what the fuzz targets share: one real Tcl interpreter, calling a command
// with words of arbitrary bytes, splitting an input into words, and reporting a broken check.
#pragma once

#include "boundary/boundary.h"
#include "tests/lib/tcl_interp.h"

#include <tcl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Separators of the inputs' fields: between the words of a command, and between commands.
inline constexpr char word_sep = '\x1f';
inline constexpr char command_sep = '\x1e';

/*
 * check_failed --
 *      Reports a broken expectation, with the words that led to it, and aborts, so that
 *      libFuzzer keeps the input as a crash.
 * Results:
 *      Does not return.
 */
[[noreturn]] inline void check_failed(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("fuzz check failed: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

// An interpreter made once per process.  Tcl's own initialisation script is not run: the
// commands under test need none of it.
inline Tcl_Interp *interp()
{
    static Tcl_Interp *made = make_test_interp();
    return made;
}

// What a command call left: its completion code and its result's bytes.
struct outcome {
    int code;
    std::string result;
};

/*
 * call --
 *      Calls one command with the given words, each passed byte for byte as its string.
 * Results:
 *      The completion code and the result.
 * Side effects:
 *      Those of the command; the result is reset first.
 */
inline outcome call(Tcl_Interp *ip, const std::vector<std::string> &words)
{
    std::vector<Tcl_Obj *> objv;
    objv.reserve(words.size());
    for (const std::string &w : words) {
        Tcl_Obj *obj = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
        Tcl_IncrRefCount(obj);
        objv.push_back(obj);
    }
    Tcl_ResetResult(ip);
    const int code = Tcl_EvalObjv(ip, static_cast<int>(objv.size()), objv.data(), 0);
    for (Tcl_Obj *obj : objv) {
        Tcl_DecrRefCount(obj);
    }
    int len = 0;
    const char *s = Tcl_GetStringFromObj(Tcl_GetObjResult(ip), &len);
    return {code, std::string(s, static_cast<std::size_t>(len))};
}

// The bytes of an input up to its first zero byte: what a C string of it holds.
inline std::string c_string(std::string_view bytes)
{
    const std::size_t end = bytes.find('\0');
    return std::string(bytes.substr(0, end));
}

// The bytes that leave the process for a word: its surrogate pairs as 4-byte UTF-8.
inline std::string leaving(const std::string &word)
{
    const zavi::real_utf8 out(word.data(), word.size());
    return std::string(out.data(), out.size());
}

/*
 * split --
 *      Splits bytes at every separator.
 * Results:
 *      The pieces, empty ones included; at least one.
 */
inline std::vector<std::string> split(std::string_view bytes, char sep)
{
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = bytes.find(sep, begin);
        pieces.emplace_back(bytes.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos) {
            return pieces;
        }
        begin = end + 1;
    }
}

// Text of bytes for a report: printable ASCII as it is, the rest as \xHH, cut at 200 bytes.
inline std::string shown(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < 200; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > 200) {
        out += "...";
    }
    return out;
}

} // namespace fuzz
