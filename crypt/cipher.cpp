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

#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZCRYPT_AVX2 1
#endif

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

/*
 *----------------------------------------------------------------------
 * chain_out --
 *	The serial last step of deciphering K blocks whose rounds and whitening are done (A
 *	and B hold their words): the exclusive-or with the chaining words and the chain's
 *	advance, block by block in stream order, exactly as w_decode ends.
 * Results:
 *	None.
 * Side effects:
 *	Writes the plain words over the 2 * K enciphered words at blk and advances CA and CB.
 *----------------------------------------------------------------------
 */
template <int K>
inline void chain_out(const std::uint32_t *A, const std::uint32_t *B, std::uint32_t *blk,
                      std::uint32_t &CA, std::uint32_t &CB)
{
#pragma GCC unroll 64
    for (int j = 0; j < K; ++j) {
        const std::uint32_t a = A[j] ^ CA;
        const std::uint32_t b = B[j] ^ CB;
        CA += rotl(blk[2 * j], b);
        CB -= rotr(blk[2 * j + 1], a);
        blk[2 * j] = a;
        blk[2 * j + 1] = b;
    }
}

/*
 *----------------------------------------------------------------------
 * decode_lanes_of --
 *	Deciphers K consecutive blocks at once: their rounds and whitening, which use only
 *	the enciphered words and the table, side by side, so that the blocks' chains of
 *	dependent steps overlap; then the exclusive-or with the chaining words and the chain's
 *	advance for each block in stream order.  The same steps as w_decode, bit for bit.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the 2 * K words and advances the chaining words CA and CB.
 *----------------------------------------------------------------------
 */
template <int K>
inline void decode_lanes_of(const std::uint32_t *S, int R, std::uint32_t *blk,
                            std::uint32_t &CA, std::uint32_t &CB)
{
    std::uint32_t A[K], B[K];
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
        A[j] = blk[2 * j];
        B[j] = blk[2 * j + 1];
    }
    const std::uint32_t *g = S + 32 * static_cast<std::size_t>(R);
    for (int r = R; r > 0; --r, g -= 32) {
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j) {
            B[j] = rotr(B[j] - g[16 + sel(A[j])], A[j]) ^ A[j];
            A[j] = rotr(A[j] - g[sel(B[j])], B[j]) ^ B[j];
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < K; ++j) {
        B[j] -= S[16 + sel(A[j])];
        A[j] -= S[sel(B[j])];
    }
    chain_out<K>(A, B, blk, CA, CB);
}

/*
 *----------------------------------------------------------------------
 * in_steps_of --
 *	Deciphers the whole groups of K blocks of a run with step (a routine that deciphers K
 *	blocks, as decode_lanes_of does), the chaining words kept in locals meanwhile.
 * Results:
 *	The number of blocks done, a multiple of K; the rest are the caller's.
 * Side effects:
 *	Overwrites those blocks and advances the chain of ks.
 *----------------------------------------------------------------------
 */
template <int K, typename Step>
std::size_t in_steps_of(key_state &ks, std::uint32_t *words, std::size_t blocks, Step step)
{
    const std::uint32_t *S = ks.S.get();
    const int R = ks.R;
    std::uint32_t CA = ks.CBC_A, CB = ks.CBC_B;
    std::size_t b = 0;
    for (; blocks - b >= K; b += K) {
        step(S, R, words + 2 * b, CA, CB);
    }
    ks.CBC_A = CA;
    ks.CBC_B = CB;
    return b;
}

/*
 *----------------------------------------------------------------------
 * decode_run --
 *	Deciphers a run of blocks K at a time with the chaining words in locals, and the
 *	blocks left over one by one through w_decode.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the blocks and advances the chain of ks.
 *----------------------------------------------------------------------
 */
template <int K>
void decode_run(key_state &ks, std::uint32_t *words, std::size_t blocks)
{
    std::size_t b = in_steps_of<K>(ks, words, blocks, decode_lanes_of<K>);
    for (; b < blocks; ++b) {
        w_decode(ks, words + 2 * b);
    }
}

#if defined(ZCRYPT_AVX2)

/*
 *----------------------------------------------------------------------
 * rotr8 --
 *	Rotates each of 8 words right by its own count, the low 5 bits of s; a count of 0
 *	leaves the word, since a shift by 32 gives 0.
 * Results:
 *	The rotated words.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
__attribute__((target("avx2"))) inline __m256i rotr8(__m256i x, __m256i s)
{
    const __m256i n = _mm256_and_si256(s, _mm256_set1_epi32(31));
    const __m256i m = _mm256_sub_epi32(_mm256_set1_epi32(32), n);
    return _mm256_or_si256(_mm256_srlv_epi32(x, n), _mm256_sllv_epi32(x, m));
}

/*
 *----------------------------------------------------------------------
 * pick8 --
 *	Looks up, for each of 8 words, the entry of the group at g that its bits 5 to 8
 *	select.
 * Results:
 *	The 8 entries.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
__attribute__((target("avx2"))) inline __m256i pick8(const std::uint32_t *g, __m256i x)
{
    const __m256i i = _mm256_and_si256(_mm256_srli_epi32(x, 5), _mm256_set1_epi32(15));
    return _mm256_i32gather_epi32(reinterpret_cast<const int *>(g), i, 4);
}

/*
 *----------------------------------------------------------------------
 * decode_vectors_of --
 *	As decode_lanes_of for 8 * V blocks, with the rounds run on V vectors of 8 blocks'
 *	words each: per-word rotations and table look-ups by gathering.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the 16 * V words and advances CA and CB.
 *----------------------------------------------------------------------
 */
