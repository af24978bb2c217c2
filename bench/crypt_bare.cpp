// crypt_bare.cpp -- the bare cipher's speed: enciphers and deciphers 64 MiB with w_encode and
// w_decode in a plain loop (no Tcl, no armor, no pad), the bound for Crypt do and undo.
//
// Usage: crypt-bare ?rounds...?   (default 12 20)
// Prints one line per round count: "bare <rounds> encode <MiB/s> decode <MiB/s>".

#include "cipher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t mib = 1 << 20;
constexpr std::size_t bytes = 64 * mib;
constexpr int runs = 3;

/*
 *----------------------------------------------------------------------
 * pass --
 *	Runs one routine over every block of the buffer after a fresh key set-up.
 * Results:
 *	The seconds the blocks took (the key set-up not counted).
 * Side effects:
 *	Rewrites the buffer.
 *----------------------------------------------------------------------
 */
double pass(std::vector<std::uint32_t> &buf, int rounds, bool encode)
{
    zcrypt::key_state ks;
    zcrypt::make_key(ks, "bench pass phrase", rounds, 17);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < buf.size(); i += 2) {
        if (encode) {
            zcrypt::w_encode(ks, &buf[i]);
        } else {
            zcrypt::w_decode(ks, &buf[i]);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<std::uint32_t> buf(bytes / 4);
    std::uint32_t x = 0x12345678;
    for (auto &w : buf) {
        x = x * 1664525u + 1013904223u;
        w = x;
    }
    const std::vector<std::uint32_t> plain = buf;

    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {12, 20};
    }
    for (const int rounds : counts) {
        double enc = 1e9, dec = 1e9;
        for (int r = 0; r < runs; ++r) {
            enc = std::min(enc, pass(buf, rounds, true));
            dec = std::min(dec, pass(buf, rounds, false));
            if (buf != plain) {
                std::fprintf(stderr, "crypt-bare: deciphering did not give back the blocks\n");
                return 1;
            }
        }
        std::printf("bare %d encode %.1f decode %.1f\n", rounds, bytes / mib / enc,
                    bytes / mib / dec);
    }
    return 0;
}
