/*
 * Checks how doubles and text become numbers that can be used: a range check, rounding to an
 * integer under a chosen rule, and strict reading of text. The first two share a limit of 1e15
 * either way, inclusive, and answer with nothing beyond it.
 */
#include "Ludrel/Util/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ludrel;

TEST(ReadNumberTests, Plausible) {
    EXPECT_EQ(ReadNumber::plausible(1e15), 1e15);
    EXPECT_EQ(ReadNumber::plausible(-1e15), -1e15);
    EXPECT_EQ(ReadNumber::plausible(0.0), 0.0);
    // Doubles still hold every whole number at this size, so this really is one past the limit.
    EXPECT_EQ(ReadNumber::plausible(1e15 + 1), std::nullopt);
    EXPECT_EQ(ReadNumber::plausible(-1e15 - 1), std::nullopt);
    EXPECT_EQ(ReadNumber::plausible(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ReadNumber::plausible(-std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(ReadNumber::plausible(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(ReadNumber::plausible(std::nullopt), std::nullopt);
}

TEST(ReadNumberTests, Reading) {
    using R = ReadNumber::Rounding;
    struct Case {
        double value;
        R rule;
        std::optional<std::int64_t> expected;
    };
    // Ties show the rules apart: to even, 2.5 gives 2 and 3.5 gives 4. 999999999999999.5 is an
    // exact tie that rounds up to the limit itself and is kept, while 2e15 is refused although it
    // would fit an int64.
    const Case cases[] = {
        {2.5, R::toNearestOrAwayFromZero, 3},
        {2.5, R::toNearestOrEven, 2},
        {3.5, R::toNearestOrEven, 4},
        {-2.5, R::toNearestOrEven, -2},
        {-3.5, R::toNearestOrEven, -4},
        {2.4999, R::toNearestOrEven, 2},
        {2.5001, R::toNearestOrEven, 3},
        {-2.5, R::toNearestOrAwayFromZero, -3},
        {-2.5, R::towardZero, -2},
        {-2.5, R::down, -3},
        {-2.5, R::up, -2},
        {2.1, R::up, 3},
        {2.9, R::down, 2},
        {-2.1, R::awayFromZero, -3},
        {2.1, R::awayFromZero, 3},
        {1e15, R::down, 1000000000000000},
        {-1e15, R::up, -1000000000000000},
        {999999999999999.5, R::toNearestOrEven, 1000000000000000},
        {2e15, R::toNearestOrAwayFromZero, std::nullopt},
        {2e15, R::towardZero, std::nullopt},
        {-2e15, R::down, std::nullopt},
        {1e300, R::down, std::nullopt},  // would be undefined if cast unchecked
        {std::numeric_limits<double>::quiet_NaN(), R::up, std::nullopt},
        {std::numeric_limits<double>::infinity(), R::down, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadNumber::reading(c.value, c.rule), c.expected)
            << c.value << " rule " << static_cast<int>(c.rule);
}

TEST(ReadNumberTests, FromText) {
    EXPECT_EQ(ReadNumber::fromText("5"), 5.0);
    EXPECT_EQ(ReadNumber::fromText("+5"), 5.0);
    EXPECT_EQ(ReadNumber::fromText("-1.5e3"), -1500.0);
    EXPECT_EQ(ReadNumber::fromText(".5"), 0.5);
    // The whole text must be the number: spaces are not trimmed and leftovers are not ignored.
    for (const char* bad : {"", " 5", "\t5", "5 ", "1,5", "abc", "5abc", "--5"})
        EXPECT_EQ(ReadNumber::fromText(bad), std::nullopt) << '"' << bad << '"';
    // The explicit length carries the zero byte and the 1 into the view; without it the text would
    // end at "5" and be accepted.
    EXPECT_EQ(ReadNumber::fromText(std::string_view("5\0" "1", 3)), std::nullopt);
    // Infinity is a valid reading here; it is plausible() that turns it away.
    EXPECT_TRUE(std::isinf(*ReadNumber::fromText("inf")));
}
