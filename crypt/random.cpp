// random.cpp -- folds bytes from the kernel's random source into the header's random words.

#include "random.h"

#include "fatal.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include <sys/random.h>

namespace zcrypt {

/*
 *----------------------------------------------------------------------
 * fold_random --
 *	Folds the next len bytes of a byte string into count words, 4 bytes (a little-endian
 *	item) at a time, going on from state: the accumulator v becomes v ^ rotl(item, v mod
 *	32) and is mixed into word k mod count by exclusive-or.  A final item of fewer than 4
 *	bytes is ignored, so pieces are whole items but the last.
 * Results:
 *	None.
 * Side effects:
 *	Changes the words and the state; a fold starts from a fresh state and zero words.
 *----------------------------------------------------------------------
 */
void fold_random(fold_state &state, std::uint32_t *words, int count, const unsigned char *bytes,
                 std::size_t len)
{
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t i = 0; i + 4 <= len; i += 4, ++state.k) {
        const unsigned char *c = bytes + i;
        const std::uint32_t item = c[0] | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16
                                   | std::uint32_t{c[3]} << 24;
        state.v ^= std::rotl(item, static_cast<int>(state.v & 31));
        words[state.k % n] ^= state.v;
    }
}

/*
 *----------------------------------------------------------------------
 * make_random --
 *	Reads 4 bytes per word from the kernel's random source (getrandom) and folds them into
 *	the words.  The bytes pass through a buffer on the stack, so that sealing allocates
 *	nothing before its key set-up and cannot fail here for want of memory.
 * Results:
 *	None.
 * Side effects:
 *	Changes the words.  Ends the process through fatal with "popen_random" when the source
 *	does not exist and with "popen_random_read" when reading it fails.
 *----------------------------------------------------------------------
 */
void make_random(std::uint32_t *words, int count)
{
    unsigned char bytes[64];
    fold_state state;
    const std::size_t total = 4 * static_cast<std::size_t>(count);
    for (std::size_t done = 0; done < total;) {
        const std::size_t want = std::min(sizeof bytes, total - done);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t r = getrandom(bytes + got, want - got, 0);
            if (r > 0) {
                got += static_cast<std::size_t>(r);
            } else if (r < 0 && errno == ENOSYS) {
                fatal("popen_random");
            } else if (r == 0 || errno != EINTR) {
                fatal("popen_random_read");
            }
        }
        fold_random(state, words, count, bytes, want);
        done += want;
    }
}

} // namespace zcrypt
