// The usage engine and the screens' aggregates over hand-made sessions, with the time zone pinned
// per test so that days, hours and weekdays do not depend on the machine.
#include "Ludrel/Usage/UsageAggregates.h"
#include "Ludrel/Usage/UsageEngine.h"

#include <gtest/gtest.h>

#include <limits>

namespace usage_engine_tests {

using namespace ludrel;
using namespace ludrel::UsageEngine;

namespace {

// The result is dereferenced unchecked, so the text must be a date that parses. The offset in it
// matters: the same wall time with +02:00 and with Z is two hours apart.
double at(const char* iso) { return *DateParse::iso(std::string_view(iso)); }

Calendar zone(const char* name) { return Calendar::named(name).value(); }

// $1 per million input tokens and $2 per million output tokens.
const PricingTable& prices() {
    // A million input tokens cost exactly $1, which lets the tests read costs straight off token
    // counts. No other name has a price here, so any other model counts as unpriced once it has
    // tokens.
    static PricingTable table(PricingTable::Rows{{"priced-model", {1.0, 2.0}}});
    return table;
}

// Owns the sessions of one test by value and hands out references and pointers into its vector.
// Both go stale when the vector grows, so a test that keeps a reference while adding further
// sessions must reserve room first.
struct Maker {
    std::vector<SessionSummary> all;

    // Sessions start without usage, activity, folder or prompts; a test sets just what its case
    // needs.
    SessionSummary& session(AgentID agent, const std::string& id) {
        all.emplace_back(agent, id, StorageRef{});
        return all.back();
    }
    // Adds usage at the quarter hour that holds the given time. Adding twice for one slot makes
    // two buckets, and the engine has to sum them.
    static void bucket(SessionSummary& s, double time, int64_t input, const std::string& model = "priced-model",
                       std::optional<double> cost = std::nullopt, int32_t requests = 1) {
        UsageBucket b;
        b.slot = Slot::of(time);
        b.model = model;
        b.tokens.input = input;
        b.requests = requests;
        b.recordedCost = cost;
        s.usage.push_back(b);
    }
    // Active seconds and prompts are kept apart from token usage, so a session can have either one
    // without the other.
    static void slot(SessionSummary& s, double time, int32_t seconds, int32_t prompts) {
        s.activity.push_back(ActivitySlot{Slot::of(time), seconds, prompts});
    }
    // Call this after the last session has been added. The pointers lead into the vector, and
    // later growth would leave them dangling.
    std::vector<const SessionSummary*> list() const {
        std::vector<const SessionSummary*> out;
        for (const auto& s : all) out.push_back(&s);
        return out;
    }
};

}  // namespace

TEST(UsageEngine, PeriodsCountWholeSlotsAndSessionsOnce) {
    Maker m;
    // The references to a, robot and quiet are held while more sessions are added, so the vector
    // must not move its elements.
    m.all.reserve(8);
    SessionSummary& a = m.session(AgentID::claude, "a");
    // This lands in the 09:45 slot and so lies just before the period that starts in the 10:00
    // slot.
    Maker::bucket(a, at("2025-06-01T09:50:00Z"), 100);
    Maker::bucket(a, at("2025-06-01T10:00:00Z"), 1'000'000);
    Maker::bucket(a, at("1969-06-01T10:00:00Z"), 7);  // before 1970: only in the whole history
    SessionSummary& robot = m.session(AgentID::claude, "robot");
    robot.isProgrammatic = true;
    Maker::bucket(robot, at("2025-06-01T11:00:00Z"), 10);
    Maker::slot(robot, at("2025-06-01T11:00:00Z"), 60, 1);
    SessionSummary& quiet = m.session(AgentID::codex, "quiet");  // active time only: not a session
    Maker::slot(quiet, at("2025-06-01T12:00:00Z"), 200, 0);
    SessionSummary& asking = m.session(AgentID::codex, "asking");  // a prompt alone makes it one
    Maker::slot(asking, at("2025-06-01T12:00:00Z"), 0, 2);

    auto list = m.list();
    list.push_back(&a);  // listed twice: its tokens twice, one session
    // The start, 10:07, is taken down to its slot, so the usage stamped 10:00 counts in full.
    // Comparing the raw times would drop it.
    Totals t = totals(list, at("2025-06-01T10:07:00Z"), prices());
    EXPECT_EQ(t.tokens.input, 2'000'000 + 10);
    EXPECT_DOUBLE_EQ(t.cost, 2.0 + 10 / 1e6);
    // Two for the bucket of the session listed twice and one for the robot: programmatic sessions
    // add to the figures although they do not count as sessions.
    EXPECT_EQ(t.requests, 3);
    // 60 seconds from the robot and 200 from the quiet session, which counts here without being a
    // session.
    EXPECT_EQ(t.activeSeconds, 260);
    EXPECT_EQ(t.prompts, 3);
    EXPECT_EQ(t.sessions, 2);  // a and asking
    EXPECT_FALSE(t.unpriced);

    // Without a start there is no lower bound, and the bucket from 1969 joins the sum. A start of
    // 0 would leave it out.
    Totals all = totals(m.list(), std::nullopt, prices());
    EXPECT_EQ(all.tokens.input, 1'000'000 + 100 + 7 + 10);

    // The start falls in the 11:30 slot, after the last usage of either claude session. The agent
    // still gets an entry with empty totals, so its place in the result does not depend on the
    // period.
    auto agents = byAgent(m.list(), at("2025-06-01T11:30:00Z"), prices());
    // The size comes first because looking up a missing agent with operator[] could add it.
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[AgentID::claude], Totals{});
    EXPECT_EQ(agents[AgentID::codex].sessions, 1);
}

