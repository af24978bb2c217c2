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
#include "decode_run.h"

#include "fatal.h"

#include <algorithm>
#include <new>

#include <string.h>

namespace zcrypt {

// wipe -- zeroes memory in a way the compiler keeps even when the memory is freed right after.
void wipe(void *p, std::size_t bytes)
{
    if (p != nullptr) {
        explicit_bzero(p, bytes);
    }
}

// ~key_state -- wipes the subkey table (its holder releases it) and the chaining words.
key_state::~key_state()
{
    S.reset();
    wipe(&CBC_A, sizeof CBC_A);
    wipe(&CBC_B, sizeof CBC_B);
}

/*
 *----------------------------------------------------------------------
 * make_key --
 *	Sets up a key from a pass phrase of n bytes and a round count: loads the key words,
 *	fills the subkey table with RC5's progression and mixes the key into its first
 *	2 * rounds + 2 entries.  A round count outside 0 to max_rounds is a table that cannot
 *	be had.
 * Results:
 *	true; false when the subkey table cannot be had, which leaves ks without a table.
 * Side effects:
 *	Wipes and replaces the key in ks and sets its chaining words to zero; the key words
 *	are wiped before they are released.  Ends the process through fatal when the key
 *	words cannot be allocated.
 *----------------------------------------------------------------------
 */
bool make_key(key_state &ks, const char *key, int rounds, std::size_t n)
{
    ks.CBC_A = ks.CBC_B = 0;
    ks.R = rounds;
    ks.S.reset();
    ks.last_indx = 0;

    // The key words are mixed with the table; they are wiped on every way out.
    const std::size_t c = n == 0 ? 1 : n / 4 + (n % 4 != 0);
    const key_words L(new (std::nothrow) std::uint32_t[c](), wipe_delete{c});
    if (!L) {
        fatal("can't allocate memory for key copy");
    }
    if (rounds < 0 || rounds > max_rounds) {
        return false;
    }
    const std::size_t t = 2 * static_cast<std::size_t>(rounds) + 2;
    const std::size_t words = 16 * t;
    ks.S = key_words(new (std::nothrow) std::uint32_t[words], wipe_delete{words});
    if (!ks.S) {
        return false;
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
    return true;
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

/*
 *----------------------------------------------------------------------
 * w_encode_run --
 *	Enciphers a run of blocks of host-order words in place, in order, as w_encode does
 *	each, with the table's address, the round count and the chaining words in locals for
 *	the whole run.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the blocks and advances the chain of ks.
 *----------------------------------------------------------------------
 */
void w_encode_run(key_state &ks, std::uint32_t *words, std::size_t blocks)
{
    const std::uint32_t *const S = ks.S.get();
    const int R = ks.R;
    std::uint32_t CA = ks.CBC_A, CB = ks.CBC_B;
    for (std::uint32_t *blk = words, *end = words + 2 * blocks; blk != end; blk += 2) {
        const std::uint32_t a = blk[0];
        const std::uint32_t b = blk[1];
        std::uint32_t A = (a ^ CA) + S[sel(b ^ CB)];
        std::uint32_t B = (b ^ CB) + S[16 + sel(A)];
        const std::uint32_t *g = S + 32;
        for (int r = 0; r < R; ++r, g += 32) {
            A = rotl(A ^ B, B) + g[sel(B)];
            B = rotl(B ^ A, A) + g[16 + sel(A)];
        }
        blk[0] = A;
        blk[1] = B;
        CA += rotl(A, b);
        CB -= rotr(B, a);
    }
    ks.CBC_A = CA;
    ks.CBC_B = CB;
}

/*
 *----------------------------------------------------------------------
 * w_decode_run --
 *	Deciphers a run of blocks in place, with the result and chain that w_decode gives
 *	block by block: decode_lanes_wide blocks at a time on processors with AVX2 and
 *	decode_lanes at a time elsewhere, the rest one by one.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the blocks and advances the chain of ks.
 *----------------------------------------------------------------------
 */
void w_decode_run(key_state &ks, std::uint32_t *words, std::size_t blocks)
{
#if defined(ZCRYPT_AVX2)
    if (have_avx2) {
        decode_run_wide<decode_lanes_wide / 8>(ks, words, blocks);
        return;
    }
#endif
    decode_run<decode_lanes>(ks, words, blocks);
}

} // namespace zcrypt
