/*
 * Covers the layers that turn aider's text files into data, from the bottom up: lines with byte
 * offsets, runs split at header lines, and blocks of user, reply and output text within a run.
 * Beside these stand the readers for the input history, the token usage lines and local dates, and
 * the whitespace folding used to compare texts. Tests that read files write them to a temporary
 * folder and check offsets as exact byte counts, since a later read can start at such an offset.
 * Tests whose result depends on the time zone set it with ScopedTZ.
 */
#include "Ludrel/Providers/Aider/AiderFormat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "Ludrel/TestSupport.h"

namespace aider_format_tests {

using namespace ludrel;
using namespace ludrel::AiderFormat;
using ludrel::testing::ScopedTZ;
using ludrel::testing::TempDir;

namespace {

// Holds its own copy of the text, so the collected lines outlive the pass whose callback received
// them as views.
struct Line {
    int64_t offset;
    std::string text;
    bool operator==(const Line&) const = default;
};

// Collects lines from a byte offset. With stopAfter at 2 the callback returns false on the second
// line, which ends the pass; the default of -1 never ends it early. The reader's return value goes
// to size when a pointer is given.
std::vector<Line> linesOf(const std::string& path, int64_t from, int64_t* size = nullptr, int stopAfter = -1) {
    std::vector<Line> out;
    const int64_t s = forEachLine(path, from, [&](int64_t o, std::string_view t) {
        out.push_back({o, std::string(t)});
        return stopAfter < 0 || static_cast<int>(out.size()) < stopAfter;
    });
    if (size) *size = s;
    return out;
}

using K = Block::Kind;

// "user[a|b] reply[c]": a failed comparison shows the blocks.
std::string shown(const std::vector<Block>& blocks) {
    // Joins a block's lines with a bar, so a text that holds a bar itself would look like two
    // lines; the rows of the table below contain none.
    std::string out;
    for (const Block& b : blocks) {
        out += b.kind == K::user ? "user[" : b.kind == K::reply ? "reply[" : "output[";
        for (std::size_t i = 0; i < b.lines.size(); ++i) out += (i ? "|" : "") + std::string(b.lines[i]);
        out += "] ";
    }
    return out;
}

}  // namespace

TEST(AiderFormatTests, LineReaderOffsetsEndingsAndBounds) {
    TempDir dir;
    int64_t size = -1;
    EXPECT_TRUE(linesOf(dir.file("empty"), 0, &size).empty());
    EXPECT_EQ(size, 0);

    // Offsets count raw bytes, line endings included: "a\r\n" fills 0 to 2, "b\r\r\n" 3 to 6, the
    // empty line is at 7 and "last" at 8 to 11. One carriage return before the newline belongs to
    // the ending, so "b" keeps the other. The last line needs no newline to be delivered.
    const std::string p = dir.file("log", "a\r\nb\r\r\n\nlast");
    EXPECT_EQ(linesOf(p, 0, &size), (std::vector<Line>{{0, "a"}, {3, "b\r"}, {7, ""}, {8, "last"}}));
    EXPECT_EQ(size, 12);
    EXPECT_EQ(linesOf(p, 3), (std::vector<Line>{{3, "b\r"}, {7, ""}, {8, "last"}}));
    EXPECT_TRUE(linesOf(p, 12, &size).empty());
    EXPECT_EQ(size, 12);
    // The returned size tells a caller that the file is now shorter than its offset; the pass
    // itself reports no error.
    EXPECT_TRUE(linesOf(p, 500, &size).empty());  // the file was cut below the offset
    EXPECT_EQ(size, 12);
    EXPECT_EQ(linesOf(p, 0, &size, 1).size(), 1u);  // the body stops the pass
    // Still the size of the file, though the pass stopped after one line. It must not be taken for
    // the position reached.
    EXPECT_EQ(size, 12);

    // Bytes that are not UTF-8 become U+FFFD; the line stays.
    const std::string bad = dir.file("bad", std::string("x\xff\xfey\n"));
    // Each bad byte gets a replacement character of its own: two bad bytes become two times three
    // bytes between x and y.
    EXPECT_EQ(linesOf(bad, 0), (std::vector<Line>{{0, "x\xEF\xBF\xBD\xEF\xBF\xBDy"}}));

    EXPECT_THROW(linesOf(dir.path() + "/missing", 0), std::system_error);
    // A negative offset is refused with the same exception type as a missing file, whereas an
    // offset past the end is accepted above.
    EXPECT_THROW(linesOf(p, -1), std::system_error);
    ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    EXPECT_THROW(linesOf(dir.path() + "/fifo", 0), std::system_error);  // never blocks on a FIFO
}

TEST(AiderFormatTests, LineLongerThanAChunkIsDeliveredWhole) {
    TempDir dir;
    // The odd 17 bytes keep the length off a whole number of MiB, and the line starts at 6, so its
    // ends fall on no round position.
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    const std::string p = dir.file("log", "first\n" + longLine + "\nafter");
    const auto lines = linesOf(p, 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].offset, 6);
    EXPECT_EQ(lines[1].text, longLine);
    // The line after the long one shows that the offset count survived it: 6 + 3145745 + 1 =
    // 3145752.
    EXPECT_EQ(lines[2], (Line{static_cast<int64_t>(6 + longLine.size() + 1), "after"}));
}