TEST(UsageEngine, BucketsArePricedLikeTheSessionScreens) {
    struct Case {
        const char* what;
        std::string model;
        std::optional<double> recorded;
        int64_t input;
        double cost;
        bool unpriced;
    };
    // A recorded 0 falls through to the table and costs 1.0 for a million tokens. The unpriced
    // mark needs both a missing price and some tokens, so the last case stays unmarked.
    const Case cases[] = {
        {"recorded cost", "priced-model", 0.5, 1'000'000, 0.5, false},
        {"recorded 0 is priced", "priced-model", 0.0, 1'000'000, 1.0, false},
        {"no record, priced", "priced-model", std::nullopt, 2'000'000, 2.0, false},
        {"no record, no price", "mystery-model-1", std::nullopt, 1'000, 0, true},
        {"unknown model", "unknown", std::nullopt, 1'000, 0, true},
        {"no price, no tokens", "mystery-model-1", std::nullopt, 0, 0, false},
    };
    for (const Case& c : cases) {
        Maker m;
        SessionSummary& s = m.session(AgentID::claude, "s");
        Maker::bucket(s, at("2025-06-01T10:00:00Z"), c.input, c.model, c.recorded);
        s.cwd = Interned(std::string("/work/p"));
        Totals t = totals(m.list(), std::nullopt, prices());
        EXPECT_DOUBLE_EQ(t.cost, c.cost) << c.what;
        EXPECT_EQ(t.unpriced, c.unpriced) << c.what;
        // The same bucket goes through the totals, the models and the projects, which must agree
        // on whether a price is missing. Otherwise one screen would mark a sum as incomplete and
        // another would not.
        EXPECT_EQ(byModel(m.list(), std::nullopt, prices()).at(0).unpriced, c.unpriced) << c.what;
        EXPECT_EQ(byProject(m.list(), std::nullopt, prices()).at(0).unpriced, c.unpriced) << c.what;
    }
}

TEST(UsageEngine, SumsSaturateAndDamagedCountsDoNotSubtract) {
    Maker m;
    SessionSummary& s = m.session(AgentID::claude, "s");
    // One such count fits in 64 bits and two do not: the plain sum would overflow, which is
    // undefined for signed integers.
    const int64_t huge = std::numeric_limits<int64_t>::max() - 5;
    Maker::bucket(s, at("2025-06-01T10:00:00Z"), huge, "unknown");
    Maker::bucket(s, at("2025-06-01T10:15:00Z"), huge, "unknown");
    // Negative counts are taken as 0, so they cannot eat into the sums: 0 + 10 + 10 gives the 20
    // active seconds expected below.
    Maker::slot(s, at("2025-06-01T10:00:00Z"), -500, -3);
    Maker::slot(s, 1e13, 10, 0);   // far future: clamped to the last slot, still counted
    Maker::slot(s, -1e13, 10, 0);  // far past
    Totals t = totals(m.list(), std::nullopt, prices());
    EXPECT_EQ(t.tokens.input, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(t.activeSeconds, 20);
    EXPECT_EQ(t.prompts, 0);
    // The far past slot lies before the start and is dropped, while the far future one forms the
    // second point. The first point shows that the limit and the treatment of negative counts hold
    // per day as well as in the totals.
    auto points = series(m.list(), at("2025-06-01T00:00:00Z"), Bucket::day, Calendar::utc(), prices());
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].tokens, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(points[0].activeSeconds, 0);
}

TEST(UsageEngine, SeriesOrderAndNoZeroFilling) {
    Maker m;
    m.all.reserve(4);
    Calendar berlin = zone("Europe/Berlin");
    SessionSummary& codex = m.session(AgentID::codex, "c");
    Maker::bucket(codex, at("2025-06-02T09:00:00+02:00"), 5);
    SessionSummary& aider = m.session(AgentID::aider, "a");
    // Late in the Berlin evening and still the 2nd, so it shares its day with the session at
    // 09:00.
    Maker::bucket(aider, at("2025-06-02T23:50:00+02:00"), 7);
    SessionSummary& claude = m.session(AgentID::claude, "l");
    // In UTC this is 22:10 on the 1st. It joins the 2nd only if days are cut by the Berlin
    // calendar.
    Maker::bucket(claude, at("2025-06-02T00:10:00+02:00"), 3);
    claude.usage.back().tokens.reasoning = 1000;  // never part of a series
    Maker::slot(claude, at("2025-06-04T08:00:00+02:00"), 0, 0);  // activity only, no usage

    auto points = series(m.list(), at("2025-06-01T00:00:00+02:00"), Bucket::day, berlin, prices());
    // Three agents on the 2nd and one on the 4th make four points, and the quiet 3rd gets none.
    // Points run by day and then by agent, although codex was added first.
    ASSERT_EQ(points.size(), 4u);
    const double june2 = at("2025-06-02T00:00:00+02:00"), june4 = at("2025-06-04T00:00:00+02:00");
    EXPECT_EQ(points[0], (DayPoint{june2, AgentID::aider, 7, 7 / 1e6, 0, 0}));
    EXPECT_EQ(points[1].agent, AgentID::claude);
    EXPECT_EQ(points[1].tokens, 3);
    EXPECT_EQ(points[2].agent, AgentID::codex);
    // An activity slot that holds nothing but zeros still produces a point, so it is the presence
    // of a slot that counts, not its figures.
    EXPECT_EQ(points[3], (DayPoint{june4, AgentID::claude, 0, 0, 0, 0}));
    EXPECT_EQ(points[0].id(), "aider-" + secondsText(june2));
    // A whole number of seconds keeps its ".0". The ids are built from this text, so a change of
    // format would change them all.
    EXPECT_EQ(secondsText(1765843200), "1765843200.0");
    EXPECT_EQ(secondsText(0.5), "0.5");
}

TEST(UsageEngine, HourlySeriesUseLocalHoursInOddOffsetZones) {
    // These zones are 5:30 and 5:45 ahead of UTC, so an hour found by rounding UTC seconds to 3600
    // would begin at half past or a quarter to the hour locally.
    for (const char* name : {"Asia/Kolkata", "Asia/Kathmandu"}) {
        Calendar cal = zone(name);
        Maker m;
        SessionSummary& s = m.session(AgentID::claude, "s");
        const double from = at("2025-06-01T00:00:00Z");
        // In Kolkata the slots run from 05:30 to 08:15 local time and fill the hours 5 to 8 with
        // 2, 4, 4 and 2. In Kathmandu they start at 05:45 and give 1, 4, 4 and 3.
        for (int i = 0; i < 12; ++i) Maker::bucket(s, from + i * 900.0, 1);  // three hours of slots
        auto points = series(m.list(), from, Bucket::hour, cal, prices());
        int64_t tokens = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            // Each point has to begin on a full local hour, even the first, whose hour began
            // before the period did.
            EXPECT_EQ(cal.civil(points[i].day).minute, 0) << name;
            if (i) EXPECT_EQ(points[i].day - points[i - 1].day, 3600) << name;
            tokens += points[i].tokens;
        }
        EXPECT_EQ(points.size(), 4u) << name;  // three hours straddling four local hours
        EXPECT_EQ(tokens, 12) << name;
        // The first local hour holds only the slots from the period's start on.
        EXPECT_EQ(points[0].tokens, std::string(name) == "Asia/Kolkata" ? 2 : 1) << name;
    }
}

TEST(UsageEngine, ModelsMergeByDisplayNameAndRankProjects) {
    Maker m;
    m.all.reserve(6);
    SessionSummary& a = m.session(AgentID::claude, "a");
    // A worktree below the project's own folder counts as the project, so this session and the one
    // in /p/x end up in one entry.
    a.cwd = Interned(std::string("/p/x/.claude/worktrees/feat"));
    // Two spellings of one model, on two days and with 2 and 3 requests. They have to meet under
    // one display name as 150 tokens and 5 requests.
    Maker::bucket(a, at("2025-06-01T10:00:00Z"), 100, "claude-opus-4-5-20251101", std::nullopt, 2);
    Maker::bucket(a, at("2025-06-02T10:00:00Z"), 50, "anthropic.claude-opus-4-5", std::nullopt, 3);
    SessionSummary& b = m.session(AgentID::codex, "b");
    b.cwd = Interned(std::string("/p/x"));
    b.isProgrammatic = true;
    Maker::bucket(b, at("2025-06-01T10:00:00Z"), 1'000'000, "priced-model");
    SessionSummary& c = m.session(AgentID::codex, "c");  // no folder
    Maker::bucket(c, at("2025-06-01T10:00:00Z"), 10, "gpt-5-codex");
    SessionSummary& idle = m.session(AgentID::codex, "idle");  // activity only: no project entry
    idle.cwd = Interned(std::string("/p/idle"));
    Maker::slot(idle, at("2025-06-01T10:00:00Z"), 100, 1);

    auto models = byModel(m.list(), std::nullopt, prices());
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0].name, "Priced Model");
    // For models the count is requests, not sessions. The entry is marked unpriced and has a cost
    // of 0, because the test table knows nothing of this name.
    EXPECT_EQ(models[1], (Ranked{"Opus 4.5", 150, 0, 5, true}));
    EXPECT_EQ(models[2].name, "GPT-5 Codex");

    auto projects = byProject(m.list(), std::nullopt, prices());
    // The session with activity alone leaves no project behind, and the session without a folder
    // gets an entry of its own, named by a dash.
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].name, "x");
    // The programmatic session's million and the other session's 150.
    EXPECT_EQ(projects[0].tokens, 1'000'150);
    EXPECT_EQ(projects[0].count, 1);  // the programmatic session adds figures, not a count
    EXPECT_EQ(projects[1].name, "\u2014");

    const double since = at("2025-06-01T00:00:00Z");
    // With no names to keep apart, each model falls under "Other" and is added up per day: 100 +
    // 1'000'000 + 10 on the first and 50 on the second.
    auto others = modelDaily(m.list(), since, {}, Bucket::day, Calendar::utc(), prices());
    ASSERT_EQ(others.size(), 2u);
    for (const auto& e : others) EXPECT_EQ(e.model, "Other");
    EXPECT_EQ(others[0].tokens, 1'000'110);
    EXPECT_EQ(others[0].id, "Other|" + secondsText(since));
    // Naming one model splits the first day into "Opus 4.5" and "Other". The second day has Opus
    // alone and gets no empty "Other", which makes three entries.
    auto named = modelDaily(m.list(), since, {"Opus 4.5"}, Bucket::day, Calendar::utc(), prices());
    EXPECT_EQ(named.size(), 3u);
}

