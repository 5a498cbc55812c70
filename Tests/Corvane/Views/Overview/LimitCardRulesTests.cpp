// What a limit card says, as tables: the window's symbol and colour, the pace note and tick, the
// reset or used-of-limit line, the projection, the note in place of rows, the line of a kept reading,
// which targets get a card on the Overview, and the account badges.
#include <gtest/gtest.h>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/LimitCardModel.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/Fmt.h"

#include <QTemporaryDir>

namespace limit_card_rules_tests {

using namespace corvane;
using ludrel::AgentID;
using Level = WindowRowInfo::Level;
using Projection = WindowRowInfo::Projection;

namespace {

constexpr double kNow = 1'750'000'000;

// A five-hour window half gone at `now` (unless `elapsed` says otherwise).
ludrel::LimitWindow window(double used, double elapsed = 9000) {
    return ludrel::LimitWindow(AgentID::claude, "five_hour", "Session", used, std::nullopt, std::nullopt, std::nullopt,
                               kNow + 18000 - elapsed, 300, ludrel::LimitWindow::Source::remote, kNow, std::nullopt,
                               std::nullopt);
}

ludrel::AgentAccount account(const std::string& root, bool primary, std::optional<std::string> email = std::nullopt) {
    ludrel::AgentAccount a;
    a.agent = AgentID::claude;
    a.root = root;
    a.isPrimary = primary;
    a.email = std::move(email);
    return a;
}

}  // namespace

TEST(LimitCardRules, WindowSymbolAndPercentColour) {
    const std::pair<const char*, const char*> icons[] = {
        {"five_hour", "clock"},          {"seven_day_opus", "calendar"}, {"premium_monthly", "calendar.badge.clock"},
        {"daily_gemini-2.5-pro", "sun.max"}, {"extra_usage", "creditcard"}, {"requests", "gauge.with.needle"}};
    for (const auto& [kind, icon] : icons) EXPECT_EQ(LimitCards::windowIcon(kind), icon) << kind;
    EXPECT_EQ(LimitCards::level(74.9), Level::normal);
    EXPECT_EQ(LimitCards::level(75), Level::warning);
    EXPECT_EQ(LimitCards::level(90), Level::danger);
    const auto row = LimitCards::row(window(74.5, 100), kNow);
    EXPECT_EQ(row.percent, "75%");  // rounded for the text, coloured by the value
    EXPECT_EQ(row.level, Level::normal);
}

TEST(LimitCardRules, PaceNoteTickAndProjection) {
    struct Case {
        double used;
        double elapsed;
        QString note;
        bool ahead;
        std::optional<double> marker;
        Projection projection;
    };
    const Case cases[] = {
        {50.99, 9000, "", false, 50, Projection::runsOut},            // a pace of 0.99: no note
        {51, 9000, "▲1%", true, 50, Projection::runsOut},             // projected 102
        {47.4, 9000, "▼3%", false, 50, Projection::safe},
        {50, 9000, "", false, 50, Projection::runsOut},               // exactly even; projected exactly 100
        {10, 200, "▲9%", true, 1.111111111111111, Projection::none},  // the first 300 s: no projection
    };
    for (const auto& c : cases) {
        const auto r = LimitCards::row(window(c.used, c.elapsed), kNow);
        EXPECT_EQ(r.paceNote, c.note) << c.used;
        if (!c.note.isEmpty()) EXPECT_EQ(r.ahead, c.ahead) << c.used;
        ASSERT_TRUE(r.marker) << c.used;
        EXPECT_NEAR(*r.marker, *c.marker, 1e-9) << c.used;
        EXPECT_EQ(r.projection, c.projection) << c.used;
    }
    // No length: no pace, no tick, no projection.
    auto lengthless = window(60);
    lengthless.windowMinutes.reset();
    const auto r = LimitCards::row(lengthless, kNow);
    EXPECT_TRUE(r.paceNote.isEmpty());
    EXPECT_FALSE(r.marker);
    EXPECT_EQ(r.projection, Projection::none);
}

TEST(LimitCardRules, BottomLine) {
    const auto timed = LimitCards::row(window(20), kNow);
    EXPECT_EQ(timed.bottom, QStringLiteral("Resets in ") + Fmt::countdown(kNow + 9000, kNow) + QStringLiteral(" · ") +
                                Fmt::time(kNow + 9000));
    auto counted = window(80);
    counted.resetsAt.reset();
    counted.used = 40.9;
    counted.limit = 50;
    EXPECT_EQ(LimitCards::row(counted, kNow).bottom, "40 of 50 ");  // cut toward zero; the space stays
    counted.unit = "requests";
    EXPECT_EQ(LimitCards::row(counted, kNow).bottom, "40 of 50 requests");
    counted.limit.reset();
    EXPECT_EQ(LimitCards::row(counted, kNow).bottom, "");
}

TEST(LimitCardRules, NoteInPlaceOfRows) {
    using Kind = LimitNoteInfo::Kind;
    struct Case {
        AgentID agent;
        std::optional<std::string> error;
        bool fetching, remote;
        Kind kind;
        bool retry, retryEnabled;
    };
    const Case cases[] = {
        {AgentID::codex, "Bad answer.", true, true, Kind::error, true, false},  // the error wins; the button waits
        {AgentID::codex, "Bad answer.", false, true, Kind::error, true, true},
        {AgentID::codex, "Bad answer.", false, false, Kind::error, false, false},  // remote off: no button
        {AgentID::codex, std::nullopt, true, true, Kind::reading, false, false},
        {AgentID::kimi, std::nullopt, false, false, Kind::off, false, false},
        {AgentID::codex, std::nullopt, false, true, Kind::none, false, false},
    };
    for (const auto& c : cases) {
        const auto n = LimitCards::note(c.agent, c.error, c.fetching, c.remote);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.retry, c.retry);
        EXPECT_EQ(n.retryEnabled, c.retryEnabled);
    }
    EXPECT_EQ(LimitCards::note(AgentID::codex, std::nullopt, true, true).text, "Reading limits…");
    EXPECT_TRUE(LimitCards::note(AgentID::claude, std::nullopt, true, true).text.startsWith("Reading Claude Code's login"));
    EXPECT_EQ(LimitCards::note(AgentID::kimi, std::nullopt, false, false).text, "Live limits are off for this account.");

