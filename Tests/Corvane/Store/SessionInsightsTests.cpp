// The Insights tab's figures as plain functions of a summary, a transcript and a price table.
#include <gtest/gtest.h>

#include <limits>

#include "Corvane/Store/SessionInsights.h"
#include "Ludrel/TestSupport.h"
#include "Support/AppFakes.h"

namespace session_insights_tests {

using namespace corvane;
using namespace corvane::SessionInsights;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::SessionSummary;
using ludrel::TokenUsage;

// Two roundings meet near zero. 0.125 is 12.5% and goes to the even 12, 0.015 is 1.5% and goes to
// the even 2, and 0.005 is 0.5% and goes to 0. The "<1%" mark starts only below that half, so
// 0.004 reads "<1%" although the larger 0.005 reads "0%".
TEST(SessionInsights, SharesRoundHalfToEvenAndMarkTheTinyOnes) {
    const std::pair<double, const char*> cases[] = {{0, "0%"},      {1.0 / 3, "33%"}, {0.125, "12%"}, {0.015, "2%"},
                                                    {0.005, "0%"}, {0.004, "<1%"},   {1, "100%"}};
    for (const auto& [share, text] : cases) EXPECT_EQ(shareText(share, 1), text) << share;
    EXPECT_EQ(shareText(5, 0), "0%");  // no whole: nothing to share
}

// The second field of the cost picks the label: false gives "recorded", true gives "API-equiv.",
// and no cost at all takes the second label with a dash as value. The third field alone decides
// whether the note about unpriced usage appears.
TEST(SessionInsights, CostTileSaysWhereTheAmountComesFrom) {
    EXPECT_EQ(costTile(std::nullopt).label, "Cost (API-equiv.)");
    EXPECT_EQ(costTile(std::nullopt).value, "—");
    EXPECT_EQ(costTile(ludrel::SessionCost{3.5, false, false}), (Tile{"Cost (recorded)", "dollarsign.circle", "$3.50"}));
    EXPECT_EQ(costTile(ludrel::SessionCost{0, true, false}).value, "$0");
    EXPECT_EQ(costTile(ludrel::SessionCost{3, true, false}).label, "Cost (API-equiv.)");
    EXPECT_FALSE(unpricedNote(ludrel::SessionCost{3, true, false}));
    EXPECT_TRUE(unpricedNote(ludrel::SessionCost{3, true, true}));
}

TEST(SessionInsights, TokenBarKeepsKindsFromHalfAPercentAndNeverOverflows) {
    // 5 of 1000 is exactly 0.005 and stays; 4 of 999 drops out of the bar.
    TokenUsage u{990, 5, 0, 5, 0};
    // A segment is the index of its kind and a width. The two small kinds would get 196 * 5 / 1000
    // = 0.98, so they are raised to the least width of 2. The kind at index 2 has no tokens and
    // gets no segment, which is why the indices jump from 1 to 3.
    EXPECT_EQ(tokenBar(u, 200), (std::vector<Segment>{{0, 196.0 * 990 / 1000}, {1, 2}, {3, 2}}));
    const auto kinds = tokenKinds(u);
    EXPECT_EQ(kinds[0].share, "99%");
    EXPECT_EQ(kinds[1].share, "0%");
    // The total drops to 999 with this change, so output is 4 / 999, just under 0.005: it leaves
    // the bar and its text turns to "<1%". The other small kind is now 5 / 999, just over the
    // limit, and stays, which leaves two segments.
    u.output = 4;
    EXPECT_EQ(tokenBar(u, 200).size(), 2u);
    EXPECT_EQ(tokenKinds(u)[1].share, "<1%");
    EXPECT_TRUE(tokenBar(TokenUsage{}, 200).empty());
    EXPECT_EQ(tokenKinds(TokenUsage{})[0].share, "0%");

    EXPECT_FALSE(reasoningNote(TokenUsage{}));
    EXPECT_EQ(*reasoningNote(TokenUsage{0, 0, 0, 0, 12345}), "Includes 12.3k reasoning tokens (part of output).");

    // Adding any two of these counts would overflow int64, so the total has to stop at the maximum
    // instead of wrapping. A wrapped, negative total would also push the widths below outside 2 to
    // 100.
    const int64_t huge = std::numeric_limits<int64_t>::max() - 10;
    EXPECT_EQ(tokenTotal(TokenUsage{huge, huge, huge, huge, huge}), std::numeric_limits<int64_t>::max());
    for (const Segment& s : tokenBar(TokenUsage{huge, huge, 0, 0, 0}, 100)) EXPECT_TRUE(s.width >= 2 && s.width <= 100);
}

TEST(SessionInsights, ContextSeriesTakesTimedCallsInTranscriptOrder) {
    using Kind = ludrel::TranscriptItem::Kind;
    ludrel::TranscriptBuilder b;
    b.add(Kind::user, "go", {.at = 100.0});
    b.add(Kind::assistant, "a", {.at = 200.0, .tokens = TokenUsage{2000, 500, 100000, 0, 7}});
    b.add(Kind::assistant, "untimed", {.tokens = TokenUsage{1, 1, 1, 1, 0}});
    b.add(Kind::toolCall, "b", {.at = 150.0, .tokens = TokenUsage{10, 0, 0, 0, 0}});
    // A point holds the item's place in the transcript counted from zero, its time and its tokens.
    // The first call gives 2000 + 500 + 100000 + 0 = 102500, without the 7 reasoning tokens. Items
    // lacking a time or tokens are left out but still count for the places, and the earlier time
    // 150 stays after 200 because nothing is sorted.
    const auto series = contextSeries(b.build());
    EXPECT_EQ(series, (std::vector<Point>{{1, 200, 102500}, {3, 150, 10}}));
}

TEST(SessionInsights, TimeMarksFallOnTheWallClocksRoundTimes) {
    const ludrel::testing::ScopedTZ kolkata("Asia/Kolkata");  // half an hour off UTC's round hours
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    const double T = 1'749'859'200;  // 2025-06-14 00:00 UTC, 05:30 in Kolkata
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto labels = [&](double t0, double t1, int most) {
        QStringList out;
        for (const TimeTick& tick : timeTicks(t0, t1, most, uk)) out << tick.label;
        return out.join(' ');
    };
    struct Case {
        double t0, t1;
        int most;
        const char* labels;
    };
    // The step grows until the marks number no more than `most`. From 05:31 to 05:41 one-minute
    // steps would give 11 marks, two-minute steps give 5. From 05:30 to 15:30 hourly steps would
    // give 10, two-hour steps give 5. Reversed, NaN or far too long ranges yield no marks rather
    // than an endless search.
    const Case cases[] = {
        {T + 60, T + 660, 5, "05:32 05:34 05:36 05:38 05:40"},  // two minutes: the first step that fits
        {T, T + 10 * 3600, 5, "06:00 08:00 10:00 12:00 14:00"},  // hours counted from local midnight
        {T, T + 4 * 86400, 5, "15 Jun 16 Jun 17 Jun 18 Jun"},    // days at their local starts
        {T + 60, T + 60, 5, "05:31"},                            // one instant
        {T, T + 1000 * 86400.0, 5, ""},                          // no round step is long enough
        {T, T + 1e300, 5, ""},
        {T + 60, T, 5, ""},
        {nan, T, 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(c.t0, c.t1, c.most), c.labels) << c.t0 << " .. " << c.t1;
    EXPECT_EQ(timeTicks(T, T + 10 * 3600, 5, uk).front().time, T + 1800);
}

TEST(SessionInsights, ModelToolAndDetailRows) {
    SessionSummary s = makeSession(AgentID::claude, "d", 1'750'000'000.0);
    // Rows are merged by model name and sorted by total, so the two 110-token entries become one
    // row of 220 below the 1000 of the other model. The 5 reasoning tokens are not added.
    s.usage = {{1, "claude-sonnet-4-5", TokenUsage{100, 10, 0, 0, 0}, 1, std::nullopt},
               {2, "claude-sonnet-4-5", TokenUsage{100, 10, 0, 0, 5}, 1, std::nullopt},
               {2, "house-model", TokenUsage{1000, 0, 0, 0, 0}, 1, std::nullopt}};
    s.models = {{"claude-sonnet-4-5", 4}};
    ludrel::PricingTable pricing;
    const auto rows = modelRows(s, &pricing);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "house-model");
    // Calls are taken from `models`, not from the usage entries: a model missing there shows 0,
    // and the other shows 4 although it has only two usage entries.
    EXPECT_EQ(rows[0].calls, 0);
    EXPECT_FALSE(rows[0].cost);
    EXPECT_EQ(rows[1].total, 220);
    EXPECT_EQ(rows[1].calls, 4);

    EXPECT_FALSE(webLine(s));
    s.webSearches = 2;
    EXPECT_EQ(*webLine(s), "2 web searches · 0 web fetches");

    s.toolCounts = {{"Read", 5}, {"Bash", 5}, {"Edit", 9}};
    s.toolCallCount = 1234;
    s.toolErrorCount = 1000;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    Tools t = tools(s, us);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].name, "Edit");
    EXPECT_EQ(t.rows[1].name, "Bash");
    // The fraction is measured against the busiest tool (5 of 9), the share against the sum of the
    // listed counts: 9 / 19 is 47% and 5 / 19 is 26%. `toolCallCount` feeds only the header. Bash
    // precedes Read, its equal, by name.
    EXPECT_DOUBLE_EQ(t.rows[1].fraction, 5.0 / 9);
    EXPECT_EQ(t.rows[0].share, "47%");
    EXPECT_EQ(t.rows[2].share, "26%");
    EXPECT_FALSE(t.more);
    EXPECT_EQ(t.header, "1,234 calls · 1000 errors");
    // Twelve more tools make 15. The list stops at 12 rows, and the rest is summed up as 3 tools
    // with one call each.
    for (int i = 0; i < 12; ++i) s.toolCounts[ludrel::Interned("t" + std::to_string(i))] = 1;
    t = tools(s, us);
    EXPECT_EQ(t.rows.size(), 12u);
    EXPECT_EQ(*t.more, "3 more tools, 3 calls");