TEST(UsageEngine, HeatGridPlacesTodayAndOneCellPerDayAcrossClockChanges) {
    struct Case {
        const char* zone;
        const char* now;
        int64_t todayIndex;
    };
    // The grid begins on the Sunday 52 weeks before the current week's, so today's index is 364
    // plus the days since Sunday: 364 on a Sunday, 364 + 3 = 367 on a Wednesday and 370 on a
    // Saturday.
    const Case cases[] = {
        {"America/New_York", "2025-11-02T12:00:00-05:00", 364},  // Sunday of the autumn change
        {"America/New_York", "2025-03-08T12:00:00-05:00", 370},  // Saturday before the spring change
        {"Europe/Berlin", "2025-10-29T12:00:00+01:00", 367},     // Wednesday after the autumn change
    };
    for (const Case& c : cases) {
        Calendar cal = zone(c.zone);
        const double now = at(c.now);
        Maker m;
        SessionSummary& s = m.session(AgentID::claude, "s");
        // One active minute at local noon of each of the last 400 days, and prompts alone at 08:00.
        for (int d = 0; d < 400; ++d) {
            // Twelve hours after midnight is 11:00 or 13:00 on a day when the clocks change, still
            // well inside that day. Stepping back by 24 hours from now would drift by an hour
            // across the change.
            double noon = cal.startOfDay(now, -d) + 12 * 3600.0;
            Maker::slot(s, noon, 60, 0);
            // Prompts without active time must not colour a cell, so the expected value stays 60.
            // If prompts counted, it would rise.
            Maker::slot(s, noon - 4 * 3600.0, 0, 3);
        }
        HeatGrid g = heatGrid(m.list(), now, cal);
        EXPECT_EQ(g.todayIndex, c.todayIndex) << c.zone << c.now;
        // Weekday 1 is Sunday here, while the punch card below numbers its rows from 0.
        EXPECT_EQ(cal.civil(g.start).weekday, 1) << c.zone << c.now;
        // The start must be a local midnight counted in calendar days. Subtracting 86400 seconds
        // per day would miss it by an hour after a clock change.
        EXPECT_EQ(g.start, cal.startOfDay(now, -c.todayIndex));
        // Each past day must hold exactly one minute: a day counted twice would show 120 and a
        // skipped one 0. Cells after today stay 0, and days older than the grid must not spill
        // into its first cells.
        for (int64_t i = 0; i < HeatGrid::cells; ++i)
            EXPECT_EQ(g.values[static_cast<size_t>(i)], i <= g.todayIndex ? 60 : 0) << c.zone << " cell " << i;
        EXPECT_EQ(g.activeDays, g.todayIndex + 1);
        EXPECT_EQ(g.maxValue, 60);
        // For the Sunday case this is 365 minutes, about 6.08 hours.
        EXPECT_DOUBLE_EQ(g.hours, double(g.todayIndex + 1) * 60 / 3600);
    }
    HeatGrid empty = heatGrid({}, at("2025-06-01T12:00:00Z"), Calendar::utc());
    // The largest value of an empty grid is 1 and not 0, so a cell can be divided by it without a
    // special case.
    EXPECT_EQ(empty.maxValue, 1);
    EXPECT_EQ(empty.activeDays, 0);
}

