/*
 * Runs the limits service against a clock that the tests move by hand and vendor reads they
 * script, then looks at what it asked, showed, announced and saved. Each test builds a Rig, whose
 * fetch function notes the target asked for and then calls a replaceable answer, which returns a
 * reading or throws a failure. Work started by a refresh is carried out by draining the fake
 * clock, while advancing it also lets the periodic loop and delayed saves come due. A test must
 * therefore set the installed agents, accounts and preferences that the first cycle depends on
 * before it calls start, and drain after a refresh before it checks anything.
 */
#include "Corvane/Store/LimitsService.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/UnlockWatcher.h"
#include "Ludrel/Util/FS.h"
#include "Support/AppFakes.h"

namespace limits_service_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LimitsFailure;
using ludrel::LimitWindow;

namespace {

// The kind is fixed, so repeated readings land in one history series, the one the tests look up as
// "gemini:daily_gemini-2.5-pro". Only the percentage, the time of the reading and the agent vary.
LimitWindow remoteWindow(double pct, double at, AgentID agent = AgentID::gemini) {
    return LimitWindow(agent, "daily_gemini-2.5-pro", "Daily · 2.5-pro", pct, {}, {}, {}, {}, 1440,
                       LimitWindow::Source::remote, at, {}, {});
}

// A limits service over a fake scheduler with one installed agent (Gemini: one target, no accounts)
// and scripted vendor reads.
struct Rig {
    // The order of these members matters: the accounts take the preferences, the notifier takes
    // preferences, accounts and sink, and the limits service takes the accounts. Members are
    // destroyed in reverse, so the limits service goes before the clock, notifier and directory it
    // was given.
    QTemporaryDir dir;
    FakeScheduler clock;
    Preferences prefs{dir.filePath("s.ini"), false};
    AccountsService accounts{&prefs};
    RecordingSink sink;
    Notifier notifier{prefs, accounts, sink, [this] { return clock.now(); }};
    FakeProvider reader{AgentID::gemini, nullptr};
    LimitsService limits{accounts};
    std::vector<std::string> asked;
    // Replaced by tests to script the next reads. It looks at pct and the clock when it is called,
    // not when it is made, so changing pct is enough to change the next reading, and pct may be
    // declared after it.
    std::function<std::optional<RemoteLimits::Result>()> answer = [this] {
        return RemoteLimits::Result{{remoteWindow(pct, clock.now())}, std::string("Free"), std::nullopt, false};
    };
    double pct = 10;

    Rig() {
        notifier.askPermission();
        LimitsService::Services s;
        s.scheduler = &clock;
        s.prefs = &prefs;
        s.notifier = &notifier;
        // The target is noted before the answer is called, so a read that throws still counts in
        // asked. An account is noted by its id, and an agent without accounts by its raw name,
        // such as "gemini".
        s.fetch = [this](AgentID agent, const std::optional<ludrel::AgentAccount>& account, bool, double) {
            asked.push_back(account ? account->id() : std::string(ludrel::rawValue(agent)));
            return answer();
        };
        s.historyFile = dir.filePath("limits-history.json").toStdString();
        limits.attach(s);
    }
    // The host's function returns this list afresh at each call, so a test that wants another
    // agent sets it before start.
    std::vector<AgentID> installed = {AgentID::gemini};
    void start() {
        limits.start(LimitsService::Host{[this] { return installed; },
                                         [] { return ludrel::ProviderContext{}; },
                                         [this](AgentID) { return &reader; }});
        // Lets the first cycle finish, so that tests find its snapshot as soon as start returns.
        clock.drain();
    }
};

// Codex's primary account, whose login is the given owner's.
ludrel::AgentAccount codexAccount(std::optional<std::string> uuid, std::optional<std::string> email = {}) {
    // Both owner fields can be left empty, which gives an account that does not say whose login it
    // holds.
    ludrel::AgentAccount a;
    a.agent = AgentID::codex;
    a.root = "/h/.codex";
    a.isPrimary = true;
    a.accountUUID = std::move(uuid);
    a.email = std::move(email);
    return a;
}

// Sums over all series, so points left behind under another key would show up in the count as
// well.
std::size_t historyPoints(const LimitsService& limits) {
    std::size_t n = 0;
    for (const auto& [key, points] : limits.history().points()) n += points.size();
    return n;
}

}  // namespace

