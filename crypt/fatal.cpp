// fatal.cpp -- ends the process with one line on standard error when sealing cannot go on.

#include "fatal.h"

#include <cstdio>
#include <cstdlib>

namespace zcrypt {

/*
 *----------------------------------------------------------------------
 * fatal --
 *	Reports a condition that the package cannot recover from (no memory for a key, no
 *	random source) and ends the process.  The line is "Crypt aborted: ", the message, a
 *	bell character and a newline.
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Writes to standard error and exits with status 1.
 *----------------------------------------------------------------------
 */
void fatal(const char *message)
{
    std::fprintf(stderr, "Crypt aborted: %s\a\n", message);
    std::exit(1);
}

} // namespace zcrypt
