// random.cpp -- folds bytes from the kernel's random source into the header's random words.

#include "random.h"

#include "fatal.h"

#include <bit>
#include <cerrno>
#include <vector>

#include <sys/random.h>

namespace zcrypt {

/*
 *----------------------------------------------------------------------
 * fold_random --
 *	Folds a byte string into count words, 4 bytes (a little-endian item) at a time: the
 *	accumulator v becomes v ^ rotl(item, v mod 32) and is mixed into word k mod count by
 *	exclusive-or.  A final item of fewer than 4 bytes is ignored.
 * Results:
 *	None.
 * Side effects:
 *	Changes the words; callers pass them zero.
 *----------------------------------------------------------------------
 */
void fold_random(std::uint32_t *words, int count, const unsigned char *bytes, std::size_t len)
{
    std::uint32_t v = 0;
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t k = 0; 4 * k + 4 <= len; ++k) {
        const unsigned char *c = bytes + 4 * k;
        const std::uint32_t item = c[0] | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16
                                   | std::uint32_t{c[3]} << 24;
        v ^= std::rotl(item, static_cast<int>(v & 31));
        words[k % n] ^= v;
    }
}

/*
 *----------------------------------------------------------------------
 * make_random --
 *	Reads 4 bytes per word from the kernel's random source (getrandom) and folds them into
 *	the words.
 * Results:
 *	None.
 * Side effects:
 *	Changes the words.  Ends the process through fatal with "popen_random" when the source
 *	does not exist and with "popen_random_read" when reading it fails.
 *----------------------------------------------------------------------
 */
void make_random(std::uint32_t *words, int count)
{
    std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(count));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t r = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
        } else if (r < 0 && errno == ENOSYS) {
            fatal("popen_random");
        } else if (r == 0 || errno != EINTR) {
            fatal("popen_random_read");
        }
    }
    fold_random(words, count, bytes.data(), bytes.size());
}

} // namespace zcrypt