TEST(AiderFormatTests, RunsSplitAtHeaderLines) {
    // Headers carry local time without a zone, so the zone must be fixed for the start time below
    // to hold.
    ScopedTZ tz("UTC");
    TempDir dir;
    const std::string p = dir.file("log",
                                   "stray before any run\n"
                                   "# aider chat started at 2025-03-14 09:26:53\n"
                                   "\n#### hi\n"
                                   "# aider chat started at\n"                  // no final space: not a header
                                   "\xEF\xBB\xBF# aider chat started at 2025-01-01 00:00:00\n"  // BOM
                                   "# aider chat started at  not a date \n");
    std::vector<AiderFormat::Run> runs;
    // The return value is the file's size, 182 bytes, as with the line reader.
    EXPECT_EQ(forEachRun(p, 0, [&](AiderFormat::Run&& r) { runs.push_back(std::move(r)); }), 182);
    ASSERT_EQ(runs.size(), 2u);
    // The offset is that of the header line itself, after the 21 bytes of the stray line, which
    // belongs to no run.
    EXPECT_EQ(runs[0].offset, 21);
    EXPECT_EQ(runs[0].header, "2025-03-14 09:26:53");
    EXPECT_EQ(runs[0].start, 1741944413.0);
    // Lines that merely resemble a header stay in the run as text, one lacking the final space and
    // one beginning with a byte order mark.
    EXPECT_EQ(runs[0].lines,
              (std::vector<std::string>{"", "#### hi", "# aider chat started at",
                                        "\xEF\xBB\xBF# aider chat started at 2025-01-01 00:00:00"}));
    EXPECT_EQ(runs[1].header, "not a date");
    // A header whose text is no date still opens a run; its trimmed text is kept and the start is
    // left empty.
    EXPECT_FALSE(runs[1].start);
    EXPECT_TRUE(runs[1].lines.empty());  // a header-only run
}

