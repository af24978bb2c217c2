// boundary_test.cpp -- the guard and the failure helpers that every command runs through.

#include "boundary.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The first string opens the error codes the guard sets itself, and the second is the whole result
// after a failed allocation. The guard tests below compare against both, so a change here must be
// repeated there.
const zavi::command_info info{"TESTPKG", "no memory for the test"};

std::string error_code(Tcl_Interp *ip)
{
    return tcl_interp::error_code_of(ip);
}

TEST(Guard, OtherExceptionsBecomeInternalErrors)
{
    tcl_interp t;
    const int code = zavi::guarded(t.ip, info, "mycmd", [&]() -> int {
        // A result is set before the throw, so the exact comparison below also shows that the
        // guard replaces what the body left instead of adding to it.
        Tcl_SetResult(t.ip, const_cast<char *>("half done"), TCL_STATIC);
        throw std::length_error("vector too long");
    });
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(t.result(), "mycmd: internal error: vector too long");
    EXPECT_EQ(error_code(t.ip), "TESTPKG INTERNAL");
}

TEST(Guard, BadAllocGivesTheMemoryMessage)
{
    tcl_interp t;
    // std::bad_alloc is a std::exception too, yet its result must carry neither the command name
    // nor "internal error".
    const int code = zavi::guarded(t.ip, info, "mycmd", []() -> int { throw std::bad_alloc(); });
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(t.result(), "no memory for the test");
    EXPECT_EQ(error_code(t.ip), "TESTPKG MEMORY");
}

TEST(Guard, BodyResultPassesThrough)
{
    tcl_interp t;
    EXPECT_EQ(zavi::guarded(t.ip, info, "mycmd", [] { return TCL_OK; }), TCL_OK);
    // A failure the body reports itself keeps its own message and code; the guard's prefix must
    // not appear in either.
    EXPECT_EQ(zavi::guarded(t.ip, info, "mycmd", [&] { return zavi::fail(t.ip, "bad", "A", "B"); }),
              TCL_ERROR);
    EXPECT_EQ(t.result(), "bad");
    EXPECT_EQ(error_code(t.ip), "A B");
}

TEST(NestedResult, UnexpectedCodes)
{
    // The field left is the interpreter result before the call. Text already there is kept, an
    // empty result gets a message made from the code, and the error code names the number either
    // way.
    struct Case {
        int code;
        const char *left;
        const char *message;
        const char *error_code;
    };
    const Case cases[] = {
        {TCL_BREAK, "", "invoked \"break\" outside of a loop", "TCL UNEXPECTED_RESULT_CODE 3"},
        {TCL_CONTINUE, "", "invoked \"continue\" outside of a loop",
         "TCL UNEXPECTED_RESULT_CODE 4"},
        {TCL_RETURN, "", "command returned bad code: 2", "TCL UNEXPECTED_RESULT_CODE 2"},
        {7, "", "command returned bad code: 7", "TCL UNEXPECTED_RESULT_CODE 7"},
        {7, "kept", "kept", "TCL UNEXPECTED_RESULT_CODE 7"},
        {TCL_BREAK, "left", "left", "TCL UNEXPECTED_RESULT_CODE 3"},
    };
    for (const Case &c : cases) {
        // A fresh interpreter for each row keeps one row's result and error code from satisfying
        // the next.
        tcl_interp t;
        Tcl_SetResult(t.ip, const_cast<char *>(c.left), TCL_VOLATILE);
        EXPECT_EQ(zavi::nested_result(t.ip, c.code), TCL_ERROR);
        EXPECT_EQ(t.result(), c.message);
        EXPECT_EQ(error_code(t.ip), c.error_code);
    }
    tcl_interp t;
    EXPECT_EQ(zavi::nested_result(t.ip, TCL_OK), TCL_OK);
    EXPECT_EQ(zavi::nested_result(t.ip, TCL_ERROR), TCL_ERROR);
}

std::string real_utf8_of(const std::string &tcl)
{
    // The converted text may point into the argument's own bytes, so it is copied out while both
    // are alive, by size because it may hold zero bytes.
    const zavi::real_utf8 out(tcl.data(), tcl.size());
    return std::string(out.data(), out.size());
}

// The utf-8 encoder's form of every character, with 4-byte sequences beyond the BMP.
std::string utf8_of(std::uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // U+1F600 gives F0, then 1F, 18 and 00 under 80: F0 9F 98 80.
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

TEST(RealUtf8, EveryCharacterBeyondTheBmpAsTclHoldsIt)
{
    // Tcl's decoder turns each 4-byte sequence into its surrogate pair; the way out gives the
    // sequence back, between ASCII, Hangul (ED 80-9F) and CJK.
    std::string real;
    for (std::uint32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        real += utf8_of(c);
        if (c % 4096 == 0) {
            // Hangul shares the lead byte ED with the surrogate halves, whose second byte is
            // A0-BF, so a converter that looked at the lead byte alone would fail here.
            real += "a\xed\x95\x9c\xe4\xb8\xad";
        }
    }
    const std::string tcl = utf8_decoded(real);
    // U+10000 must really be held as a surrogate pair; otherwise the round trip could succeed with
    // nothing converted.
    ASSERT_EQ(tcl.substr(0, 6), from_hex("eda080edb080"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(real_utf8_of(tcl) == real);
}

TEST(RealUtf8, EveryOtherTextIsHandedOnUncopied)
{
    std::string bmp;
    // Zero is left out because Tcl holds it as C0 80, which is appended after the loop.
    for (std::uint32_t c = 1; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            bmp += utf8_of(c);
        }
    }
    bmp += std::string("\xc0\x80", 2);
    const zavi::real_utf8 out(bmp.data(), bmp.size());
    // Equal addresses, not just equal bytes, prove that no copy was made; the source must
    // therefore outlive the converted object.
    EXPECT_EQ(out.data(), bmp.data());
    EXPECT_EQ(out.size(), bmp.size());
}

TEST(RealUtf8, BytesAroundSurrogates)
{
    struct Case {
        const char *in, *out;
    };
    // In the first row, 1F600 less 10000 is F600: its upper ten bits give D83D (ED A0 BD), its
    // lower ten DE00 (ED B8 80). With two highs, the first stays and the second still finds its
    // partner, so an unpaired half may not swallow the sequence after it.
    const Case cases[] = {
        {"eda0bdedb880", "f09f9880"},                 // U+1F600
        {"78eda0bdedb88079", "78f09f988079"},         // between ASCII
        {"eda080edb080", "f0908080"},                 // U+10000, the first
        {"edafbfedbfbf", "f48fbfbf"},                 // U+10FFFF, the last
        {"eda0bd", "eda0bd"},                         // a lone high surrogate
        {"edb880", "edb880"},                         // a lone low surrogate
        {"edb880eda0bd", "edb880eda0bd"},             // low then high
        {"eda0bdeda0bdedb880", "eda0bdf09f9880"},     // two highs, then a low
        {"eda0bdedb8", "eda0bdedb8"},                 // a pair cut short
        {"eda0bdc080edb880", "eda0bdc080edb880"},     // a NUL between the halves
        {"eda0", "eda0"},                             // the text ends inside the first half
        {"eda041edb880", "eda041edb880"},             // not a continuation byte
        {"ed959cc080", "ed959cc080"},                 // Hangul and NUL stay
    };
    for (const Case &c : cases) {
        EXPECT_EQ(real_utf8_of(from_hex(c.in)), from_hex(c.out)) << c.in;
    }
}

} // namespace
