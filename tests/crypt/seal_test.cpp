// seal_test.cpp -- the sealed-message format: the known-answer sealed texts byte for byte,
// the header checksum, the random fold, byte order, and unsealing of messages that this
// system would not seal.

#include "crypt/armor.h"
#include "crypt/random.h"
#include "crypt/seal.h"
#include "tests/lib/tcl_interp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the sealed-message format in both directions, against vector files and against messages
// put together by hand. Each row of a vector file supplies the eight header words along with key,
// rounds and text, which makes sealing repeatable and lets seal_with be compared byte for byte;
// Crypt then has to turn the sealed text back. The forged helper joins make_head, w_encode and
// armor to produce bodies with chosen pads, so that the checks of unsealing can be reached one at
// a time. Header and body share one chain, so the header is always processed first.
struct vector_row {
    std::string name;
    int rounds;
    std::string key;
    std::uint32_t words[8];
    std::string text;
    std::string sealed;
};

std::vector<std::string> split(const std::string &line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    // getline yields nothing after a final separator: "a,b," gives two parts, and the empty third
    // is added here. Without it a row with an empty last field would seem to have five fields
    // instead of six.
    if (!line.empty() && line.back() == sep) {
        parts.emplace_back();
    }
    return parts;
}

std::vector<vector_row> rows_of(const char *file)
{
    std::ifstream in(file);
    // An ASSERT would need a function returning void, so an unreadable file is recorded as a
    // failure and gives an empty list.
    EXPECT_TRUE(in) << "cannot read " << file;
    std::vector<vector_row> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Skips blank lines, remarks and the row of column titles; rfind with position 0 matches
        // only at the start of the line.
        if (line.empty() || line[0] == '#' || line.rfind("name\t", 0) == 0) {
            continue;
        }
        const auto f = split(line, '\t');
        EXPECT_EQ(f.size(), 6u) << line.substr(0, 40);
        // The failure is already recorded; going on would index fields that are not there.
        if (f.size() != 6) {
            continue;
        }
        // Key and text are in hex, so tabs and line ends inside them cannot break the row; the
        // sealed text is taken as it is. The empty braces zero the words, so any that the file
        // lacks stay 0.
        vector_row row{f[0], std::stoi(f[1]), from_hex(f[2]), {}, from_hex(f[4]), f[5]};
        const auto words = split(f[3], ',');
        EXPECT_EQ(words.size(), 8u);
        for (std::size_t i = 0; i < 8 && i < words.size(); ++i) {
            // Parsed as unsigned long, because words from 0x80000000 up would not fit a 32-bit
            // signed type.
            row.words[i] = static_cast<std::uint32_t>(std::stoul(words[i], nullptr, 16));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<vector_row> known_answers()
{
    return rows_of(KAT_FILE);
}

std::string sealed_with(const std::string &key, int rounds, const std::string &text,
                        const std::uint32_t words[8])
{
    tcl_interp t;
    // Key and text go over without a length, so each ends at its first zero byte. Texts with zero
    // bytes inside are built by forged instead.
    EXPECT_EQ(zcrypt::seal_with(t.ip, key.c_str(), rounds, text.c_str(), words), TCL_OK);
    return t.result();
}

// The code decides how to read the result: the text on TCL_OK, the error message on TCL_ERROR.
struct outcome {
    int code;
    std::string result;
};

outcome unsealed(const std::string &key, int rounds, const std::string &sealed)
{
    tcl_interp t;
    // The 0 selects unsealing.
    const int code = zcrypt::Crypt(t.ip, key.c_str(), 0, rounds, sealed.c_str());
    return {code, t.result()};
}

TEST(KnownAnswers, SealingWithTheHeaderWordsGivesEachSealedText)
{
    const auto rows = known_answers();
    // The loop below would pass on an empty or shortened file, so the number of rows is fixed
    // first.
    ASSERT_EQ(rows.size(), 30u);
    for (const auto &row : rows) {
        EXPECT_EQ(sealed_with(row.key, row.rounds, row.text, row.words), row.sealed) << row.name;
    }
}

TEST(KnownAnswers, UnsealingGivesEachText)
{
    for (const auto &row : known_answers()) {
        const outcome o = unsealed(row.key, row.rounds, row.sealed);
        EXPECT_EQ(o.code, TCL_OK) << row.name << ": " << o.result;
        EXPECT_EQ(o.result, row.text) << row.name;
    }
}

// Texts sealed elsewhere whose bytes are not a proper Tcl string come back as the utf-8
// decoder reads them.
TEST(KnownAnswers, RawTextsUnsealToTheDecodersReading)
{
    const auto rows = rows_of(RAW_FILE);
    ASSERT_FALSE(rows.empty());
    for (const auto &row : rows) {
        EXPECT_EQ(sealed_with(row.key, row.rounds, row.text, row.words), row.sealed) << row.name;
        const outcome o = unsealed(row.key, row.rounds, row.sealed);
        EXPECT_EQ(o.code, TCL_OK) << row.name << ": " << o.result;
        EXPECT_EQ(o.result, utf8_decoded(row.text)) << row.name;
        // Makes sure the row really is a raw one: were the decoded reading equal to the bytes, the
        // check before it would show nothing about decoding.
        EXPECT_NE(o.result, row.text) << row.name;
    }
}

// Every sealed message of the vectors, header and body as one chain, deciphers to the same
// blocks and chaining words through the interleaved routine as through w_decode.
TEST(KnownAnswers, InterleavedDecipheringIsTheSerialOneOnEveryVector)
{
    for (const char *file : {KAT_FILE, RAW_FILE}) {
        for (const auto &row : rows_of(file)) {
            std::vector<unsigned char> message(zcrypt::dearmor_room(row.sealed.size()));
            const int n = zcrypt::dearmor_into(row.sealed.c_str(), row.sealed.size(),
                                               message.data());
            // 48 bytes is the header alone, the shortest message there is.
            ASSERT_GE(n, 48) << row.name;
            // The loop below takes two words at a time, and half a block at the end would send
            // w_decode past the vector.
            ASSERT_EQ(n % 8, 0) << row.name;
            std::vector<std::uint32_t> serial(static_cast<std::size_t>(n) / 4);
            std::memcpy(serial.data(), message.data(), static_cast<std::size_t>(n));
            auto run = serial;
            zcrypt::key_state a, b;
            zcrypt::make_key(a, row.key.data(), row.rounds, row.key.size());
            zcrypt::make_key(b, row.key.data(), row.rounds, row.key.size());
            // The state is not keyed again after the header, so the body goes on from the chain
            // the header left.
            for (std::size_t i = 0; i < serial.size(); i += 2) {
                zcrypt::w_decode(a, &serial[i]);
            }
            zcrypt::w_decode_run(b, run.data(), run.size() / 2);
            EXPECT_EQ(run, serial) << row.name;
            EXPECT_EQ(b.CBC_A, a.CBC_A) << row.name;
            EXPECT_EQ(b.CBC_B, a.CBC_B) << row.name;
        }
    }
}

TEST(Format, SizesOfSealedTexts)
{
    const std::uint32_t words[8] = {};
    for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 100, 4095, 4096, 4097, 8191, 8192, 12289}) {
        // The body gets a pad of 1 to 8 bytes, so a text of whole blocks grows by another block: n
        // = 8 gives 48 + 16 = 64 bytes and 88 characters, n = 7 gives 56 bytes and 76 characters.
        // An empty text has no body at all, just the 48 header bytes in 64 characters.
        const std::size_t message = n == 0 ? 48 : 48 + 8 * (n / 8 + 1);
        const std::string sealed = sealed_with("k", 3, std::string(n, 'x'), words);
        EXPECT_EQ(sealed.size(), 4 * ((message + 2) / 3)) << n;
        EXPECT_EQ(unsealed("k", 3, sealed).result, std::string(n, 'x')) << n;
    }
}

