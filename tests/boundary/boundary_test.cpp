// boundary_test.cpp -- the guard and the failure helpers that every command runs through.

#include "boundary.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

const zavi::command_info info{"TESTPKG", "no memory for the test"};

std::string error_code(Tcl_Interp *ip)
{
    return tcl_interp::error_code_of(ip);
}

TEST(Guard, OtherExceptionsBecomeInternalErrors)
{
    tcl_interp t;
    const int code = zavi::guarded(t.ip, info, "mycmd", [&]() -> int {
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
    const int code = zavi::guarded(t.ip, info, "mycmd", []() -> int { throw std::bad_alloc(); });
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(t.result(), "no memory for the test");
    EXPECT_EQ(error_code(t.ip), "TESTPKG MEMORY");
}

TEST(Guard, BodyResultPassesThrough)
{
    tcl_interp t;
    EXPECT_EQ(zavi::guarded(t.ip, info, "mycmd", [] { return TCL_OK; }), TCL_OK);
    EXPECT_EQ(zavi::guarded(t.ip, info, "mycmd", [&] { return zavi::fail(t.ip, "bad", "A", "B"); }),
              TCL_ERROR);
    EXPECT_EQ(t.result(), "bad");
    EXPECT_EQ(error_code(t.ip), "A B");
}

TEST(NestedResult, UnexpectedCodes)
{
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

} // namespace
