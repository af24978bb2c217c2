// crypt_bare.cpp -- the bare cipher's speed: enciphers and deciphers 64 MiB with the cipher
// routines in plain loops (no Tcl, no armor, no pad).  The serial loops of w_encode and
// w_decode are the bounds that Crypt do and undo are measured against; the run routines that
// Crypt itself uses are measured beside them, deciphering with every number of blocks at once.
//
// Usage: crypt-bare ?rounds...?   (default 12 20)
// Prints "tsc <GHz>", the time-stamp counter's rate, then for each round count:
//   "bare <rounds> encode <MiB/s> decode <MiB/s>"   serial w_encode and w_decode loops
//   "run <rounds> encode <MiB/s>"                   w_encode_run over 4 KiB chunks
//   "lanes <rounds> <K> decode <MiB/s>"             K blocks at once, K = 1 2 4 8 16
//   "wide <rounds> <K> decode <MiB/s>"              in AVX2 vectors, K = 8 16 32 64
//   "chosen <K>"                                    the K of w_decode_run here
//   "step <name> <seconds>"                         the steps of unsealing 64 MiB at the
//                                                   first round count, one by one: dearmor,
//                                                   decipher, check, faults (of a fresh
//                                                   64 MiB result)

#include "armor.h"
#include "cipher.h"
#include "seal.h"
#include "utf.h"

#include "crypt/decode_lanes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr std::size_t mib = 1 << 20;
constexpr std::size_t bytes = 64 * mib;
constexpr std::size_t chunk_words = 4096 / 4;
constexpr int runs = 3;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

/*
 *----------------------------------------------------------------------
 * tsc_ghz --
 *	The rate of the time-stamp counter, from a pause of 200 ms.
 * Results:
 *	Ticks per nanosecond, or 0 where there is no such counter.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
double tsc_ghz()
{
#if defined(__x86_64__) || defined(__i386__)
    const auto start = clock_type::now();
    const unsigned long long t0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const unsigned long long t1 = __rdtsc();
    return static_cast<double>(t1 - t0) / (seconds_since(start) * 1e9);
#else
    return 0;
#endif
}

enum class how { encode, decode, encode_run, decode_lanes, decode_wide };

/*
 *----------------------------------------------------------------------
 * pass --
 *	Runs one routine over every block of the buffer after a fresh key set-up: block by
 *	block for the serial loops, chunk by chunk for the run routines.
 * Results:
 *	The seconds the blocks took (the key set-up not counted).
 * Side effects:
 *	Rewrites the buffer.
 *----------------------------------------------------------------------
 */
double pass(std::vector<std::uint32_t> &buf, int rounds, how h, int lanes = 0)
{
    zcrypt::key_state ks;
    zcrypt::make_key(ks, "bench pass phrase", rounds, 17);
    const auto start = clock_type::now();
    switch (h) {
    case how::encode:
        for (std::size_t i = 0; i < buf.size(); i += 2) {
            zcrypt::w_encode(ks, &buf[i]);
        }
        break;
    case how::decode:
        for (std::size_t i = 0; i < buf.size(); i += 2) {
            zcrypt::w_decode(ks, &buf[i]);
        }
        break;
    case how::encode_run:
        for (std::size_t i = 0; i < buf.size(); i += chunk_words) {
            zcrypt::w_encode_run(ks, &buf[i], chunk_words / 2);
        }
        break;
    case how::decode_lanes:
    case how::decode_wide:
        for (std::size_t i = 0; i < buf.size(); i += chunk_words) {
            zcrypt::w_decode_lanes(ks, &buf[i], chunk_words / 2, lanes, h == how::decode_wide);
        }
        break;
    }
    return seconds_since(start);
}

double rate(double secs)
{
    return static_cast<double>(bytes / mib) / secs;
}

/*
 *----------------------------------------------------------------------
 * steps --
 *	Times the steps of unsealing 64 MiB one by one, as Crypt undo runs them chunk by
 *	chunk (6144 bytes): decoding the armor into the working buffer, deciphering it,
 *	checking the text for being a proper Tcl string, and the page faults of writing a
 *	fresh result with the same large-page hint (first writes less writes to the same
 *	pages again).
 * Results:
 *	None.
 * Side effects:
 *	Prints one "step" line for each.
 *----------------------------------------------------------------------
 */
