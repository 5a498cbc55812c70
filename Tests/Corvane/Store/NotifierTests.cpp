// Notifications posted to a recording sink in place of the desktop's notification service.
#include <gtest/gtest.h>

#include "Support/AppFakes.h"

namespace notifier_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {
// Members are built top to bottom, so each one may use only those above it: prefs needs the
// folder, accounts needs prefs, and notifier needs them all. The clock lambda holds this, so a rig
// has to stay where it was built. It reads now at each call, which lets a test place reset times
// relative to the same instant.
struct NotifierRig {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("s.ini"), false};
    AccountsService accounts{&prefs};
    RecordingSink sink;
    double now = 1'750'000'000.25;
    Notifier notifier{prefs, accounts, sink, [this] { return now; }};
};

ludrel::LimitWindow window(double used, std::optional<double> resetsAt, std::optional<std::string> account = {}) {
    ludrel::LimitWindow w(AgentID::codex, "five_hour", "5-hour", used, {}, {}, {}, resetsAt, 300,
                          ludrel::LimitWindow::Source::local, 0, {}, {});
    w.account = account;
    return w;
}
}  // namespace

TEST(Notifier, FinishedSessionContent) {
    NotifierRig rig;
    rig.notifier.askPermission();
    auto s = makeSession(AgentID::claude, "abc", 1);
    s.cwd = "/work/app";
    // The title is longer than the body has room for and has a second line. The body keeps 90 of
    // the 100 x's, ends them with an ellipsis and drops everything after the line break.
    s.title = std::string(100, 'x') + "\nsecond";
    rig.notifier.sessionFinished(s, 125);
    ASSERT_EQ(rig.sink.posted.size(), 1u);
    const auto& n = rig.sink.posted[0];
    // The identifier joins agent, session and clock. The clock's fraction is dropped, so
    // 1750000000.25 gives 1750000000.
    EXPECT_EQ(n.identifier, "finished-claude:abc-1750000000");
    EXPECT_EQ(n.title, QString::fromStdString(ludrel::defaultDescriptor(AgentID::claude).shortName) + " finished · app");
    // 125 seconds are given as whole minutes: 2m, with the remaining 5 seconds left out.
    EXPECT_EQ(n.body, QString(90, 'x') + "… — worked 2m");
    EXPECT_EQ(n.sessionID, QString("claude:abc"));

    auto other = makeSession(AgentID::zed, "z", 1);
    other.setAgent(AgentID::zed);
    // With the preference off the count has to stay at the one post made above, although
    // permission was granted.
    rig.prefs.setNotifyFinished(false);
    rig.notifier.sessionFinished(other, 30);
    EXPECT_EQ(rig.sink.posted.size(), 1u);
}

TEST(Notifier, NothingIsPostedWithoutANotificationService) {
    NotifierRig rig;
    // The sink has to be unavailable before permission is asked for, because authorized() is
    // expected to stay false after the request.
    rig.sink.isAvailable = false;
    rig.notifier.askPermission();
    EXPECT_FALSE(rig.notifier.authorized());
    rig.notifier.sessionFinished(makeSession(AgentID::claude, "a", 1), 60);
    EXPECT_TRUE(rig.sink.posted.empty());
}

TEST(Notifier, LimitThresholdsAreRememberedPerWindow) {
    NotifierRig rig;
    rig.notifier.askPermission();
    rig.notifier.limitCrossed(window(85.9, rig.now + 7200), 80);
    rig.notifier.limitCrossed(window(91, rig.now + 7200), 90);
    // Threshold 80 was already announced for this window and reset time, so this third call adds
    // nothing. The 90 before it was a new threshold and did post, which makes two posts from three
    // calls.
    rig.notifier.limitCrossed(window(82, rig.now + 7200), 80);
    ASSERT_EQ(rig.sink.posted.size(), 2u);
    const auto& n = rig.sink.posted[0];
    EXPECT_EQ(n.identifier, "limit-codex:five_hour-80");
    // The percentage is cut, not rounded: 85.9 reads as 85%. In the body, a reset 7200 seconds
    // ahead reads as 2h.
    EXPECT_EQ(n.title, "Codex 5-hour at 85%");
    EXPECT_EQ(n.body, "You've used 85% of your 5-hour limit · resets in 2h.");
    EXPECT_FALSE(n.sessionID.has_value());

    // No reset date: the body ends right after "limit"; a passed reset reads "now", not "ago".
    rig.notifier.limitCrossed(window(95, std::nullopt, "t1"), 95);
    EXPECT_EQ(rig.sink.posted.back().body, "You've used 95% of your 5-hour limit.");
    // Threshold 95 was used just above, but this window has another account and another reset
    // time, so it is not taken for a repeat.
    rig.notifier.limitCrossed(window(97, rig.now - 300, "t2"), 95);
    EXPECT_EQ(rig.sink.posted.back().body, "You've used 97% of your 5-hour limit · resets now.");

    // A window naming no agent is of no login: nothing is said, not even under Claude Code's name.
    const size_t said = rig.sink.posted.size();
    // The account tag is one not used before, so the silence can't come from a threshold already
    // remembered.
    ludrel::LimitWindow none = window(99, std::nullopt, "t3");
    none.agent.reset();
    rig.notifier.limitCrossed(none, 95);
    EXPECT_EQ(rig.sink.posted.size(), said);
}

TEST(Notifier, TwoTrackedAccountsNameTheAccount) {
    NotifierRig rig;
    rig.notifier.askPermission();
    ludrel::AgentAccount primary, work;
    primary.agent = work.agent = AgentID::codex;
    primary.root = "/h/.codex";
    primary.isPrimary = true;
    work.root = "/h/.codex-work";
    rig.accounts.setFoundForTesting(AgentID::codex, {{primary, work}, {}});
    // The key is "dir:" followed by the account's root. The spaces around the name are trimmed
    // before it reaches the title.
    rig.prefs.setAccountNames({{"dir:/h/.codex-work", "  Work  "}});
    // The window carries the work account's tag, which is how the notifier finds the name to show.
    // Usage of exactly 80 at threshold 80 is posted.
    rig.notifier.limitCrossed(window(80, std::nullopt, work.tag()), 80);
    ASSERT_EQ(rig.sink.posted.size(), 1u);
    EXPECT_EQ(rig.sink.posted[0].title, "Codex · Work 5-hour at 80%");
}

}  // namespace notifier_tests