TEST(UsageEngine, PunchCardIncrements) {
    struct Case {
        int32_t prompts, seconds;
        int64_t added;
    };
    // A slot adds its prompts, plus one if it was active for more than 300 seconds. So {1, 301}
    // adds 2, while {0, 300} sits on the limit and adds nothing.
    const Case cases[] = {{0, 600, 1}, {2, 200, 2}, {1, 301, 2}, {0, 300, 0}, {3, 0, 3}};
    Calendar ny = zone("America/New_York");
    for (const Case& c : cases) {
        Maker m;
        m.all.reserve(2);
        SessionSummary& s = m.session(AgentID::claude, "s");
        Maker::slot(s, at("2025-06-03T09:20:00-04:00"), c.seconds, c.prompts);  // Tuesday 09:xx
        SessionSummary& robot = m.session(AgentID::claude, "r");
        // This session has plenty of both in the same slot; if it were counted, the cell would
        // show 6 more.
        robot.isProgrammatic = true;
        Maker::slot(robot, at("2025-06-03T09:20:00-04:00"), 900, 5);
        Punch p = punchcard(m.list(), std::nullopt, ny);
        // Rows count from Sunday as 0, so Tuesday is row 2, and the column is the local hour.
        EXPECT_EQ(p[2][9], c.added) << c.prompts << "/" << c.seconds;
        // The sum over the whole card shows that nothing landed in another cell, for example under
        // the UTC hour 13.
        int64_t sum = 0;
        for (const auto& row : p)
            for (int64_t v : row) sum += v;
        EXPECT_EQ(sum, c.added);
    }
}