    ludrel::LimitsSnapshot snap;
    snap.remoteAt = kNow - 300;
    EXPECT_FALSE(LimitCards::staleLine(&snap, kNow));  // not stale, however old
    snap.stale = true;
    EXPECT_EQ(LimitCards::staleLine(&snap, kNow), QStringLiteral("Updated ") + Fmt::relative(kNow - 300, kNow));
    snap.remoteAt.reset();
    EXPECT_FALSE(LimitCards::staleLine(&snap, kNow));
    EXPECT_NE(LimitCards::consentHint(AgentID::claude, 2), LimitCards::consentHint(AgentID::claude, 1));
    EXPECT_EQ(LimitCards::consentHint(AgentID::claude, 0), LimitCards::consentHint(AgentID::claude, 1));
}

TEST(LimitCardRules, WhichTargetsGetACard) {
    const auto a1 = account("/h/.claude", true), a2 = account("/h/.claude-work", false);
    const LimitTarget claude1{AgentID::claude, a1}, claude2{AgentID::claude, a2}, codex{AgentID::codex, std::nullopt},
        kimi{AgentID::kimi, std::nullopt}, gemini{AgentID::gemini, std::nullopt}, copilot{AgentID::copilot, std::nullopt};
    ludrel::LimitsSnapshot failed;
    failed.error = "Unreachable.";
    LimitCards::Selection s;
    s.targets = {claude1, claude2, codex, kimi, gemini, copilot};
    s.hasWindows = [](const std::string& id) { return id == "gemini"; };
    s.snapshot = [&](const std::string& id) -> const ludrel::LimitsSnapshot* { return id == "copilot" ? &failed : nullptr; };
    s.fetching = {"codex", "kimi"};  // first reads: Codex reports limits, Kimi does not
    s.consentNeeded = {AgentID::claude};
    auto ids = [](const std::vector<LimitTarget>& targets) {
        std::vector<std::string> out;
        for (const auto& t : targets) out.push_back(t.id());
        return out;
    };
    // Figures first; one consent card for both Claude logins; the failed read; Codex's first read.
    EXPECT_EQ(ids(LimitCards::overviewTargets(s)), (std::vector<std::string>{"gemini", claude1.id(), "codex", "copilot"}));
    s.consentNeeded.clear();
    EXPECT_EQ(ids(LimitCards::overviewTargets(s)), (std::vector<std::string>{"gemini", "codex", "copilot"}));
}

TEST(LimitCardRules, BadgesOnlyWithTwoTrackedAccountsAndBlankNamesFallBack) {
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("settings.ini"), false);
    AccountsService accounts(&prefs);
    const auto primary = account("/h/.claude", true, "ana@example.com");
    accounts.setFoundForTesting(AgentID::claude, {{primary}, {}});
    EXPECT_TRUE(LimitCards::badges(accounts, AgentID::claude).empty());
    EXPECT_TRUE(LimitCards::badges(accounts, AgentID::codex).empty());

    const auto work = account("/h/.claude-work", false, "bo@work.example");
    accounts.setFoundForTesting(AgentID::claude, {{primary, work}, {}});
    prefs.setAccountNames({{accounts.key(work), "   "}});
    const auto badges = LimitCards::badges(accounts, AgentID::claude);
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges.at(work.id()).name, QString::fromStdString(accounts.defaultName(work)));
    EXPECT_EQ(badges.at(work.id()).color, accounts.color(work));

    // The line's detail: the e-mail unless it is the name, then the organisation, then the folder.
    prefs.setAccountNames({{accounts.key(work), "bo@work.example"}});
    EXPECT_EQ(LimitCards::accountLine(accounts, work).detail.toStdString(), work.folder());
    EXPECT_EQ(LimitCards::accountLine(accounts, primary).detail, "ana@example.com");
}

TEST(LimitCardRules, PinTogglesThePairOfShownLimits) {
    using P = std::vector<std::string>;
    struct Case {
        std::string id;
        P pair, after;
    };
    const Case cases[] = {
        {"b", {"a"}, {"a", "b"}},
        {"c", {"a", "b"}, {"b", "c"}},  // a third: the oldest goes
        {"a", {"a", "b"}, {"b"}},
        {"a", {"a"}, {"a"}},            // the only one stays
        {"a", {}, {"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuBarPair::toggled(c.id, c.pair), c.after) << c.id;
}

}  // namespace limit_card_rules_tests
