// decode_run.h -- the deciphering of runs of blocks behind w_decode_run: K blocks at a time
// with scalar words and, on processors with AVX2, 8 * V at a time in vectors, as templates
// over the width, so that w_decode_run instantiates the widths it uses and the measurements
// and tests that choose them can instantiate others.  Also the cipher's word steps (sel,
// rotl, rotr), which every direction uses.
#pragma once

#include "cipher.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZCRYPT_AVX2 1
#endif

namespace zcrypt {

// sel -- bits 5 to 8 of a word: the entry that a step takes from its group.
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

// decode_run -- deciphers a run of blocks K at a time, the rest one by one through w_decode.
template <int K>
void decode_run(key_state &ks, std::uint32_t *words, std::size_t blocks)
{
    std::size_t b = in_steps_of<K>(ks, words, blocks, decode_lanes_of<K>);
    for (; b < blocks; ++b) {
        w_decode(ks, words + 2 * b);
    }
}

#if defined(ZCRYPT_AVX2)

// rotr8 -- rotates each of 8 words right by the low 5 bits of its word of s (0 leaves it).
__attribute__((target("avx2"))) inline __m256i rotr8(__m256i x, __m256i s)
{
    const __m256i n = _mm256_and_si256(s, _mm256_set1_epi32(31));
    const __m256i m = _mm256_sub_epi32(_mm256_set1_epi32(32), n);
    return _mm256_or_si256(_mm256_srlv_epi32(x, n), _mm256_sllv_epi32(x, m));
}

// pick8 -- looks up, for each of 8 words, the entry of the group at g that its bits 5 to 8 select.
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

// decode_run_wide -- as decode_run, 8 * V blocks at a time through decode_vectors_of.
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
inline const bool have_avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

#endif

} // namespace zcrypt