TEST(AiderFormatTests, BlocksTable) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<Block> expected;
    };
    // Two trailing spaces, a Markdown hard break, on user lines decide how a run is read. In a run
    // that has them, "#### Heading" without the spaces is part of the reply; in a run without
    // them, the same line is a user message. Rows come in such pairs, so a change to one layout
    // should be checked against the other.
    const std::vector<Case> cases = {
        {"plain layout: user lines merge, a blank starts another message",
         {"> Aider v0.80.0", "#### one", "#### two", "", "#### three", "", "Answer.", "", "", ""},
         {{K::output, {"Aider v0.80.0"}}, {K::user, {"one", "two"}}, {K::user, {"three"}}, {K::reply, {"Answer."}}}},
        {"hard breaks: merged user lines, heading without break is reply",
         {"#### one  ", "#### two  ", "", "Reply", "#### Heading", "", "para 2"},
         {{K::user, {"one", "two"}}, {K::reply, {"Reply", "#### Heading", "", "para 2"}}}},
        {"plain layout: the heading is a user line",
         {"#### ask", "", "Reply", "#### Heading"},
         {{K::user, {"ask"}}, {K::reply, {"Reply"}}, {K::user, {"Heading"}}}},
        {"hard breaks: multi-line tool message closed by the hard break",
         {"#### go  ", "", "> Applied edit", "to file.py  ", "", "> quoted", "", "tail"},
         {{K::user, {"go"}}, {K::output, {"Applied edit", "to file.py"}}, {K::reply, {"> quoted", "", "tail"}}}},
        {"lines before the first user line are output",
         {"Aider v1", "> Model: x", "", "plain too  "},
         {{K::output, {"Aider v1", "Model: x", "plain too"}}}},
        {"fence ended early by a user line with a hard break",
         {"#### q  ", "", "```python", "#### not user", "> not quote  ", "#### real  "},
         {{K::user, {"q"}}, {K::reply, {"```python", "#### not user"}}, {K::output, {"not quote"}}, {K::user, {"real"}}}},
        {"four backticks close three, two do not",
         {"#### q  ", "", "```", "``", "````", "#### heading"},
         {{K::user, {"q"}}, {K::reply, {"```", "``", "````", "#### heading"}}}},
        {"tildes and tab-indented backticks open no fence",
         {"#### q  ", "", "~~~", "#### a  ", "", "\t```", "> out  "},
         {{K::user, {"q"}}, {K::reply, {"~~~"}}, {K::user, {"a"}}, {K::reply, {"\t```"}}, {K::output, {"out"}}}},
        {"plain layout: a user marker after a blank ends an open fence",
         {"#### q", "", "```", "code", "", "#### next"},
         {{K::user, {"q"}}, {K::reply, {"```", "code"}}, {K::user, {"next"}}}},
        {"bare markers", {"####", ">"}, {{K::user, {""}}, {K::output, {""}}}},
    };
    // Both sides go through shown(), so a mismatch prints readable blocks together with the row's
    // name.
    for (const Case& c : cases) EXPECT_EQ(shown(blocks(c.lines)), shown(c.expected)) << c.name;
    EXPECT_TRUE(blocks({}).empty());
}

TEST(AiderFormatTests, FenceLengthAndClosing) {
    // The length is the count of backticks after leading spaces. Fewer than three, or a tab in
    // front, gives 0, which means no fence.
    EXPECT_EQ(fenceLength("```python"), 3);
    EXPECT_EQ(fenceLength("  ````"), 4);
    EXPECT_EQ(fenceLength("``"), 0);
    EXPECT_EQ(fenceLength("\t```"), 0);
    // A closing fence must be at least as long as the opening one, four for three here, and carry
    // no text such as "python" after it.
    EXPECT_TRUE(closesFence(" ```` ", 3));
    EXPECT_FALSE(closesFence("```", 4));
    EXPECT_FALSE(closesFence("```python", 3));
    // Zero backticks are not fewer than zero, yet an empty line must not count as a closing fence.
    EXPECT_FALSE(closesFence("", 0));
}