TEST(Format, HeaderChecksum)
{
    const std::uint32_t w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint32_t Y = 0, X = 0;
    zcrypt::head_sum(w, Y, X);
    // Fixed numbers are needed because sealing and unsealing would still agree with each other if
    // both used a changed sum.
    EXPECT_EQ(Y, 0xD0A30704u);
    EXPECT_EQ(X, 0x270C2905u);
}

TEST(Format, RandomFold)
{
    for (const char *bytes : {"abcdefgh", "abcdefghij"}) {
        std::uint32_t w[8] = {};
        zcrypt::fold_state state;
        zcrypt::fold_random(state, w, 8, reinterpret_cast<const unsigned char *>(bytes),
                            std::strlen(bytes));
        // The first word is "abcd" with its low byte first. The second is not simply "efgh", which
        // would be 0x68676665, so it depends on more than its own four bytes. The other six stay
        // zero for want of input, and the two bytes "ij", too few for a word, change nothing.
        const std::uint32_t expected[8] = {0x64636261, 0xB4ADAEAB};
        EXPECT_EQ(std::vector<std::uint32_t>(w, w + 8),
                  std::vector<std::uint32_t>(expected, expected + 8)) << bytes;
    }
}

TEST(Format, RandomWordsDifferFromCallToCall)
{
    std::uint32_t a[8] = {}, b[8] = {};
    zcrypt::make_random(a, 8);
    zcrypt::make_random(b, 8);
    EXPECT_NE(std::vector<std::uint32_t>(a, a + 8), std::vector<std::uint32_t>(b, b + 8));
    // Two differing results could still include one that was never filled, so the first is
    // compared with zeros too. A chance match of 256 random bits can be ruled out in practice.
    EXPECT_NE(std::vector<std::uint32_t>(a, a + 8), std::vector<std::uint32_t>(8, 0));
}

