// fatal.cpp -- ends the process with one line on standard error when sealing cannot go on.

#include "fatal.h"

#include <tcl.h>

#include <cstdio>

namespace zcrypt {

// fatal -- reports a condition the package cannot recover from and ends the process.
void fatal(const char *message)
{
    std::fprintf(stderr, "Crypt aborted: %s\a\n", message);
    std::fflush(stderr);
    Tcl_Exit(1);
}

} // namespace zcrypt
