#include "Ludrel/Util/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sha256_tests {

using namespace ludrel;

namespace {

// Bytes (7i + 3) mod 256: every byte value, and no repeating block that could hide a mixed-up word.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + 3) % 256);
    return s;
}

}  // namespace

// Lengths around the block edges: the padding fits the last block up to 55 bytes and needs a second
// one from 56; whole blocks (64, 120) end with a padding block of their own.
TEST(Sha256, DigestsAtBlockEdges) {
    const std::pair<size_t, const char*> cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1, "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5"},
        {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
        {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
        {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
        {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
        {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
        {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
        {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
        {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
    };
    for (const auto& [n, hex] : cases) EXPECT_EQ(Sha256::hex(pattern(n)), hex) << n << " bytes";
    EXPECT_EQ(Sha256::hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const Sha256::Digest d = Sha256::of("abc");
    EXPECT_EQ(d[0], 0xba);
    EXPECT_EQ(d[31], 0xad);
}

TEST(Sha256, RandomBytesFillTheWholeBuffer) {
    uint8_t a[64] = {}, b[64] = {};
    ASSERT_TRUE(randomBytes(a, sizeof a));
    ASSERT_TRUE(randomBytes(b, sizeof b));
    // 64 zero bytes, or two equal draws, from a working source are out of the question.
    EXPECT_FALSE(std::all_of(a, a + sizeof a, [](uint8_t x) { return x == 0; }));
    EXPECT_FALSE(std::equal(a, a + sizeof a, b));
    EXPECT_TRUE(randomBytes(a, 0));
}

}  // namespace sha256_tests
