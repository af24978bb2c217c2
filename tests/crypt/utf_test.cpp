// utf_test.cpp -- the check for texts that the interpreter's utf-8 decoder leaves unchanged,
// against that decoder itself, and the conversion of texts that it changes.

#include "crypt/utf.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string decoded(const std::string &bytes)
{
    return utf8_decoded(bytes);
}

// Passes the length separately, so zero bytes inside the text are checked as content and do not
// end it.
bool fixed(const std::string &bytes)
{
    return zcrypt::utf_fixed_point(reinterpret_cast<const unsigned char *>(bytes.data()),
                                   bytes.size());
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps the shift from giving a negative index for bytes from 0x80 up: 0xE9
    // gives 14 and 9, hence "e9".
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Bytes at the edges of every class the decoder tells apart.
const std::vector<unsigned char> edges = {0x00, 0x01, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                          0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                          0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};

TEST(UtfCheck, AgreesWithTheDecoderOnEveryPairOfBytes)
{
    std::string s(2, '\0');
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            s[0] = static_cast<char>(a);
            s[1] = static_cast<char>(b);
            ASSERT_EQ(fixed(s), decoded(s) == s) << hex(s);
            // The one-byte prefix depends on a alone, so the outer loop also covers all 256
            // single-byte texts.
            ASSERT_EQ(fixed(s.substr(0, 1)), decoded(s.substr(0, 1)) == s.substr(0, 1)) << a;
        }
    }
}

// Trying every byte value at these lengths would take too many texts, so only the 24 edge bytes
// are combined: 13,824 texts of three bytes and 331,776 of four.
TEST(UtfCheck, AgreesWithTheDecoderOnEdgeBytesUpToFour)
{
    const std::size_t e = edges.size();
    for (std::size_t len = 3; len <= 4; ++len) {
        std::vector<std::size_t> at(len, 0);
        std::string s(len, '\0');
        for (;;) {
            for (std::size_t i = 0; i < len; ++i) {
                s[i] = static_cast<char>(edges[at[i]]);
            }
            ASSERT_EQ(fixed(s), decoded(s) == s) << hex(s);
            std::size_t i = 0;
            // Counts like an odometer with the first position fastest: a position that reaches e
            // returns to 0 and carries into the next. With three positions, {23, 0, 0} becomes {0,
            // 1, 0}. A carry out of the last position leaves i == len, which ends the loop.
            while (i < len && ++at[i] == e) {
                at[i++] = 0;
            }
            if (i == len) {
                break;
            }
        }
    }
}

// Texts of every length around the fast pass's block (32 bytes) with one unusual sequence at
// the start, in the middle or at the end of plain bytes.
TEST(UtfCheck, UnusualBytesAnywhereInTheBlocks)
{
    const std::vector<std::string> odd = {
        std::string(1, '\0'), "\x80", "\xE9", "\xC0\x80", "\xC3\xA9", "\xE2\x82\xAC",
        "\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80", "\xE0\x80\x80", "\xC3"};
    for (const std::string &o : odd) {
        for (std::size_t len = o.size(); len <= 3 * 32 + 1; ++len) {
            const std::size_t plain = len - o.size();
            // At length 97 a three-byte sequence leaves 94 plain bytes and goes in at 0, 47 and
            // 94. With no plain bytes the three places coincide.
            for (const std::size_t at : {std::size_t{0}, plain / 2, plain}) {
                std::string s(plain, 'x');
                s.insert(at, o);
                ASSERT_EQ(fixed(s), decoded(s) == s) << hex(s);
            }
        }
    }
}

TEST(UtfCheck, CharactersSplitBetweenPieces)
{
    // With 31 plain bytes in front, the lead byte is the last of the first 32-byte block and its
    // continuation falls in the next.
    const std::string texts[] = {
        std::string(40, 'a') + "\xE2\x82\xAC" + std::string(30, 'b') + "\xC0\x80\xC3\xA9",
        std::string(33, 'a') + "\xE2\x82" + "x\xAC",
        std::string(31, 'a') + "\xE0\x9F\x80",
        std::string(31, 'a') + "\xE2\x82",
    };
    for (const std::string &s : texts) {
        const auto *p = reinterpret_cast<const unsigned char *>(s.data());
        const bool whole = decoded(s) == s;
        // Both end cuts are included, so either piece may be empty.
        for (std::size_t cut = 0; cut <= s.size(); ++cut) {
            // Each cut needs a new scan, because the scan carries its state from one piece to the
            // next.
            zcrypt::utf_scan scan;
            zcrypt::utf_feed(scan, p, cut);
            zcrypt::utf_feed(scan, p + cut, s.size() - cut);
            EXPECT_EQ(zcrypt::utf_fixed(scan), whole) << hex(s) << " cut at " << cut;
        }
    }
}

TEST(UtfCheck, DecodedResultIsTheDecodersReading)
{
    tcl_interp t;
    const std::string texts[] = {"caf\xE9", std::string("a\0b", 3), "\xF0\x9F\x98\x80",
                                 "\xC1\x81", std::string(100, '\xFF'), ""};
    for (const std::string &s : texts) {
        // The interpreter is shared by all the texts, so each call must replace the previous
        // result, not add to it.
        zcrypt::utf_decoded_result(t.ip, reinterpret_cast<const unsigned char *>(s.data()),
                                   s.size());
        EXPECT_EQ(t.result(), decoded(s)) << hex(s);
        // Decoding the result again must change nothing.
        EXPECT_TRUE(fixed(t.result())) << hex(s);
    }
}

} // namespace
