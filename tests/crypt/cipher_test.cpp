// cipher_test.cpp -- the key schedule and the chained block transform of the cipher.

#include "crypt/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zcrypt::key_state;

namespace {

key_state keyed(const std::string &key, int rounds)
{
    key_state ks;
    zcrypt::make_key(ks, key.data(), rounds, key.size());
    return ks;
}

std::vector<std::uint32_t> table(const key_state &ks)
{
    return std::vector<std::uint32_t>(ks.S.get(), ks.S.get() + ks.last_indx);
}

const std::string long_key(3000, 'k'); // more than 4 * last_indx bytes for up to 22 rounds
const std::vector<std::string> keys = {"", "k", "pass", "secret", std::string("\x80\xff\x01", 3),
                                       long_key};
const std::vector<int> round_counts = {0, 1, 6, 7, 12, 20};

TEST(KeySchedule, EntriesBeyondTheMixedOnesKeepTheInitialFill)
{
    for (const int R : round_counts) {
        for (const auto &key : keys) {
            const key_state ks = keyed(key, R);
            ASSERT_EQ(ks.last_indx, 32 * R + 32);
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
    ASSERT_TRUE(ks.CBC_A != 0 || ks.CBC_B != 0);
    zcrypt::make_key(ks, "secret", 7, 6);
    EXPECT_EQ(table(ks), first);
    EXPECT_EQ(ks.CBC_A, 0u);
    EXPECT_EQ(ks.CBC_B, 0u);
}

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
    key_state back = keyed("secret", 0);
    zcrypt::w_decode(back, block);
    EXPECT_EQ(block[0], 0xDEADBEEFu);
    EXPECT_EQ(block[1], 0x01234567u);
}

} // namespace