TEST(LimitsService, TheGateOverRemoteForceBackOffAndFreshness) {
    Rig rig;
    rig.start();
    ASSERT_EQ(rig.asked.size(), 1u) << "the first cycle runs at once";
    ASSERT_TRUE(rig.limits.snapshots.count("gemini"));
    EXPECT_EQ(rig.limits.snapshots.at("gemini").plan, std::optional<std::string>("Free"));

    // Only 60 seconds have passed since the first read, too few for the loop to count the reading
    // as old. The forced refresh that follows skips just that test of age.
    rig.clock.advance(60);  // fresh: the loop does not ask again
    EXPECT_EQ(rig.asked.size(), 1u);
    rig.limits.refresh(LimitTarget{AgentID::gemini, std::nullopt}, true);  // forced
    rig.clock.drain();
    EXPECT_EQ(rig.asked.size(), 2u);

    // A failure with advice backs the target off, counted on the monotonic clock.
    rig.answer = []() -> std::optional<RemoteLimits::Result> {
        // The 600 is the advised wait in seconds and 429 the HTTP status for too many requests.
        throw LimitsFailure{"Rate-limited by the usage endpoint; retrying later.", 600.0, 429};
    };
    rig.clock.advance(300);
    EXPECT_EQ(rig.asked.size(), 3u);
    EXPECT_EQ(rig.limits.lastError().at("gemini"), "Rate-limited by the usage endpoint; retrying later.");
    // The failure does not drop the last good reading: it stays in the snapshot, marked stale,
    // beside the error text.
    EXPECT_TRUE(rig.limits.snapshots.at("gemini").stale);
    rig.clock.advance(300);
    EXPECT_EQ(rig.asked.size(), 3u) << "backing off";
    // The 300 seconds before and these 400 put at least 700 between the failure and this check,
    // past the advised 600. The check before came while the wait was still running, so the count
    // moves from 3 to 4 only here.
    rig.clock.advance(400);
    EXPECT_EQ(rig.asked.size(), 4u) << "the back-off is over after 600 s of uptime";

    // Turning remote reads off wins over force, and the snapshot already held is removed too,
    // since its only window came from the vendor.
    rig.prefs.setRemoteLimits(false);
    rig.limits.refresh(LimitTarget{AgentID::gemini, std::nullopt}, true);
    rig.clock.drain();
    EXPECT_EQ(rig.asked.size(), 4u) << "remote off: never asked, even when forced";
    EXPECT_FALSE(rig.limits.snapshots.count("gemini")) << "vendor windows are not shown with remote reads off";
}

TEST(LimitsService, HistoryThresholdsAndSaving) {
    Rig rig;
    // Set before start, so that the very first reading of 85 is already judged against the level
    // of 80.
    rig.prefs.setLimitWarn(80);
    rig.pct = 85;
    rig.start();
    ASSERT_EQ(rig.sink.posted.size(), 1u) << "a first reading above the warning level is announced";
    // Already above the warning level, yet the step from 85 to 96 posts a second notice, so
    // passing one level does not silence what comes higher up.
    rig.pct = 96;
    rig.limits.refresh(LimitTarget{AgentID::gemini, std::nullopt}, true);
    rig.clock.drain();
    EXPECT_EQ(rig.sink.posted.size(), 2u);
    EXPECT_EQ(rig.limits.history().points().at("gemini:daily_gemini-2.5-pro").size(), 2u);
    const std::string file = rig.dir.filePath("limits-history.json").toStdString();
    EXPECT_FALSE(ludrel::FS::exists(file)) << "saved two seconds after the change";
    // The save waits on the fake clock, so the file appears through this step and not through real
    // time. Draining alone, as above, left it unwritten.
    rig.clock.advance(2);
    ASSERT_TRUE(ludrel::FS::exists(file));
    std::string text;
    ludrel::FS::readWhole(file, text);
    // Decoding the file must give back a history equal to the one in memory, which checks both the
    // writing and the reading of the format.
    EXPECT_EQ(ludrel::LimitHistory::decode(text), rig.limits.history());

    // A reset clears the record, so the next crossing is announced again.
    rig.pct = 2;
    // The fall from 96 to 2 is what the service takes for a reset. Without this reading the later
    // 90 would follow 96, and the warning for that level would already have been given.
    rig.limits.refresh(LimitTarget{AgentID::gemini, std::nullopt}, true);
    rig.clock.drain();
    rig.pct = 90;
    rig.limits.refresh(LimitTarget{AgentID::gemini, std::nullopt}, true);
    rig.clock.drain();
    EXPECT_EQ(rig.sink.posted.size(), 3u);
    // A change made since the last save is written at quit.
    rig.limits.flush();
    // The clock has not moved since the last two readings, so only the flush can have put them in
    // the file. The four points are 85, 96, 2 and 90.
    ludrel::FS::readWhole(file, text);
    EXPECT_EQ(ludrel::LimitHistory::decode(text).points().at("gemini:daily_gemini-2.5-pro").size(), 4u);
}

