#include "Ludrel/Util/DigitRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Util/JSON.h"
#include "Support/DigitsByBytes.h"

using namespace ludrel;

namespace {

// `text` followed by a padding of digits, which must never count.
struct DigitPadded {
    explicit DigitPadded(const std::string& text) : bytes(text + std::string(JSONText::kPadding, '7')) {}
    const char* data() const { return bytes.data(); }
    std::string bytes;
};

}  // namespace

// Runs of every length up to 20 digits, led by a zero or not, each followed by every byte that is
// no digit (signs, '.', exponents, quotes, controls, bytes of UTF-8) or by the text's end, read
// from each place of a word: the same count and value as a reading byte by byte, with the byte
// after the digits looked at and without.
TEST(DigitRun, SameAsTheByteReadingForEveryRunAndNextByte) {
    const std::string digits = "98765432101234567890";
    size_t cases = 0, counts = 0;
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= digits.size(); ++length) {
            for (const char lead : {'0', '1', '9'}) {
                std::string run = digits.substr(0, length);
                if (length) run[0] = lead;
                std::vector<std::string> texts = {run};  // cut by the end
                for (int next = 0; next < 256; ++next)
                    if (next < '0' || next > '9') texts.push_back(run + static_cast<char>(next) + "12");
                for (const std::string& t : texts) {
                    const DigitPadded p(std::string(offset, '5') + t);
                    const std::string_view text(p.data() + offset, t.size());
                    SCOPED_TRACE(std::string(text) + " at " + std::to_string(offset));
                    int64_t fast = -1, slow = -1;
                    const size_t n = DigitRun::count(text.data(), text.size(), fast);
                    ASSERT_EQ(n, ludrel::testing::countByBytes(text, slow));
                    ASSERT_EQ(fast, slow);
                    int64_t fastAny = -1, slowAny = -1;
                    ASSERT_EQ(DigitRun::count<false>(text.data(), text.size(), fastAny),
                              ludrel::testing::countByBytes(text, slowAny, false));
                    ASSERT_EQ(fastAny, slowAny);
                    ++cases;
                    counts += n != 0;
                }
            }
        }
    }
    // Both readings took counts and refused others (a table that only refused would prove nothing).
    EXPECT_GT(counts, 1000u);
    EXPECT_GT(cases - counts, 1000u);
}

// What a count is, written out: the byte reading above is held to these as well.
TEST(DigitRun, CountsAsJSONWritesThem) {
    struct Case {
        std::string text;
        size_t size;  // the text's bytes, the rest padding
        size_t length;
        int64_t value = 0;
    };
    const std::vector<Case> cases = {
        {"0", 1, 1, 0},
        {"0,", 2, 1, 0},
        {"7}", 2, 1, 7},
        {"2451,\"cached\"", 13, 4, 2451},
        {"12345678,", 9, 8, 12345678},
        {"123456789}", 10, 9, 123456789},
        {"1234567890123456", 16, 16, 1234567890123456},
        {"999999999999999999", 18, 18, 999999999999999999},
        {"100000000000000000]", 19, 18, 100000000000000000},
        {"9223372036854775807", 19, 0},  // 19 digits: fits int64, refused as every 19-digit run is
        {"99999999999999999999", 20, 0},
        {"00", 2, 0},
        {"01", 2, 0},
        {"0123456789", 10, 0},
        {"-1", 2, 0},
        {"+1", 2, 0},
        {"1.5", 3, 0},
        {"1.", 3, 0},
        {"1e5", 3, 0},
        {"12E5", 4, 0},
        {"", 0, 0},
        {"x", 1, 0},
        {" 1", 2, 0},
        {"1234", 2, 2, 12},             // cut by the text's end: the bytes after it are padding
        {"123456789012", 9, 9, 123456789},
        {"1.5", 1, 1, 1},               // the '.' lies past the end
        {"1234567890123456789", 18, 18, 123456789012345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.size));
        const DigitPadded p(c.text);
        const std::string_view text(p.data(), c.size);
        int64_t fast = -1, slow = -1;
        EXPECT_EQ(DigitRun::count(text.data(), text.size(), fast), c.length);
        EXPECT_EQ(ludrel::testing::countByBytes(text, slow), c.length);
        EXPECT_EQ(fast, c.length ? c.value : -1);
        EXPECT_EQ(slow, fast);
    }
    // Not looking at the byte after the digits takes a fraction's or an exponent's whole part, and
    // nothing else besides.
    for (const auto& [text, length] : std::vector<std::pair<std::string, size_t>>{
             {"1.5", 1}, {"12e5", 2}, {"123456789012.5", 12}, {"01.5", 0}, {"-1", 0}, {"1234567890123456789.5", 0}}) {
        SCOPED_TRACE(text);
        const DigitPadded p(text);
        int64_t n = -1;
        EXPECT_EQ(DigitRun::count<false>(p.data(), text.size(), n), length);
        EXPECT_EQ(n, length ? std::stoll(text.substr(0, length)) : -1);
    }
}
