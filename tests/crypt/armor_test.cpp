// armor_test.cpp -- armor text: known answers, the strict decoder's refusals, round trips of
// every byte value at every offset, and armor written in pieces.

#include "crypt/armor.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One interpreter for the whole suite: the sweeps below make many thousand calls.
tcl_interp &shared()
{
    static tcl_interp t;
    return t;
}

std::string armored(const std::string &bytes)
{
    tcl_interp &t = shared();
    EXPECT_EQ(armor(t.ip, bytes.data(), static_cast<int>(bytes.size())), TCL_OK);
    return t.result();
}

// What dearmor gave: the count (-1 on failure), the buffer and the interpreter result.
struct decoded {
    int n;
    std::string bytes;  // the buffer, its closing zero byte included
    std::string result; // the interpreter result
};

decoded dearmored(const std::string &text)
{
    tcl_interp &t = shared();
    Tcl_ResetResult(t.ip);
    char sentinel = 0;
    char *buffer = &sentinel;
    const int n = dearmor(t.ip, text.c_str(), &buffer);
    decoded d{n, {}, t.result()};
    if (n >= 0) {
        d.bytes.assign(buffer, static_cast<std::size_t>(n) + 1);
        ckfree(buffer);
    } else {
        EXPECT_EQ(buffer, &sentinel) << "out written on failure";
    }
    return d;
}

struct known {
    std::string bytes, text;
};

const std::vector<known> answers = {
    // RFC 4648, section 10
    {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    {"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"abc", "YWJj"}, {"ABCA", "QUJDQQ=="},
    {"\xff", "/w=="}, {"\xff\xff\xff", "////"}, {std::string(3, '\0'), "AAAA"},
    {std::string("\0\x10\x83\x10Q\x87 \x92\x8b", 9), "ABCDEFGHIJKL"},
};

TEST(Armor, KnownAnswers)
{
    for (const auto &k : answers) {
        EXPECT_EQ(armored(k.bytes), k.text) << "for " << k.text;
        const decoded d = dearmored(k.text);
        EXPECT_EQ(d.n, static_cast<int>(k.bytes.size())) << k.text;
        EXPECT_EQ(d.bytes, k.bytes + '\0') << k.text;
    }
}

TEST(Armor, NothingForNoBytes)
{
    tcl_interp t;
    Tcl_SetResult(t.ip, const_cast<char *>("old"), TCL_STATIC);
    EXPECT_EQ(armor(t.ip, "abc", 0), TCL_OK);
    EXPECT_EQ(t.result(), "");
    EXPECT_EQ(armor(t.ip, "abc", -5), TCL_OK);
    EXPECT_EQ(t.result(), "");
}

TEST(Armor, RefusesATextLongerThanATclString)
{
    tcl_interp t;
    // The length is refused before any byte is read.
    EXPECT_EQ(armor(t.ip, "", INT_MAX), TCL_ERROR);
    EXPECT_EQ(t.result(), "text too long for armor");
}

TEST(Armor, FailuresCarryTheirErrorCodes)
{
    tcl_interp t;
    EXPECT_EQ(armor(t.ip, "", INT_MAX), TCL_ERROR);
    EXPECT_EQ(t.error_code(), "CRYPT SIZE");
    char *out = nullptr;
    for (const char *text : {"QR==", "QUJD\n", "Q"}) {
        Tcl_ResetResult(t.ip);
        EXPECT_EQ(dearmor(t.ip, text, &out), -1);
        EXPECT_EQ(t.result(), "dearmor failure");
        EXPECT_EQ(t.error_code(), "CRYPT ARMOR") << text;
    }
    EXPECT_EQ(out, nullptr);
}

TEST(Dearmor, AcceptsAShortPadAtTheEnd)
{
    EXPECT_EQ(dearmored("QQ=").bytes, std::string("A\0", 2));
    EXPECT_EQ(dearmored("QUJDQQ=").bytes, std::string("ABCA\0", 5));
}

TEST(Dearmor, RefusesEveryUnsoundText)
{
    const std::vector<std::string> bad = {
        "QR==", "QUJ=", "QQ=A",                       // leftover bits, pad then a character
        "Q", "QU", "QUJ", "QUJDQ", "QUJDQU", "QUJDQUJ", // ends inside a group
        "QQ===", "QQ====", "QUI==",                   // a pad character too many
        "QUI=QUJD", "QQ==QUJD", "QQ=QUJD", "QQ==QQ==", // text after a padded group
        "=QUJ", "Q=QQ", "==", "=", "====",           // pad in the first or second place
        "QU JD", "QUJD\n", " QUJD", "QUJD ", "QU\tJD", "QUJD\r\n", "-_==", "QUJD.",
        "QU\x80" "D", "\xc3\xa9QU", "QUJ\xff",
    };
    for (const auto &text : bad) {
        const decoded d = dearmored(text);
        EXPECT_EQ(d.n, -1) << "accepted: " << text;
        EXPECT_EQ(d.result, "dearmor failure");
    }
}

TEST(Dearmor, RefusesEveryCharacterOutsideTheAlphabetAnywhere)
{
    // Through a whole group (where "=" is never allowed) and the last one.
    for (int c = 1; c < 256; ++c) {
        if (alphabet.find(static_cast<char>(c)) != std::string::npos) {
            continue;
        }
        for (std::size_t p = 0; p < 8; ++p) {
            std::string text = "QUJDQUJD";
            text[p] = static_cast<char>(c);
            EXPECT_EQ(dearmored(text).n, -1) << "character " << c << " at " << p;
        }
    }
}

TEST(Dearmor, AnyAlphabetCharacterChangedGivesOtherBytesOrAFailure)
{
    const std::string bytes = "corruption sweep!";
    const std::string text = armored(bytes);
    for (std::size_t p = 0; p < text.size(); ++p) {
        for (const char c : alphabet + "=") {
            if (c == text[p]) {
                continue;
            }
            std::string changed = text;
            changed[p] = c;
            const decoded d = dearmored(changed);
            EXPECT_TRUE(d.n < 0 || d.bytes != bytes + '\0') << changed;
        }
    }
}

TEST(Armor, RoundTripsEveryByteValueAtEveryOffsetAndLength)
{
    for (std::size_t len = 0; len <= 300; ++len) {
        for (int shift = 0; shift < 3; ++shift) {
            std::string bytes(len, '\0');
            for (std::size_t i = 0; i < len; ++i) {
                bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(shift) * 85 + len) & 0xFF);
            }
            const std::string text = armored(bytes);
            ASSERT_EQ(text.size(), 4 * ((len + 2) / 3));
            const decoded d = dearmored(text);
            ASSERT_EQ(d.n, static_cast<int>(len));
            ASSERT_EQ(d.bytes, bytes + '\0');
        }
    }
    // Every value at each offset of a group.
    for (int v = 0; v < 256; ++v) {
        for (std::size_t p = 0; p < 3; ++p) {
            std::string bytes = "xyz";
            bytes[p] = static_cast<char>(v);
            ASSERT_EQ(dearmored(armored(bytes)).bytes, bytes + '\0') << v << " at " << p;
        }
    }
}

