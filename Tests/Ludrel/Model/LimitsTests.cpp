/*
 * Checks limit windows and snapshots as plain values: what the constructor does to odd numbers,
 * how identities are built, how an expired window is rolled forward, and how values compare, hash
 * and survive encoding. The full constructor replaces implausible numbers, but decoding and direct
 * assignment to a field do not. The calculating methods therefore have to cope with NaN,
 * infinities and huge values themselves, and several tests set fields by hand to get past the
 * constructor.
 */
#include "Ludrel/Model/Limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace limits_tests {

using namespace ludrel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 2024-03-01 00:00:00 UTC
constexpr double kDay = 1709251200;
constexpr double kHour = 3600;

// The fixed note "old note" makes it visible whether effective replaced the note or left the
// window alone.
LimitWindow window(double usedPercent, std::optional<double> resetsAt = std::nullopt,
                   std::optional<int64_t> windowMinutes = std::nullopt, std::optional<double> used = std::nullopt,
                   std::optional<double> limit = std::nullopt) {
    return LimitWindow(AgentID::claude, "five_hour", "Session", usedPercent, used, limit, std::nullopt, resetsAt,
                       windowMinutes, LimitWindow::Source::local, kDay, std::nullopt, std::string("old note"));
}

}  // namespace

// Numbers up to 1e15 in size are kept, the bound included. Beyond it, or when not finite, a
// percentage becomes 0, while used and limit become absent, because those two are optional.
TEST(LimitsTests, InitialiserMakesNumbersPlausible) {
    struct Case {
        double in;
        double percent;
    } cases[] = {{kNaN, 0}, {kInf, 0}, {-kInf, 0}, {2e15, 0}, {1e15, 1e15}, {-1e15, -1e15}, {42.5, 42.5}, {-3, -3}};
    for (const auto& c : cases) EXPECT_EQ(window(c.in).usedPercent, c.percent) << c.in;

    // A double still holds 1e15 + 1 exactly, so this is the first whole number past the bound and
    // not the bound itself.
    EXPECT_FALSE(window(1, {}, {}, 1e15 + 1).used);
    EXPECT_FALSE(window(1, {}, {}, kNaN).used);
    EXPECT_FALSE(window(1, {}, {}, {}, -kInf).limit);
    EXPECT_FALSE(window(1).used);
    EXPECT_EQ(window(1, {}, {}, 1e15, -1e15).used, 1e15);
    EXPECT_EQ(window(1, {}, {}, 1e15, -1e15).limit, -1e15);
    EXPECT_FALSE(window(1).account);
}

TEST(LimitsTests, IdentityAndRemaining) {
    EXPECT_EQ(AccountTag::id(AgentID::claude, std::nullopt), "claude");
    // The account is joined on as given; its spaces are not trimmed.
    EXPECT_EQ(AccountTag::id(AgentID::continueDev, std::string(" ab12cd34 ")), "continue~ ab12cd34 ");

    auto w = window(120);
    EXPECT_EQ(w.id(), "claude:five_hour");
    // The identity is worked out from the fields on each call, so setting the account later
    // changes it.
    w.account = "1a2b3c4d";
    EXPECT_EQ(w.id(), "claude~1a2b3c4d:five_hour");
    EXPECT_EQ(w.accountID(), "claude~1a2b3c4d");
    // A window made for decoding names no agent, so no login; its identity keeps only its kind.
    LimitWindow none;
    none.kind = "five_hour";
    EXPECT_FALSE(none.agent);
    EXPECT_FALSE(none.accountID());
    EXPECT_EQ(none.id(), ":five_hour");

    // Remaining is 100 minus used with a floor of 0 but no ceiling: 120 used gives 0, and -10 used
    // gives 110.
    EXPECT_EQ(window(120).remainingPercent(), 0);
    EXPECT_EQ(window(0).remainingPercent(), 100);
    EXPECT_EQ(window(-10).remainingPercent(), 110);
    // Assigning the field skips the constructor's check, so remainingPercent meets a real NaN and
    // must turn it into 0.
    LimitWindow decoded;
    decoded.usedPercent = kNaN;
    EXPECT_EQ(decoded.remainingPercent(), 0);
}