TEST(UsageEngine, CurrentBlockExamples) {
    Calendar berlin = zone("Europe/Berlin");
    // Times are given as Berlin wall time. The string is a temporary that lives until the call
    // returns, so passing its c_str() on is fine.
    auto day = [](const char* hhmm) { return at((std::string("2025-06-02T") + hhmm + ":00+02:00").c_str()); };
    struct Case {
        const char* what;
        std::vector<const char*> usage;
        const char* now;
        std::optional<std::pair<const char*, int64_t>> block;  // start, tokens
    };
    // A block starts at the full hour of its first usage and lasts five hours. 09:15 opens 09:00
    // to 14:00 and takes in 10:30, while 14:45 opens a new one at 14:00 with a single token. The
    // end is exclusive: usage at 14:00 sharp starts the next block.
    const Case cases[] = {
        {"second block running", {"09:15", "10:30", "14:45"}, "14:50", {{"14:00", 1}}},
        {"ended", {"08:00"}, "13:30", std::nullopt},
        {"slot at the end starts anew", {"09:15", "14:00"}, "14:10", {{"14:00", 1}}},
        {"same block", {"09:15", "13:45"}, "13:50", {{"09:00", 2}}},
        // Counted, 03:40 would start a block at 03:00 and so one at 11:00 that runs now; left out, the
        // 07:50 block (07:00-12:00) takes 11:10 and has ended.
        {"older than ten hours ignored", {"03:40", "07:50", "11:10"}, "13:50", std::nullopt},
        {"only future usage", {"16:00"}, "14:00", {{"16:00", 1}}},
    };
    for (const Case& c : cases) {
        Maker m;
        SessionSummary& s = m.session(AgentID::claude, "s");
        for (const char* u : c.usage) Maker::bucket(s, day(u), 1);
        auto b = currentBlock(m.list(), day(c.now), berlin, prices());
        // Has to stop the test on a mismatch, since the lines below dereference both values.
        ASSERT_EQ(b.has_value(), c.block.has_value()) << c.what;
        if (!b) continue;
        EXPECT_EQ(b->start, day(c.block->first)) << c.what;
        // 18000 seconds are the five hours.
        EXPECT_EQ(b->end, b->start + 18000) << c.what;
        EXPECT_EQ(b->tokens, c.block->second) << c.what;
        // Holds for the block made of future usage too, where now is still two hours before the
        // start.
        EXPECT_TRUE(b->isActive);
    }
}

