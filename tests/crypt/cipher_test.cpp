// cipher_test.cpp -- the key schedule and the chained block transform of the cipher.

#include "crypt/cipher.h"
#include "crypt/decode_lanes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zcrypt::key_state;

namespace {

key_state keyed(const std::string &key, int rounds)
{
    // The state is returned by value and starts with a fresh chain, so each test that ciphers and
    // then deciphers calls this once per direction.
    key_state ks;
    zcrypt::make_key(ks, key.data(), rounds, key.size());
    return ks;
}

std::vector<std::uint32_t> table(const key_state &ks)
{
    // The words are copied out, so the result outlives a temporary state and stays as it was when
    // make_key later rebuilds the same state.
    return std::vector<std::uint32_t>(ks.S.get(), ks.S.get() + ks.last_indx);
}

// 3000 bytes make 750 key words; 22 rounds give a table of 32 * 22 + 32 = 736 words, while 23
// would give 768 and outgrow the key.
const std::string long_key(3000, 'k'); // more than 4 * last_indx bytes for up to 22 rounds
// The lengths cover no key word at all, a part of one, exactly one ("pass"), one and a half
// ("secret"), and more key words than the table has entries.
const std::vector<std::string> keys = {"", "k", "pass", "secret", std::string("\x80\xff\x01", 3),
                                       long_key};
const std::vector<int> round_counts = {0, 1, 6, 7, 12, 20};

TEST(KeySchedule, EntriesBeyondTheMixedOnesKeepTheInitialFill)
{
    for (const int R : round_counts) {
        for (const auto &key : keys) {
            const key_state ks = keyed(key, R);
            ASSERT_EQ(ks.last_indx, 32 * R + 32);
            // Only the first 2 * R + 2 entries are mixed: with R = 12 that is 26 of 416, and
            // entries 26 to 415 must still hold the fill, computed modulo 2^32.
            for (int k = 2 * R + 2; k < ks.last_indx; ++k) {
                ASSERT_EQ(ks.S[k], zcrypt::P32 + static_cast<std::uint32_t>(k) * zcrypt::Q32)
                    << "R=" << R << " k=" << k;
            }
        }
    }
}

TEST(KeySchedule, EveryMixedEntryDependsOnThePassPhrase)
{
    for (const int R : round_counts) {
        // The two phrases differ in one bit of their single key word, so a difference in each
        // entry shows that the mixing carried it through the whole mixed part.
        const key_state a = keyed("pass", R), b = keyed("pasS", R);
        for (int k = 0; k < 2 * R + 2; ++k) {
            EXPECT_NE(a.S[k], b.S[k]) << "R=" << R << " k=" << k;
            EXPECT_NE(a.S[k], zcrypt::P32 + static_cast<std::uint32_t>(k) * zcrypt::Q32);
        }
    }
}

TEST(KeySchedule, EveryByteOfALongPassPhraseCounts)
{
    // With more key words than table entries the mixing runs 3 * c times, reaching them all.
    std::string other = long_key;
    // The last byte belongs to the last of the 750 key words, so the tables can differ only if the
    // mixing gets that far.
    other.back() = 'K';
    EXPECT_NE(table(keyed(long_key, 12)), table(keyed(other, 12)));
}

TEST(KeySchedule, HighBytesEnterUnsigned)
{
    // Signed bytes would spread 0xFF over the word: "\xff\x01" would become 0xFFFFFFFF,
    // the key word of "\xff\xff\xff\xff".
    EXPECT_NE(table(keyed("\xff\x01", 3)), table(keyed("\xff\xff\xff\xff", 3)));
    // A trailing zero byte leaves the key word as it is.
    EXPECT_EQ(table(keyed(std::string("\xff", 1), 3)), table(keyed(std::string("\xff\0", 2), 3)));
}

TEST(KeySchedule, SetUpAgainGivesTheSameTableAndAFreshChain)
{
    key_state ks = keyed("secret", 7);
    const auto first = table(ks);
    std::uint32_t block[2] = {1, 2};
    zcrypt::w_encode(ks, block);
    // Without a chain that has moved, the zero checks after the second make_key would prove
    // nothing.
    ASSERT_TRUE(ks.CBC_A != 0 || ks.CBC_B != 0);
    zcrypt::make_key(ks, "secret", 7, 6);
    EXPECT_EQ(table(ks), first);
    EXPECT_EQ(ks.CBC_A, 0u);
    EXPECT_EQ(ks.CBC_B, 0u);
}

// The sequence is fixed: it wraps modulo 2^32 and starts from 7, so the first word is 7 * 69069 +
// 1 = 483484. A test can therefore call this again for the expected plain text instead of keeping
// a copy.
std::vector<std::uint32_t> plain_blocks(std::size_t words)
{
    std::vector<std::uint32_t> v(words);
    std::uint32_t x = 7;
    for (auto &w : v) {
        x = x * 69069u + 1;
        w = x;
    }
    return v;
}

TEST(BlockTransform, DecipheringInOrderGivesBackEveryBlockAndTheChain)
{
    for (const int R : round_counts) {
        for (const auto &key : keys) {
            const auto plain = plain_blocks(64);
            auto data = plain;
            key_state enc = keyed(key, R);
            for (std::size_t i = 0; i < data.size(); i += 2) {
                zcrypt::w_encode(enc, &data[i]);
            }
            // An encipherment that changed nothing would pass the round trip below, so it is ruled
            // out first.
            ASSERT_NE(data, plain);
            key_state dec = keyed(key, R);
            for (std::size_t i = 0; i < data.size(); i += 2) {
                zcrypt::w_decode(dec, &data[i]);
            }
            EXPECT_EQ(data, plain) << "R=" << R << " key size " << key.size();
            EXPECT_EQ(dec.CBC_A, enc.CBC_A);
            EXPECT_EQ(dec.CBC_B, enc.CBC_B);
        }
    }
}

TEST(BlockTransform, TheChainMakesEqualBlocksDiffer)
{
    key_state ks = keyed("secret", 12);
    std::uint32_t first[2] = {0x41414141, 0x41414141};
    std::uint32_t second[2] = {0x41414141, 0x41414141};
    zcrypt::w_encode(ks, first);
    // The table is the same for both calls; what differs is the chain left behind by the first
    // block.
    zcrypt::w_encode(ks, second);
    EXPECT_TRUE(first[0] != second[0] || first[1] != second[1]);
}

TEST(BlockTransform, LeavingOutABlockSpoilsTheRest)
{
    const auto plain = plain_blocks(16);
    auto data = plain;
    key_state enc = keyed("secret", 12);
    for (std::size_t i = 0; i < data.size(); i += 2) {
        zcrypt::w_encode(enc, &data[i]);
    }
    key_state dec = keyed("secret", 12);
    // Deciphering starts at block 1 with the chain still at its initial value. In textbook CBC
    // only the block after the gap would come out wrong; here blocks 1 to 7 must all be wrong, so
    // the damage has to travel down the chain.
    for (std::size_t i = 2; i < data.size(); i += 2) {
        zcrypt::w_decode(dec, &data[i]);
        EXPECT_TRUE(data[i] != plain[i] || data[i + 1] != plain[i + 1]) << "block " << i / 2;
    }
}

TEST(BlockTransform, ZeroRoundsUseOnlyTheWhiteningGroups)
{
    // A table of 32 words: a change to any word beyond them could not matter, so the
    // transform with R = 0 must not read past entry 31 (the sanitizers watch that).
    key_state ks = keyed("secret", 0);
    ASSERT_EQ(ks.last_indx, 32);
    std::uint32_t block[2] = {0xDEADBEEF, 0x01234567};
    zcrypt::w_encode(ks, block);
    // Enciphering has moved the chain in ks, so deciphering needs a state whose chain is at its
    // start.
    key_state back = keyed("secret", 0);
    zcrypt::w_decode(back, block);
    EXPECT_EQ(block[0], 0xDEADBEEFu);
    EXPECT_EQ(block[1], 0x01234567u);
}

// The ways of deciphering a run of blocks: the scalar lanes, the vector ones where the
// processor has them, and the one w_decode_run uses.
struct run_way {
    // Zero is a marker, not a lane count: decipher_with then calls w_decode_run, and wide has no
    // effect.
    int lanes;
    bool wide;
};

std::vector<run_way> run_ways()
{
    std::vector<run_way> ways;
    key_state probe = keyed("", 0);
    std::uint32_t none[2] = {};
    for (const int k : {1, 2, 4, 8, 16}) {
        ways.push_back({k, false});
    }
    for (const int k : {8, 16, 32, 64}) {
        // A run of zero blocks only asks whether this lane count is available in vector form; a
        // false answer leaves the way out, so the tests still pass on processors without it.
        if (zcrypt::w_decode_lanes(probe, none, 0, k, true)) {
            ways.push_back({k, true});
        }
    }
    ways.push_back({0, false}); // w_decode_run itself
    return ways;
}

// Deciphers blocks with one way, the run cut into pieces of the given sizes (the last one
// repeated): the chaining words must carry across every cut.
void decipher_with(const run_way &way, key_state &ks, std::vector<std::uint32_t> &data,
                   const std::vector<std::size_t> &pieces)
{
    const std::size_t blocks = data.size() / 2;
    std::size_t b = 0;
    for (std::size_t p = 0; b < blocks; ++p) {
        // The index stops at the last size and the count at the blocks left: 2000 blocks with
        // {777, 3, 1000} go as 777, 3, 1000 and 220. The list must not be empty, and its last size
        // must not be zero while blocks remain, or the loop would not end.
        const std::size_t n = std::min(pieces[std::min(p, pieces.size() - 1)], blocks - b);
        if (way.lanes == 0) {
            zcrypt::w_decode_run(ks, data.data() + 2 * b, n);
        } else {
            // A failed ASSERT returns from this helper only; the caller carries on and then fails
            // on its own comparison.
            ASSERT_TRUE(zcrypt::w_decode_lanes(ks, data.data() + 2 * b, n, way.lanes, way.wide));
        }
        b += n;
    }
}

TEST(Runs, InterleavedDecipheringIsTheSerialOneAtEveryLength)
{
    for (const int R : {0, 1, 12, 20}) {
        for (const run_way &way : run_ways()) {
            const int K = way.lanes == 0 ? zcrypt::decode_lanes_in_use() : way.lanes;
            // Going to 3 * K + 1 covers runs shorter than one group of lanes, whole groups, and
            // groups with a remainder; for K = 4 the lengths are 0 to 13.
            for (std::size_t blocks = 0; blocks <= 3 * static_cast<std::size_t>(K) + 1; ++blocks) {
                auto sealed = plain_blocks(2 * blocks);
                key_state enc = keyed("lanes", R);
                zcrypt::w_encode_run(enc, sealed.data(), blocks);
                auto serial = sealed, run = sealed;
                key_state a = keyed("lanes", R), b = keyed("lanes", R);
                for (std::size_t i = 0; i < serial.size(); i += 2) {
                    zcrypt::w_decode(a, &serial[i]);
                }
                // With no blocks the single piece is 0, which is harmless because the loop in
                // decipher_with never starts.
                decipher_with(way, b, run, {blocks});
                ASSERT_EQ(run, serial) << "R=" << R << " K=" << K << " wide=" << way.wide
                                       << " blocks=" << blocks;
                ASSERT_EQ(b.CBC_A, a.CBC_A);
                ASSERT_EQ(b.CBC_B, a.CBC_B);
                // Agreement between the two results is not enough, since both could be wrong
                // alike; this ties them to the plain text.
                ASSERT_EQ(serial, plain_blocks(2 * blocks));
            }
        }
    }
}

TEST(Runs, InterleavedDecipheringAcrossChunkBoundaries)
{
    // 2000 blocks in pieces that cut the lanes' groups anywhere, and in unsealing's chunks.
    const std::vector<std::vector<std::size_t>> cuts = {
        {768}, {1, 767}, {63, 65, 129}, {5}, {64, 1}, {777, 3, 1000}};
    for (const int R : {0, 1, 12, 20}) {
        // 4000 words are 2000 blocks, sealed once per round count; each way and cut then works on
        // its own copy.
        auto sealed = plain_blocks(4000);
        key_state enc = keyed("chunks", R);
        for (std::size_t i = 0; i < sealed.size(); i += 2) {
            zcrypt::w_encode(enc, &sealed[i]);
        }
        for (const run_way &way : run_ways()) {
            for (const auto &pieces : cuts) {
                auto data = sealed;
                key_state dec = keyed("chunks", R);
                decipher_with(way, dec, data, pieces);
                ASSERT_EQ(data, plain_blocks(4000)) << "R=" << R << " K=" << way.lanes
                                                    << " wide=" << way.wide << " first piece "
                                                    << pieces[0];
                // The final chain is compared too, because an error in the words carried out of
                // the last piece would not show in the data.
                ASSERT_EQ(dec.CBC_A, enc.CBC_A);
                ASSERT_EQ(dec.CBC_B, enc.CBC_B);
            }
        }
    }
}

TEST(Runs, EncipheringARunIsTheSerialOne)
{
    for (const int R : {0, 1, 12, 20}) {
        for (const std::size_t blocks : {0, 1, 2, 7, 512, 513}) {
            auto serial = plain_blocks(2 * blocks), run = serial;
            key_state a = keyed("run", R), b = keyed("run", R);
            for (std::size_t i = 0; i < serial.size(); i += 2) {
                zcrypt::w_encode(a, &serial[i]);
            }
            // The run is cut in two, so the chain must carry over: 513 blocks go as 256 and 257,
            // and a single block as an empty run followed by a run of one.
            zcrypt::w_encode_run(b, run.data(), blocks / 2);
            zcrypt::w_encode_run(b, run.data() + 2 * (blocks / 2), blocks - blocks / 2);
            ASSERT_EQ(run, serial) << "R=" << R << " blocks=" << blocks;
            ASSERT_EQ(b.CBC_A, a.CBC_A);
            ASSERT_EQ(b.CBC_B, a.CBC_B);
        }
    }
}

} // namespace