TEST(LimitsTests, ExpiryAndEffective) {
    const double now = kDay + 20 * kHour;
    // A reset time equal to now already counts as passed.
    EXPECT_TRUE(window(50, now).isExpired(now));
    EXPECT_FALSE(window(50, now + 1).isExpired(now));
    EXPECT_FALSE(window(50).isExpired(now));

    // 10:00 with five-hour windows read at 20:00: 15:00 and 20:00 are not after now, so 01:00 next day.
    auto e = window(80, kDay + 10 * kHour, 300, 30, 50).effective(now);
    EXPECT_EQ(e.resetsAt, kDay + 25 * kHour);
    EXPECT_EQ(e.usedPercent, 0);
    EXPECT_EQ(e.used, 0);
    EXPECT_EQ(e.limit, 50);
    EXPECT_EQ(e.note, "Reset since last reading");
    EXPECT_EQ(e.windowMinutes, 300);
    EXPECT_EQ(e.kind, "five_hour");
    // The reset is worked out, not read, so observedAt keeps the time of the last real reading.
    EXPECT_EQ(e.observedAt, kDay);

    // A reset one second ahead leaves the window as it was, note included.
    auto ahead = window(80, now + 1, 300, 30, 50);
    EXPECT_EQ(ahead.effective(now), ahead);

    // Without a usable length the reset time goes; the rest of the reset applies.
    for (std::optional<int64_t> minutes : {std::optional<int64_t>(), std::optional<int64_t>(0), std::optional<int64_t>(-5)}) {
        auto r = window(80, kDay, minutes, 30).effective(now);
        EXPECT_FALSE(r.resetsAt);
        EXPECT_FALSE(r.used);  // no limit: used becomes absent
        EXPECT_EQ(r.usedPercent, 0);
        EXPECT_EQ(r.note, "Reset since last reading");
    }
    // The limit alone decides what becomes of used: with a limit it is 0 even if it was absent
    // before, and without one it is absent even if it was 30.
    EXPECT_EQ(window(80, kDay, 60, std::nullopt, 50).effective(now).used, 0);
}

TEST(LimitsTests, EffectiveCountsPassedWindowsInOneStep) {
    // A decoded one-minute window whose reset lies in 1990: millions of windows have passed since.
    LimitWindow w;
    w.kind = "minute";
    w.usedPercent = 99;
    w.resetsAt = 631152000;  // 1990-01-01
    w.windowMinutes = 1;
    const double now = 1893456000.5;  // 2030-01-01 plus half a second
    auto e = w.effective(now);
    ASSERT_TRUE(e.resetsAt);
    // These three checks leave one possible answer: after now, no more than one window after it,
    // and a whole number of windows from the old reset. Here that is 1893456060.
    EXPECT_GT(*e.resetsAt, now);
    EXPECT_LE(*e.resetsAt - 60, now);
    EXPECT_EQ(std::fmod(*e.resetsAt - 631152000, 60), 0);

    // Walking window by window from here would take billions of steps.
    w.resetsAt = -1e12;
    e = w.effective(now);
    ASSERT_TRUE(e.resetsAt);
    // The distance from -1e12 to 1893456000 leaves 40 when divided by 60, so the next reset is
    // 1893456060 - 40 = 1893456020.
    EXPECT_EQ(*e.resetsAt, 1893456060 - std::fmod(1893456000 + 1e12, 60));

    // Landing exactly on now moves on by one more window.
    w.resetsAt = kDay;
    EXPECT_EQ(w.effective(kDay + 60 * 1000).resetsAt, kDay + 60 * 1001);
    EXPECT_EQ(w.effective(kDay).resetsAt, kDay + 60);

    // Lengths whose seconds do not fit in 64 bits, and reset times no double can step from.
    w.windowMinutes = std::numeric_limits<int64_t>::max();
    // The cast comes before the multiplication, because the maximum times 60 would overflow
    // int64_t, which is undefined for signed numbers.
    EXPECT_EQ(w.effective(kDay + 1).resetsAt, kDay + static_cast<double>(std::numeric_limits<int64_t>::max()) * 60);
    w.windowMinutes = 1;
    // With a reset at minus infinity, or at 1e300 where adding 60 changes nothing, no later reset
    // can be computed, so the time is dropped.
    w.resetsAt = -kInf;
    EXPECT_FALSE(w.effective(kDay).resetsAt);
    w.resetsAt = 1e300;
    EXPECT_FALSE(w.effective(2e300).resetsAt);
    w.resetsAt = kNaN;  // never expired, so unchanged
    EXPECT_FALSE(w.isExpired(kDay));
    EXPECT_TRUE(std::isnan(*w.effective(kDay).resetsAt));
}

TEST(LimitsTests, SnapshotAsOfAndTightest) {
    LimitsSnapshot empty(AgentID::codex, std::nullopt, {}, std::nullopt, kDay, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(empty.asOf());
    EXPECT_FALSE(empty.tightest());

    std::vector<LimitWindow> ws;
    double percents[] = {40, 80, 80, 10};
    for (int i = 0; i < 4; ++i) {
        auto w = window(percents[i]);
        w.kind = "k" + std::to_string(i);
        // The newest time goes to k1, neither first nor last, so asOf has to compare all the
        // windows.
        w.observedAt = kDay + (i == 1 ? 500 : i);
        ws.push_back(w);
    }
    LimitsSnapshot s(AgentID::codex, std::string("acct"), ws, std::string("pro"), kDay, std::nullopt, std::nullopt, true);
    EXPECT_EQ(s.asOf(), kDay + 500);
    // k1 and k2 tie at 80 percent, and the earlier one is chosen.
    EXPECT_EQ(s.tightest()->kind, "k1");
    s.remoteAt = kDay - 7;
    // A remote time takes precedence over the windows' times even when it is older than all of
    // them.
    EXPECT_EQ(s.asOf(), kDay - 7);
}

TEST(LimitsTests, EqualityAndHashCoverEveryField) {
    auto a = window(10, kDay, 60, 1, 2);
    auto b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<LimitWindow>{}(a), std::hash<LimitWindow>{}(b));
    b.note = "other";
    EXPECT_NE(a, b);
    b = a;
    b.observedAt += 1;
    EXPECT_NE(a, b);
    b = a;
    // 0.0 and -0.0 compare equal but differ in their bits. Their hashes must match too, or equal
    // windows could both end up in an unordered set.
    b.usedPercent = -0.0;
    a.usedPercent = 0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<LimitWindow>{}(a), std::hash<LimitWindow>{}(b));

    LimitsSnapshot s1(AgentID::codex, std::nullopt, {a}, std::nullopt, kDay, std::nullopt, std::nullopt, false);
    auto s2 = s1;
    s2.fetchedAt += 1;
    EXPECT_NE(s1, s2);
    std::unordered_set<LimitsSnapshot> set{s1, s2, s1};
    EXPECT_EQ(set.size(), 2u);
}