TEST(LimitsService, TightestFollowsTheTargetsOrder) {
    Rig rig;
    rig.pct = 50;
    rig.start();
    rig.limits.snapshots["codex"] =
        ludrel::LimitsSnapshot(AgentID::codex, {}, {remoteWindow(50, 0)}, {}, 0, {}, {}, false);
    auto w = rig.limits.tightest();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->agent, AgentID::gemini) << "the installed agents' targets come first on a tie";
}

// An unlock announced on a private bus retries the target that waited for it.
TEST(LimitsService, UnlockOnAPrivateBusRetries) {
    QProcess bus;
    // The bus is a process of its own, so the test neither hears nor disturbs the desktop's
    // session bus. With --print-address=1 the daemon writes its address to standard output, which
    // is read below as one line.
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    // A machine without the daemon skips the test instead of failing it.
    if (!bus.waitForStarted(5000)) GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QDBusConnection connection = QDBusConnection::connectToBus(address, "limits-test-bus");
    ASSERT_TRUE(connection.isConnected());
    {
        // The inner scope ends the watcher and the service before the connection is closed by name
        // and the daemon stopped.
        Rig rig;
        UnlockWatcher watcher(connection, connection);
        QObject::connect(&watcher, &UnlockWatcher::unlocked, &rig.limits, &LimitsService::retryAfterUnlock);
        rig.answer = []() -> std::optional<RemoteLimits::Result> {
            // The 300 seconds start a back-off, and the final true marks the failure as one that
            // an unlock can end. The retry below depends on that mark.
            throw LimitsFailure{"Your keyring was locked.", 300.0, std::nullopt, true};
        };
        rig.start();
        ASSERT_EQ(rig.asked.size(), 1u);
        rig.answer = [&] {
            return std::optional(RemoteLimits::Result{{remoteWindow(5, rig.clock.now())}, {}, {}, false});
        };
        // Made before the signal is sent, so that the emission cannot be missed. Its wait turns
        // the Qt event loop, without which the message from the bus would not be delivered.
        QSignalSpy spy(&watcher, &UnlockWatcher::unlocked);
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                                                         "ActiveChanged");
        // False means that the screen saver is no longer active, which the watcher reports as an
        // unlock.
        signal << false;
        ASSERT_TRUE(connection.send(signal));
        ASSERT_TRUE(spy.wait(5000));
        // Drained without advancing: no fake time has passed, so the 300 seconds cannot have run
        // out and the second read must come from the unlock.
        rig.clock.drain();
        EXPECT_EQ(rig.asked.size(), 2u) << "retried at once, though backing off";
        EXPECT_FALSE(rig.limits.lastError().count("gemini"));
    }
    QDBusConnection::disconnectFromBus("limits-test-bus");
    bus.terminate();
    bus.waitForFinished(3000);
}

