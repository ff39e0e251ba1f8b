// The kernel generator behind cookies: every byte of a request is filled, whatever its size, and
// every bit of a 32-bit value varies.
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SecureRandom.h"

namespace {

// A request far above what one call is sure to return whole. A fill that stops early leaves the
// tail as it was (zeros); a fill that repeats one chunk repeats its bytes.
TEST(SecureRandomTest, FillsEveryByteOfALargeRequest) {
    constexpr size_t kSize = 1 << 20;
    std::vector<unsigned char> bytes(kSize, 0);
    ASSERT_TRUE(platform::SecureRandomBytes(bytes.data(), bytes.size()));

    std::array<size_t, 256> counts{};
    for (unsigned char b : bytes) ++counts[b];
    // 4096 of each value expected; a tail left at zero or a skewed source is far outside this.
    for (size_t value = 0; value < counts.size(); ++value) {
        EXPECT_GT(counts[value], 3000u) << value;
        EXPECT_LT(counts[value], 5200u) << value;
    }
    // The last 64 bytes are not all zero (a chance of 2^-512).
    bool tailSet = false;
    for (size_t i = kSize - 64; i < kSize; ++i) tailSet = tailSet || bytes[i] != 0;
    EXPECT_TRUE(tailSet);

    std::vector<unsigned char> again(kSize, 0);
    ASSERT_TRUE(platform::SecureRandomBytes(again.data(), again.size()));
    EXPECT_NE(bytes, again);
}

TEST(SecureRandomTest, EmptyRequestSucceeds) {
    EXPECT_TRUE(platform::SecureRandomBytes(nullptr, 0));
}

// Each of the 32 bits is seen both set and clear within 200 draws (each misses with a chance of
// 2^-199), so no byte of the value is left fixed.
TEST(SecureRandomTest, Uint32VariesInEveryBit) {
    uint32_t anySet = 0;
    uint32_t anyClear = 0;
    for (int i = 0; i < 200; ++i) {
        uint32_t value = 0;
        ASSERT_TRUE(platform::SecureRandomUint32(&value));
        anySet |= value;
        anyClear |= ~value;
    }
    EXPECT_EQ(anySet, 0xFFFFFFFFu);
    EXPECT_EQ(anyClear, 0xFFFFFFFFu);
}

}  // namespace