TEST(UsageAggregates, RangeWindowsAndMonth) {
    Calendar ny = zone("America/New_York");
    const double now = at("2025-12-10T14:37:00-05:00");  // Wednesday the 10th
    using UsageAggregates::UsageRange;
    struct Case {
        UsageRange range;
        const char* start;
        Bucket bucket;
    };
    // A range of n days includes today and so reaches back n - 1 midnights: 7 days from the 10th
    // start on the 4th. The 24 hours include the running one, so 14:37 goes down to 14:00 and then
    // back 23 hours to 15:00 the day before.
    const Case cases[] = {
        {UsageRange::last24h(), "2025-12-09T15:00:00-05:00", Bucket::hour},
        {UsageRange::days(1), "2025-12-10T00:00:00-05:00", Bucket::day},
        {UsageRange::days(7), "2025-12-04T00:00:00-05:00", Bucket::day},
        {UsageRange::days(30), "2025-11-11T00:00:00-05:00", Bucket::day},
        // Across the autumn change, 90 days back is still a local midnight.
        {UsageRange::days(90), "2025-09-12T00:00:00-04:00", Bucket::day},
    };
    for (const Case& c : cases) {
        auto w = UsageAggregates::window(c.range, now, ny);
        EXPECT_EQ(w.start, at(c.start)) << c.range.key();
        EXPECT_EQ(w.bucket, c.bucket) << c.range.key();
    }
    // Shortly after midnight the same rule crosses into the previous day: 00:00 less 23 hours is
    // 01:00.
    EXPECT_EQ(UsageAggregates::window(UsageRange::last24h(), at("2025-12-10T00:10:00-05:00"), ny).start,
              at("2025-12-09T01:00:00-05:00"));

    // On the first of a month the month holds today only while seven days reach back further.
    Maker m;
    SessionSummary& s = m.session(AgentID::claude, "s");
    Maker::bucket(s, at("2025-11-28T12:00:00-05:00"), 10);
    Maker::bucket(s, at("2025-12-01T09:00:00-05:00"), 5);
    std::vector<const SessionSummary*> list = m.list();
    // Seven days from 1 December start on 25 November and take in both buckets, 10 + 5. The month
    // begins on the 1st and sees just the 5, so it is not bounded by the range, nor the range by
    // it.
    auto d = UsageAggregates::usage({list}, UsageRange::days(7), at("2025-12-01T10:00:00-05:00"), ny, prices());
    EXPECT_EQ(d.totals.tokens.input, 15);
    EXPECT_EQ(d.month.tokens.input, 5);
    EXPECT_EQ(d.daily.size(), 2u);
}