// Made-up readings fill every target of the listed agents in a scripted run, a step apart, and
// nothing otherwise.
TEST(LimitsService, MadeUpReadingsOnlyInAScriptedRun) {
    Rig rig;
    // The rig never sets the scripted flag, so the call must leave the snapshots untouched.
    rig.limits.debugFill({AgentID::gemini});
    EXPECT_TRUE(rig.limits.snapshots.empty()) << "not a scripted run";

    ludrel::AgentAccount primary, work, claude;
    primary.agent = work.agent = AgentID::codex;
    primary.root = "/h/.codex";
    primary.isPrimary = true;
    work.root = "/h/.codex-work";
    work.plan = "Plus";
    claude.agent = AgentID::claude;
    claude.root = "/h/.claude";
    claude.isPrimary = true;
    rig.accounts.setFoundForTesting(AgentID::codex, {{primary, work}, {}});
    rig.accounts.setFoundForTesting(AgentID::claude, {{claude}, {}});
    // A second service over the same accounts, given no fetch function and never started, so what
    // it shows can only come from the fill.
    LimitsService scripted(rig.accounts);
    LimitsService::Services s;
    s.scheduler = &rig.clock;
    s.prefs = &rig.prefs;
    s.scripted = true;
    scripted.attach(s);
    scripted.debugFill({AgentID::qwen, AgentID::codex, AgentID::claude});
    const double t = rig.clock.now();

    // Three agents are listed but the three snapshots are Codex's two accounts and Claude's one:
    // qwen gets none.
    ASSERT_EQ(scripted.snapshots.size(), 3u);
    const ludrel::LimitsSnapshot& first = scripted.snapshots.at("codex");
    ASSERT_EQ(first.windows.size(), 2u);
    EXPECT_EQ(first.windows[0].usedPercent, 49);
    EXPECT_EQ(first.windows[0].resetsAt, t + 2400 + 1800);
    // The second window is derived from the first: 49 * 0.7 + 9 is 43.3. Claude's third follows
    // the same pattern with other factors, 53 * 0.5 + 4, which is 30.5.
    EXPECT_DOUBLE_EQ(first.windows[1].usedPercent, 49 * 0.7 + 9);
    EXPECT_EQ(first.windows[1].resetsAt, t + 86400 + 40000);
    // The primary account has no plan of its own, so the made-up "Max" stands in. The work account
    // below keeps its "Plus".
    EXPECT_EQ(first.plan, std::optional<std::string>("Max"));
    EXPECT_EQ(first.account, std::nullopt);
    EXPECT_EQ(first.remoteAt, t);

    const ludrel::LimitsSnapshot& second = scripted.snapshots.at(work.id());
    EXPECT_EQ(second.windows[0].usedPercent, 16);
    // Windows of an account that is not the primary one carry the tag made from its root, which
    // tells them apart from the primary account's.
    EXPECT_EQ(second.windows[0].account, std::optional<std::string>(ludrel::AccountTag::of(work.root)));
    EXPECT_EQ(second.plan, std::optional<std::string>("Plus"));

    const ludrel::LimitsSnapshot& third = scripted.snapshots.at("claude");
    ASSERT_EQ(third.windows.size(), 3u);
    EXPECT_EQ(third.windows[2].kind, "seven_day_fable");
    EXPECT_DOUBLE_EQ(third.windows[2].usedPercent, 53 * 0.5 + 4);
    EXPECT_EQ(third.windows[2].resetsAt, t + 345600);
    EXPECT_TRUE(scripted.history().points().empty()) << "no history follows";
}

// A full refresh that meets a target's read still running starts no second one; once it ends, the
// next refresh reads it again.
TEST(LimitsService, OneReadPerTargetAtATime) {
    Rig rig;
    // Holds the read back, so that the target stays in the fetching state for as long as the test
    // needs.
    rig.clock.holdBackground = true;
    rig.start();
    ASSERT_EQ(rig.clock.heldBackground(), 1u);
    rig.limits.refreshAll(true);
    rig.limits.refreshAll(false);
    rig.limits.refresh(AgentID::gemini, true);
    EXPECT_EQ(rig.clock.heldBackground(), 1u) << "the running read is not started again, even when forced";
    EXPECT_TRUE(rig.limits.fetching().count("gemini"));
    // Runs the held read; the drain after it lets the service take in the result and free the
    // target.
    rig.clock.releaseBackground();
    rig.clock.drain();
    EXPECT_EQ(rig.asked, (std::vector<std::string>{"gemini"}));
    EXPECT_FALSE(rig.limits.fetching().count("gemini"));
    rig.limits.refreshAll(true);
    rig.clock.releaseBackground();
    rig.clock.drain();
    EXPECT_EQ(rig.asked.size(), 2u) << "a read that ended leaves its target free";
}

// An account whose login now belongs to someone else starts without the old owner's snapshot, times
// and history; an account that names no owner never does.
TEST(LimitsService, AnAccountWithAnotherOwnerStartsAfresh) {
    Rig rig;
    rig.installed = {AgentID::codex};
    rig.accounts.setFoundForTesting(AgentID::codex, {{codexAccount("u-1")}, {}});
    rig.answer = [&] {
        return std::optional(RemoteLimits::Result{{remoteWindow(rig.pct, rig.clock.now(), AgentID::codex)}, {}, {}, false});
    };
    rig.start();
    ASSERT_EQ(rig.asked, (std::vector<std::string>{"codex"}));
    ASSERT_EQ(historyPoints(rig.limits), 1u);

    rig.pct = 20;
    // Shows that the loop alone does not ask after 60 seconds, so the read after the same wait
    // below must be due to the changed owner.
    rig.clock.advance(60);
    EXPECT_EQ(rig.asked.size(), 1u) << "the same owner: fresh, not asked";

    rig.accounts.setFoundForTesting(AgentID::codex, {{codexAccount("u-2")}, {}});
    rig.clock.advance(60);
    EXPECT_EQ(rig.asked.size(), 2u) << "another owner: its last answer is forgotten, so it is due";
    // The read for the new owner adds one point. Had the old one been kept, the sum would be 2.
    EXPECT_EQ(historyPoints(rig.limits), 1u) << "the old owner's history is gone";

    // Without a UUID the e-mail names the owner; with neither, the noted owner stands.
    rig.accounts.setFoundForTesting(AgentID::codex, {{codexAccount(std::nullopt)}, {}});
    // A cycle runs with no owner named, then one with u-2 again. If the blank account had erased
    // or replaced the noted owner, the return of u-2 could look like a change and cause a read.
    rig.clock.advance(60);
    rig.accounts.setFoundForTesting(AgentID::codex, {{codexAccount("u-2")}, {}});
    rig.clock.advance(60);
    EXPECT_EQ(rig.asked.size(), 2u) << "an account without an owner changes nothing";
    rig.accounts.setFoundForTesting(AgentID::codex, {{codexAccount(std::nullopt, std::string("b@x.org"))}, {}});
    rig.clock.advance(60);
    EXPECT_EQ(rig.asked.size(), 3u) << "an owner by e-mail is another owner";
}