template <int V>
__attribute__((target("avx2"))) void decode_vectors_of(const std::uint32_t *S, int R,
                                                       std::uint32_t *blk, std::uint32_t &CA,
                                                       std::uint32_t &CB)
{
    constexpr int K = 8 * V;
    alignas(32) std::uint32_t a[K], b[K];
#pragma GCC unroll 64
    for (int j = 0; j < K; ++j) {
        a[j] = blk[2 * j];
        b[j] = blk[2 * j + 1];
    }
    __m256i A[V], B[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        A[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(a + 8 * v));
        B[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(b + 8 * v));
    }
    const std::uint32_t *g = S + 32 * static_cast<std::size_t>(R);
    for (int r = R; r > 0; --r, g -= 32) {
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            B[v] = _mm256_xor_si256(rotr8(_mm256_sub_epi32(B[v], pick8(g + 16, A[v])), A[v]),
                                    A[v]);
        }
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            A[v] = _mm256_xor_si256(rotr8(_mm256_sub_epi32(A[v], pick8(g, B[v])), B[v]), B[v]);
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        B[v] = _mm256_sub_epi32(B[v], pick8(S + 16, A[v]));
        A[v] = _mm256_sub_epi32(A[v], pick8(S, B[v]));
        _mm256_store_si256(reinterpret_cast<__m256i *>(a + 8 * v), A[v]);
        _mm256_store_si256(reinterpret_cast<__m256i *>(b + 8 * v), B[v]);
    }
    chain_out<K>(a, b, blk, CA, CB);
}

/*
 *----------------------------------------------------------------------
 * decode_run_wide --
 *	As decode_run, 8 * V blocks at a time through decode_vectors_of.
 * Results:
 *	None.
 * Side effects:
 *	Overwrites the blocks and advances the chain of ks.
 *----------------------------------------------------------------------
 */
template <int V>
__attribute__((target("avx2"))) void decode_run_wide(key_state &ks, std::uint32_t *words,
                                                     std::size_t blocks)
{
    const std::size_t b = in_steps_of<8 * V>(ks, words, blocks, decode_vectors_of<V>);
    decode_run<decode_lanes>(ks, words + 2 * b, blocks - b);
}

// Whether the processor (and the system) has the vector instructions of decode_run_wide.
// The detection is run here first, since this initialiser may run before the run-time
// library's own.
const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

#endif

} // namespace

/*
 *----------------------------------------------------------------------
 * wipe --
 *	Overwrites memory with zero bytes in a way that the compiler keeps even when the
 *	memory is released right after.
 * Results:
 *	None.
 * Side effects:
 *	Zeroes the bytes at p; nothing for a null p.
 *----------------------------------------------------------------------
 */
void wipe(void *p, std::size_t bytes)
{
    if (p != nullptr) {
        explicit_bzero(p, bytes);
    }
}

/*
 *----------------------------------------------------------------------
 * ~key_state --
 *	Ends a key: the subkey table is wiped and released (by its holder), the chaining
 *	words are wiped.
 * Results:
 *	None.
 * Side effects:
 *	Releases the table.
 *----------------------------------------------------------------------
 */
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

/*
 *----------------------------------------------------------------------
 * decode_lanes_in_use --
 *	The number of blocks that w_decode_run deciphers at once on this processor.
 * Results:
 *	decode_lanes_wide or decode_lanes.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
int decode_lanes_in_use()
{
#if defined(ZCRYPT_AVX2)
    if (have_avx2) {
        return decode_lanes_wide;
    }
#endif
    return decode_lanes;
}

/*
 *----------------------------------------------------------------------
 * w_decode_lanes --
 *	As w_decode_run with another number of blocks at once, for the measurements that
 *	choose it and the tests that compare them: 1, 2, 4, 8 or 16 with scalar words, and,
 *	when wide is true and the processor has AVX2, 8, 16, 32 or 64 in vectors.
 * Results:
 *	false when that way of deciphering is not available (nothing is done).
 * Side effects:
 *	As w_decode_run.
 *----------------------------------------------------------------------
 */
bool w_decode_lanes(key_state &ks, std::uint32_t *words, std::size_t blocks, int lanes,
                    bool wide)
{
    if (wide) {
#if defined(ZCRYPT_AVX2)
        if (have_avx2) {
            switch (lanes) {
            case 8: decode_run_wide<1>(ks, words, blocks); return true;
            case 16: decode_run_wide<2>(ks, words, blocks); return true;
            case 32: decode_run_wide<4>(ks, words, blocks); return true;
            case 64: decode_run_wide<8>(ks, words, blocks); return true;
            default: break;
            }
        }
#endif
        return false;
    }
    switch (lanes) {
    case 1: decode_run<1>(ks, words, blocks); return true;
    case 2: decode_run<2>(ks, words, blocks); return true;
    case 4: decode_run<4>(ks, words, blocks); return true;
    case 8: decode_run<8>(ks, words, blocks); return true;
    case 16: decode_run<16>(ks, words, blocks); return true;
    default: return false;
    }
}

} // namespace zcrypt