TEST(UsageAggregates, CutsModelsProjectsAndPicksRecentSessions) {
    Maker m;
    m.all.reserve(40);
    const double t0 = at("2025-06-01T10:00:00Z");
    // Twelve projects share ten models, which is more than the project list and the daily chart
    // keep. The token counts differ, so the ranking of the projects has no ties.
    for (int i = 0; i < 12; ++i) {
        SessionSummary& s = m.session(AgentID::claude, "p" + std::to_string(i));
        s.cwd = Interned("/work/project" + std::to_string(i));
        Maker::bucket(s, t0, 100 + i, "model-" + std::to_string(i % 10));
    }
    std::vector<const SessionSummary*> claude = m.list();
    auto d = UsageAggregates::usage({claude}, UsageAggregates::UsageRange::days(7), t0, Calendar::utc(), prices());
    EXPECT_EQ(d.models.size(), 10u);
    EXPECT_EQ(d.projects.size(), 8u);
    std::set<std::string> labels;
    for (const auto& e : d.modelDaily) labels.insert(e.model);
    // Six models keep their own name and the other four are gathered under "Other".
    EXPECT_EQ(labels.size(), 7u);
    EXPECT_TRUE(labels.count("Other"));

    // Recent: newest first, at most 8 per agent before sorting, programmatic and empty ones left out.
    Maker r;
    r.all.reserve(40);
    // Twenty sessions, each a second older than the one before, so c0 is the newest and the limit
    // per agent cuts off everything after c7.
    for (int i = 0; i < 20; ++i) {
        SessionSummary& s = r.session(AgentID::claude, "c" + std::to_string(i));
        s.promptCount = 1;
        s.updatedAt = 1000.0 - i;
    }
    SessionSummary& custom = r.session(AgentID::codex, "custom");
    // A title set by the user is enough to keep a session without prompts or messages. A generated
    // title is not, although that session below is the newest of its list.
    custom.titleSource = TitleSource::custom;
    custom.updatedAt = 995.5;
    SessionSummary& generated = r.session(AgentID::codex, "generated");
    generated.titleSource = TitleSource::generated;
    generated.updatedAt = 2000;
    SessionSummary& robot = r.session(AgentID::codex, "robot");
    robot.isProgrammatic = true;
    robot.promptCount = 4;
    robot.updatedAt = 2000;
    SessionSummary& tie = r.session(AgentID::codex, "tie");
    // Messages alone also make a session count. Its time equals that of c0, which puts the order
    // of ties to the test.
    tie.messageCount = 2;
    tie.updatedAt = 1000;
    SessionSummary& undated = r.session(AgentID::codex, "undated");
    undated.promptCount = 1;
    std::vector<const SessionSummary*> claudeList, codexList;
    // Splits the sessions by agent once the vector has stopped growing, since the pointers lead
    // into it.
    for (const auto& s : r.all) (s.agent() == AgentID::claude ? claudeList : codexList).push_back(&s);
    auto o = UsageAggregates::overview({claudeList, codexList}, 1000, Calendar::utc(), prices());
    std::vector<std::string> ids;
    for (const auto* s : o.recent) ids.push_back(s->nativeID());
    // The tie at 1000 keeps c0 ahead, and custom at 995.5 falls between c4 at 996 and c5 at 995.
    // The merged list is cut to eight again, so c6, c7 and the undated session do not appear.
    EXPECT_EQ(ids, (std::vector<std::string>{"c0", "tie", "c1", "c2", "c3", "c4", "custom", "c5"}));

    // With no agents at all, the screens' data must come back empty and not fail.
    auto none = UsageAggregates::overview({}, 1000, Calendar::utc(), prices());
    EXPECT_TRUE(none.recent.empty());
    EXPECT_TRUE(none.daily30.empty());
    EXPECT_TRUE(none.byAgent7.empty());
    auto panel = UsageAggregates::panel({}, 1000, Calendar::utc(), prices());
    EXPECT_FALSE(panel.block);
    EXPECT_EQ(panel.today, Totals{});
}

TEST(UsageEngine, ManyModelNamesStayDistinct) {
    Maker m;
    SessionSummary& s = m.session(AgentID::claude, "s");
    // The names share a long beginning and differ in their last digits, so a comparison by prefix
    // or a clash of hashes taken for equality would merge some of them.
    for (int i = 0; i < 10000; ++i) Maker::bucket(s, 1000.0 * i, 1, "vendor-model-x" + std::to_string(i));
    EXPECT_EQ(byModel(m.list(), std::nullopt, prices()).size(), 10000u);
}

