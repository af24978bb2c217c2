// without-random.cpp -- "without-random program arg...": runs the program with the kernel's
// random source refused (every getrandom call fails with ENOSYS), so that a test can end a
// zavi process through Crypt's fatal path at a moment of its choosing.

#include "tests/lib/refuse_getrandom.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: without-random program ?arg ...?\n");
        return 64;
    }
    if (!refuse_getrandom(ENOSYS)) {
        std::fprintf(stderr, "without-random: cannot install the filter\n");
        return 70;
    }
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "without-random: %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