TEST(ByteOrder, RecordOfThisHost)
{
    zcrypt::crypt_ctx ctx;
    zcrypt::record_byte_order(ctx);
    const bool little = std::endian::native == std::endian::little;
    EXPECT_EQ(ctx.little_endian, little ? 1 : 0);
    // On other hosts only the flag is checked.
    if (little) {
        EXPECT_EQ(std::vector<int>(ctx.endian_field, ctx.endian_field + 4),
                  (std::vector<int>{0, 1, 2, 3}));
    }
}

TEST(ByteOrder, SwabWordsPlacesStreamBytesByTheRecord)
{
    struct order {
        int field[4];
        unsigned char host[4]; // memory bytes of the stream word 00 01 02 03 on that host
    };
    // Each order undoes itself and the stream bytes equal their positions, so host shows the same
    // numbers as field.
    const order orders[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 3}},
        {{3, 2, 1, 0}, {3, 2, 1, 0}},
        {{2, 3, 0, 1}, {2, 3, 0, 1}},
    };
    for (const auto &o : orders) {
        zcrypt::crypt_ctx ctx;
        // The record is set by hand in place of record_byte_order, so the orders of other hosts
        // can be tried on this one.
        std::memcpy(ctx.endian_field, o.field, sizeof o.field);
        const unsigned char stream[8] = {0, 1, 2, 3, 0, 1, 2, 3};
        std::uint32_t words[2];
        std::memcpy(words, stream, 8);
        zcrypt::swab_words(ctx, words, 2, zcrypt::swab::to_host);
        unsigned char host[8];
        std::memcpy(host, words, 8);
        EXPECT_EQ(0, std::memcmp(host, o.host, 4));
        EXPECT_EQ(0, std::memcmp(host + 4, o.host, 4));
        // Going back must restore the stream exactly, for both words.
        zcrypt::swab_words(ctx, words, 2, zcrypt::swab::to_stream);
        EXPECT_EQ(0, std::memcmp(words, stream, 8));
    }
}

// A sealed text of a header made from `words` and a body of the given plain bytes, enciphered
// as this system seals, but with a pad that sealing would never write.
std::string forged(const std::string &key, int rounds, const std::string &body)
{
    zcrypt::crypt_ctx ctx;
    zcrypt::record_byte_order(ctx);
    zcrypt::make_key(ctx.key, key.c_str(), rounds, key.size());
    const std::uint32_t words[8] = {11, 22, 33, 44, 55, 66, 77, 88};
    unsigned char head[48];
    // Must come before the body is enciphered: the header's blocks open the chain, and a body
    // started from a zero chain would not unseal.
    zcrypt::make_head(ctx, head, words);
    // Rounds up to whole blocks of two words, with zeros filling the end: a body of 9 bytes takes
    // 4 words.
    std::vector<std::uint32_t> blocks((body.size() + 7) / 8 * 2);
    std::memcpy(blocks.data(), body.data(), body.size());
    for (std::size_t i = 0; i + 1 < blocks.size(); i += 2) {
        zcrypt::w_encode(ctx.key, &blocks[i]);
    }
    std::string message(reinterpret_cast<const char *>(head), 48);
    // Only as many bytes as the body had are appended, so a body that is not whole blocks gives a
    // message cut inside its last block, as 48 + 9 = 57 bytes.
    message.append(reinterpret_cast<const char *>(blocks.data()), body.size());
    tcl_interp t;
    EXPECT_EQ(armor(t.ip, message.data(), static_cast<int>(message.size())), TCL_OK);
    return t.result();
}