// A vendor that answers without limits while the last reading had some keeps that reading and is
// not asked again for 180 seconds (the refresh interval alone would allow it sooner).
TEST(LimitsService, AnAnswerWithoutLimitsBacksOffFor180Seconds) {
    Rig rig;
    rig.prefs.setRefreshMinutes(2);
    rig.start();
    ASSERT_EQ(rig.asked.size(), 1u);
    // An answer with an empty list of windows, which is a successful read and not a thrown
    // failure.
    rig.answer = [] { return std::optional(RemoteLimits::Result{{}, {}, {}, false}); };
    rig.clock.advance(120);
    ASSERT_EQ(rig.asked.size(), 2u) << "due after the two-minute interval";
    EXPECT_EQ(rig.limits.lastError().at("gemini"), "Google's answer had no limits in it; showing the last reading.");
    EXPECT_TRUE(rig.limits.snapshots.at("gemini").stale);
    // The empty answer came at 120 seconds, so the clock now stands at 240. The two-minute
    // interval has passed again, but the wait of 180 lasts until 300, which the next step of 60
    // reaches.
    rig.clock.advance(120);
    EXPECT_EQ(rig.asked.size(), 2u) << "backing off at 60 and 120 seconds after the empty answer";
    rig.clock.advance(60);
    EXPECT_EQ(rig.asked.size(), 3u) << "asked again 180 seconds after it";
}

// The login a vendor's answer names is noted for the account, and its plan is the one shown; an
// answer that knows the owner and names no login clears what was noted; one that does not know the
// owner leaves it.
TEST(LimitsService, TheLoginAnAnswerNamesIsNotedForTheAccount) {
    Rig rig;
    rig.installed = {AgentID::codex};
    ludrel::AgentAccount account = codexAccount("u-1");
    account.plan = "Plus";
    rig.accounts.setFoundForTesting(AgentID::codex, {{account}, {}});
    ludrel::AgentAccount::Login login;
    login.email = "ann@x.org";
    // The account says "Plus", the login "Pro" and the answer "Free". With three different plans,
    // the one shown tells which source won.
    login.plan = "Pro";
    login.accountUUID = "u-1";
    std::optional<ludrel::AgentAccount::Login> named = login;
    bool ownerKnown = true;
    // Captures by reference, so that later changes to named and ownerKnown reach the next read
    // without a new answer.
    rig.answer = [&] {
        return std::optional(RemoteLimits::Result{{remoteWindow(10, rig.clock.now())}, std::string("Free"), named, ownerKnown});
    };
    rig.start();
    ASSERT_EQ(rig.accounts.login("codex"), login);
    EXPECT_EQ(rig.limits.snapshots.at("codex").plan, std::optional<std::string>("Pro")) << "the noted login's plan";

    ownerKnown = false;
    named.reset();
    rig.limits.refresh(AgentID::codex, true);
    rig.clock.drain();
    EXPECT_EQ(rig.accounts.login("codex"), login) << "an answer that does not know the owner leaves the login";

    // The same answer without a login as before; only the flag differs, so the flag alone decides
    // between keeping and clearing.
    ownerKnown = true;
    rig.limits.refresh(AgentID::codex, true);
    rig.clock.drain();
    EXPECT_FALSE(rig.accounts.login("codex"));
    // With the noted login gone, the account's own plan still comes before the "Free" in the
    // answer.
    EXPECT_EQ(rig.limits.snapshots.at("codex").plan, std::optional<std::string>("Plus")) << "no login: the account's plan";
}

}  // namespace limits_service_tests