TEST(LimitsTests, CodedForm) {
    // A quarter second is exact in binary, so the round trip can demand equality and still show
    // that fractions of a second survive.
    auto w = window(5, kDay + 0.25, 300, 3, 60);
    w.account = "ab12cd34";
    w.unit = "requests";
    w.note.reset();
    LimitsSnapshot s(AgentID::copilot, std::string("ab12cd34"), {w, window(7)}, std::string("pro"), kDay + 1,
                     std::string("Offline."), kDay - 1, true);

    for (bool plist : {true, false}) {
        Coded coded = encodeRecord(s);
        Coded back = plist ? Plist::fromBinary(Plist::toBinary(coded)) : CodedJSON::fromJSON(CodedJSON::toJSON(coded));
        EXPECT_EQ(decodeRecord<LimitsSnapshot>(back), s) << (plist ? "plist" : "json");
    }

    Coded cw = encodeRecord(w);
    // An absent value is left out of the record, not written as null.
    EXPECT_FALSE(cw.find("note"));
    EXPECT_EQ(*cw.find("agent"), Coded(std::string("claude")));
    EXPECT_EQ(*cw.find("source"), Coded(std::string("local")));

    auto json = [](const std::string& text) { return CodedJSON::fromJSON(text); };
    // Leaves out usedPercent and source, so each case below can supply its own.
    const std::string base = R"("agent":"gemini","kind":"day","label":"Daily","observedAt":1700000000)";
    // When reading, null means absent, and the unknown key "x" is ignored.
    auto d = decodeRecord<LimitWindow>(json("{" + base + R"(,"usedPercent":5e15,"source":"remote","used":null,"x":1})"));
    EXPECT_EQ(d.usedPercent, 5e15);  // decoding makes nothing plausible
    EXPECT_FALSE(d.used);
    EXPECT_EQ(d.source, LimitWindow::Source::remote);
    EXPECT_EQ(d.agent, AgentID::gemini);
    EXPECT_THROW(decodeRecord<LimitWindow>(json("{" + base + R"(,"usedPercent":1,"source":"vendor"})")), CodingError);
    EXPECT_THROW(decodeRecord<LimitWindow>(json(R"({"agent":"gemini","kind":"day","label":"Daily","usedPercent":1,"source":"local"})")),
                 CodingError);
    // The text holds "agent" twice. The misspelt second one makes decoding fail; the first isn't
    // used in its place.
    EXPECT_THROW(decodeRecord<LimitWindow>(json("{" + base + R"(,"usedPercent":1,"source":"local","agent":"Gemini"})")),
                 CodingError);

    // A window or snapshot made for decoding names no agent; its record leaves the key out and does not
    // read back.
    EXPECT_FALSE(encodeRecord(LimitWindow()).find("agent"));
    EXPECT_THROW(decodeRecord<LimitWindow>(encodeRecord(LimitWindow())), CodingError);
    EXPECT_FALSE(LimitsSnapshot().agent);
    EXPECT_FALSE(encodeRecord(LimitsSnapshot()).find("agent"));
    EXPECT_THROW(decodeRecord<LimitsSnapshot>(encodeRecord(LimitsSnapshot())), CodingError);
    EXPECT_THROW(decodeRecord<LimitsSnapshot>(json(R"({"windows":[],"fetchedAt":1,"stale":false})")), CodingError);

    auto snap = json(R"({"agent":"codex","windows":[],"fetchedAt":1700000000})");
    EXPECT_THROW(decodeRecord<LimitsSnapshot>(snap), CodingError);  // no "stale"
    // One bad window fails the whole snapshot; it isn't skipped.
    auto badWindow = json(R"({"agent":"codex","stale":false,"fetchedAt":1,"windows":[{"agent":"codex"}]})");
    EXPECT_THROW(decodeRecord<LimitsSnapshot>(badWindow), CodingError);
}

}  // namespace limits_tests