TEST(AiderFormatTests, InputHistoryEntries) {
    ScopedTZ tz("UTC");
    TempDir dir;
    // An entry is a timestamp line followed by "+" lines. A "+" line before the first timestamp is
    // dropped, and "# not a time" ends the entry above it, so "+lost" belongs to none. That leaves
    // three entries out of this text.
    const std::string p = dir.file(".aider.input.history",
                                   "+orphan line\n"
                                   "\n# 2025-03-14 09:26:53.123456\n+first\n+\n+third\n\n"
                                   "# 2025-03-14 09:30:00\n"
                                   "# not a time\n+lost\n"
                                   "# 2025-03-14 09:40:00\n+last, no blank after");
    const auto all = inputEntries(p, 0, std::nullopt);
    ASSERT_EQ(all.size(), 3u);
    // 13 bytes of the orphan line and one newline come before the first timestamp line.
    EXPECT_EQ(all[0].offset, 14);
    EXPECT_NEAR(all[0].at, 1741944413.123456, 1e-4);
    // The bare "+" is an empty line inside the prompt, so it appears as two newlines in a row.
    EXPECT_EQ(all[0].text, "first\n\nthird");
    EXPECT_EQ(all[1].text, "");  // directly followed by another timestamp line
    EXPECT_EQ(all[2].text, "last, no blank after");

    // The lower bound is inclusive: 1741944600 is 09:30:00 itself, and that entry is kept along
    // with the 09:40 one.
    const auto since = inputEntries(p, 0, 1741944600.0);  // exactly the second entry's time
    ASSERT_EQ(since.size(), 2u);
    EXPECT_EQ(since[0].at, 1741944600.0);
    EXPECT_EQ(inputEntries(p, all[2].offset, std::nullopt).size(), 1u);
    // A missing input history is a normal case and gives no entries, while the line reader throws
    // for a missing file.
    EXPECT_TRUE(inputEntries(dir.path() + "/missing", 0, std::nullopt).empty());
    // Not UTF-8: read, never a crash.
    const auto odd = inputEntries(dir.file("odd", "# 2025-03-14 09:26:53\n+\xC3\x28\n"), 0, std::nullopt);
    ASSERT_EQ(odd.size(), 1u);
    // 0xC3 announces a two-byte character but "(" can't continue it, so just the first byte is
    // replaced and the parenthesis stays.
    EXPECT_EQ(odd[0].text, "\xEF\xBF\xBD(");
}