void steps(const std::vector<std::uint32_t> &plain, int rounds)
{
    constexpr std::size_t chunk = 6144;
    // whole chunks only; the times are scaled up to the full 64 MiB
    constexpr std::size_t span = bytes / chunk * chunk;
    constexpr double scale = static_cast<double>(bytes) / span;
    const auto *bytes_in = reinterpret_cast<const unsigned char *>(plain.data());
    std::vector<char> text(zcrypt::armor_length(bytes) + 1);
    zcrypt::armor_writer w{text.data()};
    zcrypt::armor_put(w, bytes_in, bytes);
    zcrypt::armor_end(w);
    std::vector<std::uint32_t> buf(chunk / 4);
    auto *b = reinterpret_cast<unsigned char *>(buf.data());

    double dearmor = 1e9, decipher = 1e9, check = 1e9, faults = 1e9;
    bool fine = true;
    for (int r = 0; r < runs; ++r) {
        auto start = clock_type::now();
        for (std::size_t off = 0; off < span; off += chunk) {
            fine &= zcrypt::dearmor_groups(text.data() + off / 3 * 4, chunk / 3, b);
        }
        dearmor = std::min(dearmor, seconds_since(start));

        zcrypt::key_state ks;
        zcrypt::make_key(ks, "bench pass phrase", rounds, 17);
        start = clock_type::now();
        for (std::size_t off = 0; off < span; off += chunk) {
            zcrypt::w_decode_run(ks, buf.data(), chunk / 8);
        }
        decipher = std::min(decipher, seconds_since(start));

        // the check runs on the chunk just deciphered, in cache: printable text here
        std::memcpy(b, text.data(), chunk);
        start = clock_type::now();
        zcrypt::utf_scan scan;
        for (std::size_t off = 0; off < span; off += chunk) {
            zcrypt::utf_feed(scan, b, chunk);
        }
        check = std::min(check, seconds_since(start));
        fine &= zcrypt::utf_fixed(scan);

        const std::unique_ptr<unsigned char[]> fresh(new unsigned char[bytes]);
        zcrypt::large_pages(fresh.get(), bytes); // as for Crypt's results
        start = clock_type::now();
        for (std::size_t off = 0; off < span; off += chunk) {
            std::memcpy(fresh.get() + off, b, chunk);
        }
        const double first = seconds_since(start);
        start = clock_type::now();
        for (std::size_t off = 0; off < span; off += chunk) {
            std::memcpy(fresh.get() + off, b, chunk);
        }
        faults = std::min(faults, first - seconds_since(start));
        fine &= fresh[span / 2] == b[span / 2 % chunk];
    }
    if (!fine) {
        std::fprintf(stderr, "crypt-bare: the steps went wrong\n");
    }
    std::printf("step dearmor %.6f\nstep decipher %.6f\nstep check %.6f\nstep faults %.6f\n",
                dearmor * scale, decipher * scale, check * scale, faults * scale);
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
    std::printf("tsc %.3f\n", tsc_ghz());
    struct way {
        const char *name;
        int lanes;
        how h;
    };
    std::vector<way> ways = {{"lanes", 1, how::decode_lanes},  {"lanes", 2, how::decode_lanes},
                             {"lanes", 4, how::decode_lanes},  {"lanes", 8, how::decode_lanes},
                             {"lanes", 16, how::decode_lanes}};
    {
        zcrypt::key_state ks;
        zcrypt::make_key(ks, "", 0, 0);
        std::uint32_t probe[2] = {};
        if (zcrypt::w_decode_lanes(ks, probe, 0, 8, true)) {
            for (const int k : {8, 16, 32, 64}) {
                ways.push_back({"wide", k, how::decode_wide});
            }
        }
    }
    for (const int rounds : counts) {
        double enc = 1e9, dec = 1e9, enc_run = 1e9;
        std::vector<double> dec_ways(ways.size(), 1e9);
        for (int r = 0; r < runs; ++r) {
            enc = std::min(enc, pass(buf, rounds, how::encode));
            const std::vector<std::uint32_t> sealed = buf;
            dec = std::min(dec, pass(buf, rounds, how::decode));
            if (buf != plain) {
                std::fprintf(stderr, "crypt-bare: deciphering did not give back the blocks\n");
                return 1;
            }
            enc_run = std::min(enc_run, pass(buf, rounds, how::encode_run));
            if (buf != sealed) {
                std::fprintf(stderr, "crypt-bare: w_encode_run differs from w_encode\n");
                return 1;
            }
            for (std::size_t k = 0; k < ways.size(); ++k) {
                buf = sealed;
                dec_ways[k] = std::min(dec_ways[k], pass(buf, rounds, ways[k].h, ways[k].lanes));
                if (buf != plain) {
                    std::fprintf(stderr, "crypt-bare: %s %d did not give back the blocks\n",
                                 ways[k].name, ways[k].lanes);
                    return 1;
                }
            }
        }
        std::printf("bare %d encode %.1f decode %.1f\n", rounds, rate(enc), rate(dec));
        std::printf("run %d encode %.1f\n", rounds, rate(enc_run));
        for (std::size_t k = 0; k < ways.size(); ++k) {
            std::printf("%s %d %d decode %.1f\n", ways[k].name, rounds, ways[k].lanes,
                        rate(dec_ways[k]));
        }
    }
    std::printf("chosen %d\n", zcrypt::decode_lanes_in_use());
    steps(plain, counts.front());
    return 0;
}
