// fatal_test.cpp -- the ways out of the process (no memory for the key's copy, no random
// source), and a key table or dearmor without memory, which are not, each in a child process
// with its exact line on standard error.

#include "crypt/armor.h"
#include "crypt/cipher.h"
#include "crypt/random.h"
#include "tests/lib/refuse_getrandom.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer a request beyond this size fails like an exhausted address space (the
// program exports its symbols, so that the sanitizer's run-time finds this one).  The
// sanitizer then says so on standard error, a line before the program's own.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}
#define NOMEM_WARNING "(==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n)?"
#else
#define NOMEM_WARNING ""
#endif

namespace {

// Lets the process have little more memory than it has now (without the sanitizer, which
// limits each request instead).
void limit_memory()
{
#if !defined(__SANITIZE_ADDRESS__)
    long pages = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(f);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit lim{now + (256u << 20), now + (256u << 20)};
    setrlimit(RLIMIT_AS, &lim);
#endif
}

void seal_words_without_source(int err)
{
    if (!refuse_getrandom(err)) {
        std::exit(99);
    }
    std::uint32_t w[8] = {};
    zcrypt::make_random(w, 8);
    std::exit(0);
}

TEST(KeyTable, RoundCountsOutsideTheTable)
{
    for (const int rounds : {-1, -16, 16777215, INT_MAX, INT_MIN}) {
        zcrypt::key_state ks;
        EXPECT_FALSE(zcrypt::make_key(ks, "k", rounds, 1)) << rounds;
        EXPECT_EQ(ks.S, nullptr) << rounds;
    }
}

TEST(FatalDeathTest, NoMemoryForTheKeyArrayIsNoEnd)
{
    // Without the memory for its table a key fails to be made, and the process goes on.
    const auto run = [] {
        limit_memory();
        zcrypt::key_state ks;
        const bool made = zcrypt::make_key(ks, "k", 16777214, 1);
        std::exit(!made && ks.S == nullptr ? 0 : 2);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "^" NOMEM_WARNING "$");
}

TEST(FatalDeathTest, NoMemoryForTheKeyCopy)
{
    // The length alone decides the allocation, which fails before a byte is read.
    const auto run = [] {
        limit_memory();
        zcrypt::key_state ks;
        zcrypt::make_key(ks, "k", 0, std::size_t{1} << 32);
        std::exit(0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "^" NOMEM_WARNING "Crypt aborted: can't allocate memory for key copy\a\n$");
}

TEST(FatalDeathTest, NoRandomSource)
{
    EXPECT_EXIT(seal_words_without_source(ENOSYS), testing::ExitedWithCode(1),
                "^Crypt aborted: popen_random\a\n$");
}

TEST(FatalDeathTest, RandomSourceFailsToRead)
{
    for (const int err : {EIO, EFAULT, EINVAL}) {
        EXPECT_EXIT(seal_words_without_source(err), testing::ExitedWithCode(1),
                    "^Crypt aborted: popen_random_read\a\n$")
            << err;
    }
}

TEST(FatalDeathTest, DearmorWithoutMemoryFailsLikeBadText)
{
    // 400 MiB of armor text outside the allocator's reach; its decoded buffer cannot be had.
    const std::size_t len = std::size_t{400} << 20;
    const auto run = [len] {
        void *map = mmap(nullptr, len + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (map == MAP_FAILED) {
            std::exit(99);
        }
        char *text = static_cast<char *>(map);
        std::memset(text, 'A', len);
        text[len] = '\0';
        tcl_interp t;
        limit_memory();
        char *out = nullptr;
        const int n = dearmor(t.ip, text, &out);
        std::exit(n == -1 && out == nullptr && t.result() == "dearmor failure" ? 0 : 2);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

} // namespace