TEST(AiderFormatTests, UsageLines) {
    struct Case {
        const char* line;
        std::optional<std::string_view> continuation;
        std::optional<UsageReport> expected;
    };
    // The expected values are sent, cache write, cache hit and received counts, then message and
    // session cost. Commas are dropped and k, m and M scale, so 3.2M is 3200000. The cost may
    // stand on the following line, passed as the continuation. If a count is repeated, the later
    // one wins, as in "1 sent, 2 sent".
    const std::vector<Case> cases = {
        {"Tokens: 12k sent, 1.5k received.", std::nullopt, UsageReport{12000, 0, 0, 1500, {}, {}}},
        {"Tokens: 2,345 sent, 1,024 cache write, 3.2M cache hit, 0.5m received. Cost: $0.01 message, $1,234.50 session.",
         std::nullopt, UsageReport{2345, 1024, 3200000, 500000, 0.01, 1234.5}},
        {"Tokens: 4.2k sent, 310 received.", "Cost: $0.02 message, $0.15 session.",
         UsageReport{4200, 0, 0, 310, 0.02, 0.15}},
        {"Tokens: 4.2k sent, 310 received.", std::nullopt, UsageReport{4200, 0, 0, 310, {}, {}}},
        {"Tokens: 1 sent, 2 sent, $ 0.5 request", std::nullopt, UsageReport{2, 0, 0, 0, 0.5, {}}},
        {"Tokens: 1.5.3 sent 7kreceived", std::nullopt, UsageReport{5, 0, 0, 0, {}, {}}},  // "5.3" reads; "7kreceived" does not
        {"tokens: 12k sent", std::nullopt, std::nullopt},
        {"Tokens: none given", std::nullopt, std::nullopt},
        {"Cost: $0.01 message", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(usageReport(c.line, c.continuation), c.expected) << c.line;
    // 2.5 rounds away from zero; an implausible count reads as 0.
    EXPECT_EQ(usageReport("Tokens: 0.0025k sent, 9999999999999999 received", std::nullopt)->sent, 3);
    EXPECT_EQ(usageReport("Tokens: 0.0025k sent, 9999999999999999 received", std::nullopt)->received, 0);
}

TEST(AiderFormatTests, ANumberPastTheCountBoundIsNoCount) {
    // Such a number neither replaces a count the line already gave nor makes a report alone.
    struct Case {
        const char* line;
        std::optional<UsageReport> expected;
    };
    // 9.3e18 is just above the largest signed 64-bit number, about 9.22e18, and the first row's
    // number is far above it. The first row keeps its earlier 12 sent; the third has no other
    // count, so it gives no report at all.
    const std::vector<Case> cases = {
        {"Tokens: 12 sent, 99,999,999,999,999,999,999 sent, 7 received.", UsageReport{12, 0, 0, 7, {}, {}}},
        {"Tokens: 4k sent, 9,300,000,000,000,000,000 cache hit, 5 received.", UsageReport{4000, 0, 0, 5, {}, {}}},
        {"Tokens: 9,300,000,000,000,000,000 received.", std::nullopt},
        {"Tokens: 9,300,000,000,000,000,000 sent, 3 cache write, 1.5k received.", UsageReport{0, 3, 0, 1500, {}, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(usageReport(c.line, std::nullopt), c.expected) << c.line;
}

TEST(AiderFormatTests, LocalDateInTwoZonesAndOnADSTDay) {
    const double utcReading = 1741944413.0;  // 2025-03-14 09:26:53 as a UTC clock shows it
    {
        ScopedTZ tz("UTC");
        EXPECT_EQ(localDate("2025-03-14 09:26:53"), utcReading);
        EXPECT_NEAR(*localDate("2025-03-14 09:26:53.250000"), utcReading + 0.25, 1e-6);
    }
    {
        ScopedTZ tz("EET-2");  // two hours ahead of UTC, no daylight saving
        // The same reading on a clock two hours ahead is an instant two hours earlier.
        EXPECT_EQ(localDate("2025-03-14 09:26:53"), utcReading - 7200);
        // A zone given by name is read in that zone, whatever the process's is.
        EXPECT_EQ(localDate("2025-03-14 09:26:53", *Calendar::named("Europe/Berlin")), utcReading - 3600);
    }
    // The fixed offset is in seconds east of UTC; a clock five hours behind shows this reading
    // five hours later.
    EXPECT_EQ(localDate("2025-03-14 09:26:53", Calendar::fixed(-5 * 3600)), utcReading + 5 * 3600);
    {
        // Central Europe moved from +1 to +2 at 2025-03-30 01:00 UTC (02:00 local).
        ScopedTZ tz("CET-1CEST,M3.5.0,M10.5.0/3");
        // 01:30 local is 00:30 UTC; the offset at 01:30 UTC is already +2, so one look-up alone
        // would be an hour off.
        EXPECT_EQ(localDate("2025-03-30 01:30:00"), 1743294600.0);  // 00:30 UTC
        EXPECT_EQ(localDate("2025-03-30 03:30:00"), 1743298200.0);  // 01:30 UTC
        // 02:30 doesn't exist on this day. Read at +1 it is 01:30 UTC, the same instant as 03:30
        // above, so two readings can share one result.
        EXPECT_EQ(localDate("2025-03-30 02:30:00"), 1743298200.0);  // inside the gap: read at +1
    }
    EXPECT_FALSE(localDate("2025-03-14 09:26"));
    EXPECT_FALSE(localDate("2025-13-14 09:26:53"));  // an impossible month
    // This text has 26 characters, as many as a date with six decimals, so a check of the length
    // alone would let it through.
    EXPECT_FALSE(localDate("yesterday at noon, roughly"));
}

TEST(AiderFormatTests, Collapsed) {
    // The no-break space counts as whitespace too; each run becomes one space and both ends are
    // trimmed.
    EXPECT_EQ(collapsed("  two\n\n words\t\u00a0here \r\n"), "two words here");
    EXPECT_EQ(collapsed(""), "");
    // A byte that is not UTF-8 is kept as it is, not replaced as the line reader does.
    EXPECT_EQ(collapsed("\xff  x"), "\xff x");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{" two\n\nwords ", "two words", true},
                                          {"two\u2003words", "two words", true},
                                          {"two words", "two words more", false},
                                          {"two words", "twowords", false},
                                          {"", " \n ", true}}) {
        EXPECT_EQ(sameCollapsed(c.a, c.b), c.same) << c.a << " / " << c.b;
        // The two functions must agree on each pair, so a change to what counts as whitespace has
        // to reach both.
        EXPECT_EQ(sameCollapsed(c.a, c.b), collapsed(c.a) == collapsed(c.b)) << c.a << " / " << c.b;
    }
}

}  // namespace aider_format_tests
