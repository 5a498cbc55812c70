#include "Ludrel/Util/FingerprintText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace ludrel;

namespace {

constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
constexpr int64_t kMost = std::numeric_limits<int64_t>::max();

}  // namespace

// The reading answers what comparing with the written text answers: for fingerprints at the edges
// of each field's range, the text itself and every text one edit away from it (a byte changed,
// dropped or added at each place, a leading zero, a plus or a minus sign, a digit more that
// overflows), and texts of other fingerprints.
TEST(FingerprintText, SameAsComparingTheWrittenText) {
    const std::vector<FileFingerprint> prints{
        {0, 0, 0, 0},
        {1, 1749030000123, 2621442, 1749030000123456789},
        {-1, -1749030000123, 1, -5},
        {kLeast, kMost, std::numeric_limits<uint64_t>::max(), kLeast},
        {kMost, kLeast, 10, kMost},
        {9, 10, 99, 100},
    };
    const std::string bytes = "0123456789|-+# a";
    for (const FileFingerprint& p : prints) {
        const std::string text = p.text();
        EXPECT_TRUE(FingerprintText::is(text, p)) << text;
        EXPECT_FALSE(FingerprintText::is(std::string_view(), p));  // a view of nothing, pointing nowhere
        std::vector<std::string> near{"", "0" + text, "+" + text, "-" + text, text + "0", text + "|", "0|0|0|0"};
        for (size_t at = 0; at <= text.size(); ++at) {
            for (char b : bytes) {
                std::string added = text;
                added.insert(at, 1, b);
                near.push_back(added);
                if (at < text.size()) {
                    std::string changed = text;
                    changed[at] = b;
                    near.push_back(changed);
                }
            }
            if (at < text.size()) near.push_back(text.substr(0, at) + text.substr(at + 1));
        }
        // A magnitude one past the largest, and a field with a leading zero, read as its number
        // would.
        near.push_back("18446744073709551616|0|0|0");
        near.push_back("0|0|18446744073709551616|0");
        near.push_back("00|0|0|0");
        for (const FileFingerprint& other : prints) near.push_back(other.text());
        for (const std::string& t : near) {
            EXPECT_EQ(FingerprintText::is(t, p), t == text) << "'" << t << "' against '" << text << "'";
        }
    }

    // Random fingerprints against their own texts and their neighbours'.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        FileFingerprint p{static_cast<int64_t>(random() >> (random() % 64)), static_cast<int64_t>(random()),
                          random() >> (random() % 64), static_cast<int64_t>(random())};
        EXPECT_TRUE(FingerprintText::is(p.text(), p));
        FileFingerprint q = p;
        q.inode ^= uint64_t(1) << (random() % 64);
        EXPECT_FALSE(FingerprintText::is(q.text(), p));
    }
}
