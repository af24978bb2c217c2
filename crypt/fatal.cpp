// fatal.cpp -- ends the process with one line on standard error when sealing cannot go on.

#include "fatal.h"

#include <tcl.h>

#include <cstdio>

namespace zcrypt {

/*
 *----------------------------------------------------------------------
 * fatal --
 *	Reports a condition that the package cannot recover from (no memory for a key, no
 *	random source) and ends the process.  The line is "Crypt aborted: ", the message, a
 *	bell character and a newline.  The end goes through the interpreter library's exit,
 *	with or without an interpreter, so that what scripts wrote to buffered channels
 *	reaches its files and the exit handlers run.
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Writes to standard error, flushes the channels of the calling thread and exits with
 *	status 1.
 *----------------------------------------------------------------------
 */
void fatal(const char *message)
{
    std::fprintf(stderr, "Crypt aborted: %s\a\n", message);
    std::fflush(stderr);
    Tcl_Exit(1);
}

} // namespace zcrypt
