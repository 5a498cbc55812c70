#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"

using namespace ludrel;

// Every time, read after the one before it, gives the date reader's result to the bit: the same
// minute in each form the reader takes differently, and minutes that change.
TEST(ISOTimes, SameAsTheDateReaderToTheBit) {
    const std::vector<std::string> texts = {
        "2026-12-16T03:30:34.858Z", "2026-12-16T03:30:34.858Z", "2026-12-16T03:30:59.999999999999999999999Z",
        "2026-12-16T03:30:05Z",     "2026-12-16T03:30:60.5Z",   "2026-12-16T03:30:61.5Z",
        "2026-12-16T03:30:09.001Z", "2026-12-16T03:30:09.999Z", "2026-12-16T03:30:61.001Z",
        "2026-12-16T03:30:09.12Z",  "2026-12-16T03:30:09.1234Z", "2026-12-16T03:30:09.000Z",
        "2026-12-16T03:30:07.1+02:00", "2026-12-16T03:30:07.1-0130", "2026-12-16T03:30:07.Z",
        "2026-12-16T03:30:07.123",  "2026-12-16T03:30:07.123z", "2026-12-16T03:30:0x.123Z",
        "2026-12-16t03:30:07.123Z", "2026-12-16 03:30:07.123Z", "2026-12-16T03:31:00.000Z",
        "2026-12-16T03:31:00.000Z", "2026-12-16T03:30:34.858Z", "2026-02-30T23:59:59.5Z",
        "2026-02-30T23:59:01.5Z",   "2026-13-16T03:30:34.858Z", "2026-13-16T03:30:35.858Z",
        "1969-12-31T23:59:59.25Z",  "1969-12-31T23:59:58.25Z",  "2026-12-16T03:30:3",
        "",                         "2026-12-16T03:30:34.858Z"};
    // Every count of milliseconds in one minute, and each second of it.
    std::vector<std::string> all = texts;
    for (int ms = 0; ms < 1000; ++ms) {
        char t[32];
        std::snprintf(t, sizeof t, "2026-12-16T03:30:%02d.%03dZ", ms % 61, ms);
        all.emplace_back(t);
    }
    ISOTimes reader;
    for (const std::string& t : all) {
        const std::optional<double> want = DateParse::iso(std::string_view(t));
        const std::optional<double> got = reader(std::string_view(t));
        ASSERT_EQ(got.has_value(), want.has_value()) << t;
        if (want) EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(*want)) << t;
    }
}

// Each of the last eight bytes of a time in the minute last read, replaced by bytes next to the
// ones it must be (a digit's neighbours '/' and ':', another digit, a byte with its high bit set
// over a digit's bits, the separators in the wrong places): read as the date reader reads it,
// each right after the minute is set again.
TEST(ISOTimes, EveryFixedByteOfTheMinuteChecked) {
    const std::string base = "2026-12-16T03:30:34.858Z";
    const std::string others = std::string("/:09.Z zT+-") + '\0' + "\x80\xb0\xb9\xba\xff";
    ISOTimes reader;
    size_t taken = 0;
    for (size_t at = 16; at < base.size(); ++at) {
        for (const char c : others) {
            std::string t = base;
            t[at] = c;
            ASSERT_TRUE(reader(std::string_view(base)));
            const std::optional<double> want = DateParse::iso(std::string_view(t));
            const std::optional<double> got = reader(std::string_view(t));
            ASSERT_EQ(got.has_value(), want.has_value()) << t;
            if (want) EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(*want)) << t;
            taken += want.has_value();
        }
    }
    // Some of them are times (another digit, a second of 60, a zone), others are not.
    EXPECT_GT(taken, 10u);
    EXPECT_LT(taken + 10, 8 * others.size());
}

// A line reader takes a record's time found in this thread's minute for a plain string without
// looking for quotes, escapes or control bytes in it: every byte of such a time, replaced by each
// of the 256, is taken in the minute only where no such byte is left, and then with ofRecord's
// result to the bit.
TEST(ISOTimes, OnlyPlainTimesAreInTheMinute) {
    const std::string base = "2026-12-16T03:30:34.858Z";
    size_t taken = 0;
    for (size_t at = 0; at < base.size(); ++at) {
        for (int c = 0; c < 256; ++c) {
            std::string t = base;
            t[at] = static_cast<char>(c);
            ASSERT_TRUE(ISOTimes::ofRecord(base));
            double inMinute = 0;
            if (!ISOTimes::ofRecordInMinute(t, inMinute)) continue;
            ++taken;
            for (const char b : t) EXPECT_TRUE(b != '"' && b != '\\' && static_cast<unsigned char>(b) >= 0x20) << t;
            const std::optional<double> read = ISOTimes::ofRecord(t);
            ASSERT_TRUE(read) << t;
            EXPECT_EQ(std::bit_cast<uint64_t>(inMinute), std::bit_cast<uint64_t>(*read)) << t;
        }
    }
    // The base itself at every place, the other tens of seconds under 60, the other units of
    // seconds and the other digits of the milliseconds.
    EXPECT_EQ(taken, base.size() + 5 + 9 + 3 * 9);
    // Another minute, and a time of another length, are not in it.
    double at = 0;
    ASSERT_TRUE(ISOTimes::ofRecord(base));
    EXPECT_FALSE(ISOTimes::ofRecordInMinute("2026-12-16T03:31:34.858Z", at));
    EXPECT_FALSE(ISOTimes::ofRecordInMinute("2026-12-16T03:30:34.85Z", at));
}