    s.extras = {{"model", "o3"}, {"effort", "high"}};
    s.cwd.reset();
    std::vector<QString> labels;
    for (const Detail& d : details(s, std::nullopt)) labels.push_back(d.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Session ID", "Started", "Last activity", "Project", "Transcript", "Size", "effort", "model"}));
    // The account row exists only when an account is passed, and it goes in at index 1, moving the
    // later rows down. Without it the project is at index 3, and that row stays with a dash when
    // the session has no folder.
    EXPECT_EQ(details(s, QString("Work · ~/.claude-work"))[1], (Detail{"Account", "Work · ~/.claude-work"}));
    EXPECT_EQ(details(s, std::nullopt)[3].value, "—");
}

TEST(SessionInsights, ByteCountsInDecimalUnits) {
    const std::pair<int64_t, const char*> cases[] = {{0, "0 bytes"},      {1, "1 byte"},       {999, "999 bytes"},
                                                     {1500, "2 KB"},      {1'500'000, "1.5 MB"}, {2'000'000'000, "2 GB"},
                                                     {std::numeric_limits<int64_t>::max(), "9.2 EB"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byteCount(bytes), text) << bytes;
}

TEST(SessionInsights, AbsurdTimesAndAThousandExtrasStayReadable) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    auto valueOf = [](const std::vector<Tile>& tiles, const QString& label) {
        for (const Tile& t : tiles)
            if (t.label == label) return t.value;
        return QString("(none)");
    };
    SessionSummary s = makeSession(AgentID::claude, "odd", 1'750'000'000.0);
    struct Case {
        int64_t activeMs;
        std::optional<double> created, updated;
        const char* active;
        const char* span;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both huge spans stop at 9e15 seconds, which is 104166666666 days and 16 hours; the largest
    // int64 in milliseconds would be about 9.22e15 seconds. Negative and NaN spans become "0s". In
    // the last case 61 seconds shows as "1m" and 90000 seconds as "1d 1h".
    for (const Case& c : {Case{std::numeric_limits<int64_t>::max(), -1e300, 1e300, "104166666666d 16h", "104166666666d 16h"},
                          Case{-5000, 2e9, 1e9, "0s", "0s"},  // a start after the end
                          Case{0, nan, 1e9, "0s", "0s"}, Case{61'000, 1e9, 1e9 + 3600 * 25, "1m", "1d 1h"}}) {
        s.activeMs = c.activeMs;
        s.createdAt = c.created;
        s.updatedAt = c.updated;
        const auto t = tiles(s, std::nullopt, us);
        EXPECT_EQ(valueOf(t, "Active"), c.active) << c.activeMs;
        EXPECT_EQ(valueOf(t, "Span"), c.span) << c.activeMs;
    }

    // Every extra gets its row, after the fixed ones and in key order.
    s.extras.clear();
    // Keys go in from highest to lowest, so the order checked below can't come from insertion.
    // Padding to four digits makes text order equal number order. Every seventh value is a control
    // character and a byte that is not valid UTF-8, and its row must still be there.
    for (int i = 999; i >= 0; --i) {
        std::string key = std::to_string(i);
        s.extras[ludrel::Interned("k" + std::string(4 - key.size(), '0') + key)] = i % 7 ? "v" : "\x07\xff";
    }
    const auto rows = details(s, std::nullopt);
    ASSERT_EQ(rows.size(), 6u + 1000u);
    EXPECT_EQ(rows[6].label, "k0000");
    EXPECT_EQ(rows.back().label, "k0999");
}

}  // namespace session_insights_tests