TEST(Armor, WrittenInPiecesIsTheSameText)
{
    std::string bytes(100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 31 + 5);
    }
    const std::string whole = armored(bytes);
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    for (std::size_t first = 0; first <= bytes.size(); ++first) {
        for (std::size_t second = first; second <= bytes.size(); second += 7) {
            std::string out(whole.size() + 1, '?');
            zcrypt::armor_writer w{out.data()};
            zcrypt::armor_put(w, b, first);
            zcrypt::armor_put(w, b + first, second - first);
            zcrypt::armor_put(w, b + second, bytes.size() - second);
            zcrypt::armor_end(w);
            ASSERT_EQ(out, whole + '\0') << first << "/" << second;
        }
    }
}

TEST(Armor, AWordsPairsAreArmoredAsRealUtf8WhereverThePiecesEnd)
{
    // Pieces of the word are 3072 bytes; a pair, or its first byte, at every place around
    // the ends of the first pieces, and a lone half just before a pair.
    const std::string pair = from_hex("eda0bdedb880"), real = from_hex("f09f9880");
    tcl_interp &t = shared();
    for (const std::size_t len : {3072u, 3077u, 6144u, 9300u}) {
        for (std::size_t at = 3060; at < 3080 && at + 6 <= len; ++at) {
            for (const bool lone_before : {false, true}) {
                std::string word(len, 'q'), want;
                word.replace(at, 6, pair);
                if (lone_before) {
                    word.replace(at - 3, 3, pair.substr(0, 3));
                }
                want = word.substr(0, at) + real + word.substr(at + 6);
                ASSERT_EQ(zcrypt::armor_word(t.ip, word.data(), word.size()), TCL_OK);
                const std::string got = t.result();
                ASSERT_EQ(got, armored(want)) << len << "/" << at << "/" << lone_before;
            }
        }
        const std::string plain(len, 'q');
        ASSERT_EQ(zcrypt::armor_word(t.ip, plain.data(), plain.size()), TCL_OK);
        const std::string got = t.result();
        EXPECT_EQ(got, armored(plain)) << len;
    }
}

} // namespace