// The per-call memos answer as the calendar and the table do, whatever order the slots and models
// come in: slots revisited out of order across clock changes and a far date, and more models than
// the pricer keeps in its short list, taken in turn.
TEST(UsageEngine, MemosAnswerAsTheCalendarAndTheTableDo) {
    // Lord Howe Island moves its clocks by half an hour, so a memo that assumes whole-hour shifts
    // goes wrong there.
    for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        const Calendar cal = zone(name);
        SlotCalendar memo(cal);
        std::vector<int32_t> slots;
        const int32_t first = Slot::of(at("2025-03-25T00:00:00Z"));
        // A day has 96 slots, so this covers 20 days. The step of 7 is odd and so visits all four
        // quarters of the hour.
        for (int32_t i = 0; i < 96 * 20; i += 7) slots.push_back(first + i);      // over the spring change
        const int32_t autumn = Slot::of(at("2025-10-20T00:00:00Z"));
        for (int32_t i = 96 * 20; i >= 0; i -= 5) slots.push_back(autumn + i);   // over the autumn one, backwards
        // The last possible slot, followed by one near the beginning: a remembered range must not
        // be stretched over the gap or reused after the jump.
        slots.push_back(std::numeric_limits<int32_t>::max());
        slots.push_back(first + 3);
        for (int32_t slot : slots) {
            const double start = Slot::start(slot);
            // Exact equality is right here, since the memo should return the very value the
            // calendar computes.
            ASSERT_EQ(memo.day(slot), cal.startOfDay(start)) << name << " slot " << slot;
            ASSERT_EQ(memo.hour(slot), cal.startOfHour(start)) << name << " slot " << slot;
        }
    }

    PricingTable::Rows rows;
    // Even numbers have a price, from $1 for model-0 to $39 for model-38, and odd ones have none.
    // The pricer has to remember a missing price as faithfully as a real one.
    for (int i = 0; i < 40; i += 2) rows.push_back({"model-" + std::to_string(i), {double(i + 1), 1.0}});
    const PricingTable table(rows);
    BucketPricer pricer(table);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) {
            UsageBucket b;
            // 7 and 40 have no common factor, so each round visits all 40 models once, in an order
            // that never repeats a model straight away.
            b.model = "model-" + std::to_string((i * 7) % 40);
            b.tokens.input = 1'000'000;
            EXPECT_EQ(pricer(b), bucketCost(b, table)) << b.model;
        }

    // Names of one length that differ only inside, and more of them than the passes keep in their
    // short lists, taken in turn: each bucket still adds to its own model.
    std::vector<std::string> names;
    // Even indices give names of equal length, from "vendor-long-10-..." to "vendor-long-48-...",
    // that differ in two digits in the middle. Comparing length and both ends alone would confuse
    // them.
    for (int i = 0; i < 40; ++i)
        names.push_back(i % 2 ? "model-" + std::to_string(i) : "vendor-long-" + std::to_string(10 + i) + "-model-20250929");
    Maker m;
    SessionSummary& s = m.session(AgentID::claude, "s");
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i) {
            const int k = (i * 7) % 40;
            // The tokens are k + 1, so each model has a sum of its own and a bucket added to the
            // wrong one shows up in the figures.
            Maker::bucket(s, 900.0 * (round * 40 + i), k + 1, names[static_cast<size_t>(k)]);
            // The same pricer is used as above, so answers remembered from the earlier names are
            // still in it.
            EXPECT_EQ(pricer(s.usage.back()), bucketCost(s.usage.back(), table)) << names[static_cast<size_t>(k)];
        }
    const auto ranked = byModel(m.list(), std::nullopt, table);
    ASSERT_EQ(ranked.size(), 40u);
    std::set<std::string> top;
    for (size_t i = 0; i < ranked.size(); ++i) {
        // Model k gets k + 1 tokens in each of three rounds. The largest, k = 39, comes first with
        // 3 x 40 = 120, and the last has 3.
        EXPECT_EQ(ranked[i].tokens, 3 * int64_t(40 - i)) << ranked[i].name;
        EXPECT_EQ(ranked[i].count, 3) << ranked[i].name;
        top.insert(ranked[i].name);
    }
    // The 120 slots span 30 hours and so two UTC days, which means a model's days must be added up
    // before they are compared with its total.
    std::map<std::string, int64_t> daily;
    for (const ModelDay& d : modelDaily(m.list(), 0, top, Bucket::day, Calendar::utc(), table)) daily[d.model] += d.tokens;
    // A name missing from the daily figures reads as 0 here and fails. As each name is in the set
    // passed in, nothing may have gone to "Other".
    for (const Ranked& r : ranked) EXPECT_EQ(daily[r.name], r.tokens) << r.name;
}

}  // namespace usage_engine_tests
