// cipher.cpp -- key schedule and chained block transform of the RC5-derived cipher.
//
// The cipher keeps RC5's constants, key loading, key mixing and half-round (exclusive-or,
// data-dependent rotation, addition of a subkey), with these differences: every step adds a
// subkey that bits 5 to 8 of the other word pick from its own group of 16; the table has
// 32 * R + 32 words but the key mixing wraps its index at 2 * R + 2, as RC5 does, so only the
// first 2 * R + 2 entries depend on the pass phrase; and a two-word chaining state whitens
// every block and is advanced by it.  Sealed texts already stored depend on each of these
// details, so none of them may change.

#include "cipher.h"

#include "fatal.h"

#include <algorithm>
#include <bit>
#include <new>

namespace zcrypt {

namespace {

/*
 *----------------------------------------------------------------------
 * sel --
 *	Bits 5 to 8 of a word: the entry that a step takes from its group.
 * Results:
 *	0 to 15.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
inline std::uint32_t sel(std::uint32_t x)
{
    return (x >> 5) & 15;
}

inline std::uint32_t rotl(std::uint32_t x, std::uint32_t s)
{
    return std::rotl(x, static_cast<int>(s & 31));
}

inline std::uint32_t rotr(std::uint32_t x, std::uint32_t s)
{
    return std::rotr(x, static_cast<int>(s & 31));
}

} // namespace

/*
 *----------------------------------------------------------------------
 * make_key --
 *	Sets up a key from a pass phrase of n bytes and a round count: loads the key words,
 *	fills the subkey table with RC5's progression and mixes the key into its first
 *	2 * rounds + 2 entries.  A round count outside 0 to max_rounds is a table that cannot
 *	be had.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the key in ks and sets its chaining words to zero.  Ends the process through
 *	fatal when the key words or the table cannot be allocated.
 *----------------------------------------------------------------------
 */
void make_key(key_state &ks, const char *key, int rounds, std::size_t n)
{
    ks.CBC_A = ks.CBC_B = 0;
    ks.R = rounds;
    ks.S.reset();

    const std::size_t c = n == 0 ? 1 : n / 4 + (n % 4 != 0);
    std::unique_ptr<std::uint32_t[]> L(new (std::nothrow) std::uint32_t[c]());
    if (!L) {
        fatal("can't allocate memory for key copy");
    }
    if (rounds < 0 || rounds > max_rounds) {
        fatal("can't allocate memory for key array");
    }
    const std::size_t t = 2 * static_cast<std::size_t>(rounds) + 2;
    const std::size_t words = 16 * t;
    ks.S.reset(new (std::nothrow) std::uint32_t[words]);
    if (!ks.S) {
        fatal("can't allocate memory for key array");
    }
    ks.last_indx = static_cast<int>(words);

    // Word j holds bytes 4j to 4j + 3, the first of them least significant.
    const auto *bytes = reinterpret_cast<const unsigned char *>(key);
    for (std::size_t i = n; i-- > 0;) {
        L[i / 4] = (L[i / 4] << 8) | bytes[i];
    }

    std::uint32_t *S = ks.S.get();
    S[0] = P32;
    for (std::size_t k = 1; k < words; ++k) {
        S[k] = S[k - 1] + Q32;
    }

    std::uint32_t A = 0, B = 0;
    std::size_t i = 0, j = 0;
    for (std::size_t k = 3 * std::max(words, c); k > 0; --k) {
        A = S[i] = rotl(S[i] + A + B, 3);
        B = L[j] = rotl(L[j] + A + B, A + B);
        if (++i == t) {
            i = 0;
        }
        if (++j == c) {
            j = 0;
        }
    }
}

/*
 *----------------------------------------------------------------------
 * w_encode --
 *	Enciphers one block of two host-order words in place: whitening with the chaining
 *	words and groups 0 and 1, then R rounds.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the block and advances the chaining state from the plain and enciphered
 *	words.
 *----------------------------------------------------------------------
 */
void w_encode(key_state &ks, std::uint32_t block[2])
{
    const std::uint32_t *S = ks.S.get();
    const std::uint32_t a = block[0];
    const std::uint32_t b = block[1];

    std::uint32_t A = (a ^ ks.CBC_A) + S[sel(b ^ ks.CBC_B)];
    std::uint32_t B = (b ^ ks.CBC_B) + S[16 + sel(A)];
    const std::uint32_t *g = S + 32;
    for (int r = 0; r < ks.R; ++r, g += 32) {
        A = rotl(A ^ B, B) + g[sel(B)];
        B = rotl(B ^ A, A) + g[16 + sel(A)];
    }
    block[0] = A;
    block[1] = B;

    ks.CBC_A += rotl(A, b);
    ks.CBC_B -= rotr(B, a);
}

/*
 *----------------------------------------------------------------------
 * w_decode --
 *	Deciphers one block in place, the exact inverse of w_encode under the same key and
 *	chaining state: the rounds backwards from the end of the table, then the whitening.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the block and advances the chaining state as w_encode did for it.
 *----------------------------------------------------------------------
 */
void w_decode(key_state &ks, std::uint32_t block[2])
{
    const std::uint32_t *S = ks.S.get();
    std::uint32_t A = block[0];
    std::uint32_t B = block[1];

    const std::uint32_t *g = S + 32 * static_cast<std::size_t>(ks.R);
    for (int r = ks.R; r > 0; --r, g -= 32) {
        B = rotr(B - g[16 + sel(A)], A) ^ A;
        A = rotr(A - g[sel(B)], B) ^ B;
    }
    B -= S[16 + sel(A)];
    A -= S[sel(B)];

    const std::uint32_t a = A ^ ks.CBC_A;
    const std::uint32_t b = B ^ ks.CBC_B;
    ks.CBC_A += rotl(block[0], b);
    ks.CBC_B -= rotr(block[1], a);
    block[0] = a;
    block[1] = b;
}

} // namespace zcrypt
