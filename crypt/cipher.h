// cipher.h -- the RC5-derived block cipher: key schedule and chained 64-bit block transform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zcrypt {

// RC5's magic constants for 32-bit words.
inline constexpr std::uint32_t P32 = 0xB7E15163u;
inline constexpr std::uint32_t Q32 = 0x9E3779B9u;

// The largest round count whose subkey table, 128 * (R + 1) bytes, fits a signed 32-bit size.
inline constexpr int max_rounds = 16777214;

// Blocks that w_decode_run deciphers at once, with scalar words and, on processors with
// AVX2, in vectors of 8: each chosen by measurement (bench/crypt.tcl).
inline constexpr int decode_lanes = 8;
inline constexpr int decode_lanes_wide = 64;

void wipe(void *p, std::size_t bytes);

// Releases words of key material, wiping them first.
struct wipe_delete {
    std::size_t words = 0;

    void operator()(std::uint32_t *p) const
    {
        wipe(p, words * sizeof *p);
        delete[] p;
    }
};
using key_words = std::unique_ptr<std::uint32_t[], wipe_delete>;

// One key and its chaining state.  make_key fills it; w_encode and w_decode use it and
// advance the chain.  The table S holds 2 * R + 2 groups of 16 words: groups 0 and 1 whiten
// a block on entry, round r uses groups 2r + 2 and 2r + 3.  The table and the chaining words
// are wiped when the key state ends or make_key replaces them.
struct key_state {
    int R = 0;                 // round count
    int last_indx = 0;         // words in S: 32 * R + 32
    key_words S;               // subkey table
    std::uint32_t CBC_A = 0;   // chaining words, zero after make_key
    std::uint32_t CBC_B = 0;

    key_state() = default;
    ~key_state();
    key_state(key_state &&) = default;
    key_state &operator=(key_state &&) = default;
};

bool make_key(key_state &ks, const char *key, int rounds, std::size_t n);
void w_encode(key_state &ks, std::uint32_t block[2]);
void w_decode(key_state &ks, std::uint32_t block[2]);
void w_encode_run(key_state &ks, std::uint32_t *words, std::size_t blocks);
void w_decode_run(key_state &ks, std::uint32_t *words, std::size_t blocks);

} // namespace zcrypt