TEST(Unseal, ACountByteOutsideOneToEightIsAKeyMismatch)
{
    for (const int count : {0, 9, 16, 255}) {
        const std::string body = std::string("1234567") + static_cast<char>(count);
        const outcome o = unsealed("k", 7, forged("k", 7, body));
        EXPECT_EQ(o.code, TCL_ERROR) << count;
        EXPECT_EQ(o.result, "Key does not match.") << count;
    }
    // 8 is the largest valid count and removes the whole block. In the next case 2 removes the
    // count byte and the "o" before it, so a filler byte need not equal the count.
    EXPECT_EQ(unsealed("k", 7, forged("k", 7, "1234567\x08")).result, "");
    EXPECT_EQ(unsealed("k", 7, forged("k", 7, "abcdefghijklmno\x02")).result, "abcdefghijklmn");
}

TEST(Unseal, ZeroBytesInTheTextComeBackInTheInterpretersForm)
{
    // The length is given because the text has a zero byte inside. The last byte, 5, removes five
    // of the eight and leaves "a", zero, "b".
    const std::string body("a\0b\x05\x05\x05\x05\x05", 8);
    const outcome o = unsealed("k", 7, forged("k", 7, body));
    EXPECT_EQ(o.code, TCL_OK);
    // The literal is split because "b" is a hex digit and would be read as part of the escape
    // before it.
    EXPECT_EQ(o.result, "a\xC0\x80" "b");
    // 4102 + 1 + 1 = 4104 bytes, or 513 blocks, with the zero byte as the last byte of the text,
    // right before the count.
    const std::string tail = std::string(4102, 'q') + std::string("\0", 1) + "\x01";
    EXPECT_EQ(unsealed("k", 7, forged("k", 7, tail)).result,
              std::string(4102, 'q') + "\xC0\x80");
}

TEST(Unseal, ACutShortFourByteSequenceAtTheEndIsReadWithoutThePad)
{
    // The pad's filler bytes look like continuation bytes: read with the text, they would
    // complete the sequence.
    for (const std::string &end : {std::string("\xF0\x9F\x98"), std::string("\xF0\x9F"),
                                   std::string("\xF4")}) {
        const std::string text = "abcdefgh" + end;
        // Fills the body to two blocks: texts of 11, 10 and 9 bytes get pads of 5, 6 and 7, all
        // valid counts.
        const std::size_t pad = 16 - text.size();
        const std::string body = text + std::string(pad - 1, '\x80') + static_cast<char>(pad);
        const outcome o = unsealed("k", 7, forged("k", 7, body));
        EXPECT_EQ(o.code, TCL_OK);
        EXPECT_EQ(o.result, utf8_decoded(text)) << end.size();
    }
}

TEST(Unseal, ABodyThatIsNotWholeBlocksLosesTheBoundary)
{
    for (const std::size_t extra : {1, 3, 7, 11}) {
        // The first block ends in a valid count of 1, so only the odd length can be refused. None
        // of the extras is a multiple of 8; 11 adds a whole block and 3 bytes more.
        const std::string body = "abcdefg\x01" + std::string(extra, 'z');
        const outcome o = unsealed("k", 7, forged("k", 7, body));
        EXPECT_EQ(o.code, TCL_ERROR);
        EXPECT_EQ(o.result, "crypt: block boundary lost") << extra;
    }
}

TEST(Unseal, ShortOrUnsoundMessages)
{
    tcl_interp t;
    // One byte short of a header.
    const std::string short_message(47, 'q');
    ASSERT_EQ(armor(t.ip, short_message.data(), 47), TCL_OK);
    EXPECT_EQ(unsealed("k", 7, t.result()).result, "Key does not match.");
    EXPECT_EQ(unsealed("k", 7, "").result, "Key does not match.");
    EXPECT_EQ(unsealed("k", 7, "not armor").result, "dearmor failure");
    // 64 characters carry 48 bytes, a header's full length, so the message is not refused for
    // being short.
    const std::string zeros(64, 'A'); // a header of zero bytes: markers fail
    EXPECT_EQ(unsealed("k", 7, zeros).result, "Key does not match.");
}

} // namespace
