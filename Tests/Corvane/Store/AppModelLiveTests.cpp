// The live status pass, the session operations and the tovarin: links of the root state.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include "Support/AppFakes.h"

namespace app_model_live_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

// Fixture with one Claude and one Codex reader behind a started model. The tests set what the
// readers report as live, run a pass and look at what the tracker, the preferences, the toasts and
// the notifications make of it. Time moves only through the rig's clock, so durations in the tests
// are exact.
class LiveRig : public ::testing::Test {
protected:
    // The readers need their sessions before start(), and the short advance afterwards lets the
    // first load finish, so that tests can look sessions up at once. The ages are all different
    // because some tests depend on the order: cx is newest at 10 s, then child at 20 s, parent at
    // 30 s and solo at 40 s.
    void SetUp() override {
        claude = &rig.addReader(AgentID::claude);
        codex = &rig.addReader(AgentID::codex);
        const double t = rig.clock.wall;
        auto parent = makeSession(AgentID::claude, "parent", t - 30);
        auto child = makeSession(AgentID::claude, "child", t - 20);
        // The parent is named by its bare id, without the "claude:" prefix that the live maps and
        // lookups use.
        child.parentID = "parent";
        claude->sessions = {parent, child, makeSession(AgentID::claude, "solo", t - 40),
                            makeSession(AgentID::claude, "old", t - 200000)};
        codex->sessions = {makeSession(AgentID::codex, "cx", t - 10)};
        model = &rig.make();
        model->start();
        rig.clock.advance(0.01);
    }
    // One pass with the given live states, applied at once.
    void pass(std::map<std::string, LiveState> claudeLive, std::map<std::string, LiveState> codexLive = {}) {
        // Both maps are replaced whole. A session left out is no longer live in this pass, so
        // pass({}) ends every running session, and leaving out the second argument ends those of
        // Codex.
        claude->live = std::move(claudeLive);
        codex->live = std::move(codexLive);
        model->liveTracker().refresh();
        rig.clock.drain();
    }
    // The session wrote just now, having gained `activeSeconds` of active time in all; its store
    // takes the new summary as from a rescan.
    void work(FakeProvider* reader, const std::string& id, double activeSeconds, int64_t tokens = 0) {
        // The reader's whole list is rebuilt and published, with only the matching session
        // changed; an unknown id publishes the list as it was. Both numbers are totals, not
        // increments: leaving out `tokens` sets the output count back to 0. No pass is asked for
        // here, so a test that needs one calls pass() itself.
        ludrel::SessionList next;
        for (const auto& s : model->feed().store(reader->id()).sessions()) {
            ludrel::SessionSummary copy = s;
            if (copy.id() == id) {
                copy.activeMs = int64_t(activeSeconds * 1000);
                // Counts as written at the present wall time, which also keeps the session recent
                // while a test moves the clock on.
                copy.updatedAt = rig.clock.wall;
                copy.tokens.output = tokens;
            }
            next.push_back(copy);
        }
        model->feed().publish(reader->id(), std::move(next));
        rig.clock.drain();
    }
    ModelRig rig;
    // These three point at objects reached through the rig and are null until SetUp has run.
    FakeProvider* claude = nullptr;
    FakeProvider* codex = nullptr;
    AppModel* model = nullptr;
};

}  // namespace

// A waiting subagent counts as work for its parent: the parent, itself only open, is shown as
// running, and the child gets no entry of its own in the live map. The store's working count
// follows the fold too, so it is 1 and not 2.
TEST_F(LiveRig, WorkingSubagentFoldsIntoItsParent) {
    pass({{"claude:parent", LiveState::open}, {"claude:child", LiveState::waiting}});
    EXPECT_EQ(model->liveTracker().live().count("claude:child"), 0u);
    EXPECT_EQ(model->liveTracker().live().at("claude:parent"), LiveState::running);
    EXPECT_EQ(model->liveTracker().workingSubagents().at("claude:parent"), 1);
    ASSERT_EQ(model->liveTracker().workingSessions().size(), 1u);
    EXPECT_EQ(model->liveTracker().workingSessions()[0].id(), "claude:parent");
    EXPECT_EQ(model->feed().store(AgentID::claude).workingCount(), 1);
    EXPECT_TRUE(model->liveTracker().liveSince().count("claude:parent"));

    // A waiting parent stays waiting; its subagent is still counted.
    pass({{"claude:parent", LiveState::waiting}, {"claude:child", LiveState::running}});
    EXPECT_EQ(model->liveTracker().live().at("claude:parent"), LiveState::waiting);
}

TEST_F(LiveRig, FinishedNotificationNeedsTwentySecondsOfWork) {
    // Both stretches start at the same moment. solo ends after 19 s and stays silent; cx ends one
    // second later, at 19 + 1 = 20 s, and is announced, so the limit itself is included.
    pass({{"claude:solo", LiveState::running}}, {{"codex:cx", LiveState::running}});
    rig.clock.addTime(19);
    pass({}, {{"codex:cx", LiveState::waiting}});  // solo finished after 19 s; cx only changed to waiting
    EXPECT_TRUE(rig.sink.posted.empty());
    // The start time goes when a session ends but survives a change from running to waiting.
    // Without that, cx would be measured from the change and come to only 1 s.
    EXPECT_EQ(model->liveTracker().liveSince().count("claude:solo"), 0u);
    EXPECT_TRUE(model->liveTracker().liveSince().count("codex:cx"));
    rig.clock.addTime(1);
    pass({});  // cx worked 20 s
    ASSERT_EQ(rig.sink.posted.size(), 1u);
    EXPECT_EQ(rig.sink.posted[0].title, "Codex finished · —");
    EXPECT_TRUE(rig.sink.posted[0].body.endsWith(" — worked 20s"));
    EXPECT_EQ(rig.sink.posted[0].sessionID, QString("codex:cx"));
}

// Many readers record no active time (print-mode runs, Continue, a session without turn
// durations): the stretch is measured from when the session was first seen at work. A short
// flash afterwards (an exit's records) starts a new stretch that is too short to announce again.
TEST_F(LiveRig, ASessionThatRecordsNoActiveTimeIsAnnounced) {
    // Fifteen rounds of 2 s make the 30 s expected in the text. Each round rewrites the session
    // with an active time of 0, so the duration can't come from the summary.
    for (int reply = 0; reply < 15; ++reply) {
        pass({{"claude:solo", LiveState::running}});
        work(claude, "claude:solo", 0);
        rig.clock.addTime(2);
    }
    pass({});
    ASSERT_EQ(rig.sink.posted.size(), 1u);
    EXPECT_EQ(model->feed().session("claude:solo")->activeMs, 0);
    EXPECT_EQ(rig.sink.posted[0].sessionID, QString("claude:solo"));
    EXPECT_TRUE(rig.sink.posted[0].body.endsWith(" — worked 30s")) << rig.sink.posted[0].body.toStdString();

    // The start of the first stretch must be forgotten by now. Measured from there, this flash
    // would count as 30 + 300 + 2 = 332 s and be announced again; measured by itself it is 2 s.
    rig.clock.addTime(300);
    pass({{"claude:solo", LiveState::running}});
    rig.clock.addTime(2);
    pass({});
    EXPECT_EQ(rig.sink.posted.size(), 1u);
}

TEST_F(LiveRig, WorkingRowsFollowTheirGrowingSession) {
    pass({}, {{"codex:cx", LiveState::running}});
    ASSERT_EQ(model->liveTracker().workingSessions().size(), 1u);
    EXPECT_EQ(model->liveTracker().workingSessions()[0].tokens.output, 0);
    // Created after the first pass, so the row's appearance isn't counted. The single signal
    // expected below stands for the growth alone, over both the publish and the pass that follows
    // it.
    QSignalSpy changed(&model->liveTracker(), &LiveTracker::workingSessionsChanged);
    rig.clock.addTime(2);
    work(codex, "codex:cx", 2, 30000);  // the same live state: no pass changes anything
    pass({}, {{"codex:cx", LiveState::running}});
    EXPECT_EQ(model->liveTracker().workingSessions()[0].tokens.output, 30000);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LiveRig, AnOlderPassNeverOverwritesANewerOne) {
    rig.clock.holdBackground = true;
    claude->live = {{"claude:solo", LiveState::running}};
    model->liveTracker().refresh();  // older pass, computed "running"
    rig.clock.drain();
    auto older = rig.clock.heldBackground();
    // Makes sure the older pass really is still held. Had it already run, the rest of the test
    // would hold without testing the order.
    ASSERT_EQ(older, 1u);
    // The newer pass is computed and applied first.
    rig.clock.holdBackground = false;
    // Clearing the flag lets new background work run, while the pass held earlier stays held until
    // releaseBackground().
    claude->live = {};
    model->liveTracker().refresh();
    rig.clock.drain();
    EXPECT_TRUE(model->liveTracker().live().empty());
    // Now the older answer arrives; the session must not flip back to working. Its computation
    // reads the reader's state when it runs, so give it the stale answer explicitly.
    claude->live = {{"claude:solo", LiveState::running}};
    rig.clock.releaseBackground();
    EXPECT_TRUE(model->liveTracker().live().empty());
    EXPECT_TRUE(model->liveTracker().workingSessions().empty());
}

TEST_F(LiveRig, OnlyRecentSessionsAreAskedAndTheWalkStopsAtTheFirstOldOne) {
    // The reader does report this session as running, but it was last written 200000 s ago, about
    // 55 hours, so its state must not reach the live map.
    pass({{"claude:old", LiveState::running}});
    EXPECT_TRUE(model->liveTracker().live().empty());
}

TEST_F(LiveRig, PendingRenameWaitsWhileOpenAndIsAppliedWhenIdle) {
    // Two entries with different fates: solo exists but is open, so its entry stays; no store
    // knows "claude:gone", so the first pass removes it. That leaves the one entry counted below.
    rig.prefs->setPendingRenames({{"claude:solo", "Ship it"}, {"claude:gone", "Lost"}});
    pass({{"claude:solo", LiveState::open}});
    EXPECT_TRUE(claude->renames.empty());
    EXPECT_EQ(rig.prefs->pendingRenames().size(), 1u);  // the unknown one is dropped: the store is filled
    pass({});
    EXPECT_EQ(claude->renames, std::vector<std::string>{"claude:solo=Ship it"});
    EXPECT_TRUE(rig.prefs->pendingRenames().empty());
}

TEST_F(LiveRig, FailedPendingRenameIsRetriedThenReportedNotLostSilently) {
    claude->renameError = "The session file is locked.";
    rig.prefs->setPendingRenames({{"claude:solo", "Ship it"}});
    for (int i = 0; i < 3; ++i) {
        // The Codex state alternates running, open, running, so no two passes in a row report the
        // same live states. solo is idle in all three, which makes each pass an attempt at the
        // rename.
        pass({}, {{"codex:cx", i % 2 ? LiveState::open : LiveState::running}});
        if (i < 2) {
            EXPECT_EQ(rig.prefs->pendingRenames().size(), 1u);
        }
    }
    // The fake records an attempt even when it fails. The entry outlives the first two failures
    // and is given up with the third, which is when the user is told.
    EXPECT_EQ(claude->renames.size(), 3u);
    EXPECT_TRUE(rig.prefs->pendingRenames().empty());
    ASSERT_FALSE(rig.toasts.empty());
    EXPECT_EQ(rig.toasts.back().second, ToastKind::error);
    EXPECT_TRUE(rig.toasts.back().first.contains("The session file is locked."));
}

// ---- session operations ----

TEST(DeleteOutcomeToast, Sentences) {
    struct Case {
        DeleteOutcome outcome;
        std::optional<std::string> text;
        // Not compared when `text` is empty, because there is then no toast to have a kind.
        ToastKind kind;
    };
    DeleteOutcome unsupported;
    auto row = makeSession(AgentID::cursor, "r", 1);
    row.storage.kind = ludrel::StorageRef::Kind::sqliteRow;
    unsupported.unsupported = {row};
    const std::string cursor = ludrel::defaultDescriptor(AgentID::cursor).name;
    // The first two numbers are the sessions moved and skipped, and the last list holds error
    // messages. Nothing done gives no toast, a skipped session turns success into a warning, and
    // the error's own final full stop is dropped from the sentence.
    const std::vector<Case> cases{
        {{}, std::nullopt, ToastKind::success},
        {{1, 0, {}, {}}, "Moved 1 session to the Trash", ToastKind::success},
        {{2, 1, {}, {}}, "Moved 2 sessions to the Trash. Skipped 1 session still running", ToastKind::warning},
        {{0, 0, {}, {"Permission denied."}}, "Couldn't move 1 session to the Trash: Permission denied", ToastKind::error},
        {unsupported,
         cursor + " keeps its sessions in its own database, which Tovarin only reads. Delete them in " + cursor,
         ToastKind::warning},
    };
    for (const auto& c : cases) {
        auto toast = c.outcome.toast();
        ASSERT_EQ(toast.has_value(), c.text.has_value());
        if (!toast) continue;
        EXPECT_EQ(toast->message, *c.text);
        EXPECT_EQ(toast->kind, c.kind);
    }
}

TEST_F(LiveRig, DeleteSkipsWorkingAndOpenSessionsAndDropsFavourites) {
    // Running and merely open sessions are both protected from deletion. The child isn't in this
    // pass, so it is the only one of the three that may go, although its parent is open.
    pass({{"claude:solo", LiveState::running}, {"claude:parent", LiveState::open}});
    rig.prefs->setFavorites({"claude:child", "claude:other"});
    auto* s1 = model->feed().session("claude:solo");
    auto* s2 = model->feed().session("claude:parent");
    auto* s3 = model->feed().session("claude:child");
    ASSERT_TRUE(s1 && s2 && s3);
    const auto outcome = model->operations().deleteSessions({*s1, *s2, *s3});
    EXPECT_EQ(outcome.moved, 1);
    EXPECT_EQ(outcome.skipped, 2);
    EXPECT_EQ(claude->deleted, std::vector<std::string>{"claude:child"});
    // Looked up afresh, since s3 came from the store before the deletion changed it.
    EXPECT_EQ(model->feed().session("claude:child"), nullptr);
    // Only the favourite of the deleted session is removed. "claude:other" stays although no store
    // has such a session.
    EXPECT_EQ(rig.prefs->favorites(), std::set<std::string>{"claude:other"});
}

TEST_F(LiveRig, RenameKeepsAPendingEntryForALiveClaudeSessionAndPatchesTheStore) {
    pass({{"claude:solo", LiveState::open}});
    // A live session is renamed at once and also keeps a pending entry, so the name is written
    // again when the session is idle. That makes the two renames counted below: one from this
    // call, one from the last pass.
    model->operations().rename(*model->feed().session("claude:solo"), "New name");
    EXPECT_EQ(rig.prefs->pendingRenames().at("claude:solo"), "New name");
    EXPECT_EQ(model->feed().session("claude:solo")->title, "New name");
    // The Codex change gives this pass something new, yet solo is still open, so its entry has to
    // wait.
    pass({{"claude:solo", LiveState::open}}, {{"codex:cx", LiveState::running}});
    pass({});  // idle now: renamed again by the pass
    EXPECT_EQ(claude->renames.size(), 2u);
    EXPECT_TRUE(rig.prefs->pendingRenames().empty());

    claude->renameError = "Names can't be empty.";
    // The reader's error reaches the caller, and the store is left alone: the title is still the
    // one from the successful rename.
    EXPECT_THROW(model->operations().rename(*model->feed().session("claude:solo"), "   "), ludrel::ProviderError);
    EXPECT_EQ(model->feed().session("claude:solo")->title, "New name");
}

TEST(AppModelOperations, RenameWithoutAReaderIsAnErrorNotASilentSuccess) {
    ModelRig rig;
    AppModel& model = rig.make();
    EXPECT_THROW(model.operations().rename(makeSession(AgentID::zed, "z", 1), "x"), ludrel::ProviderError);
}

TEST_F(LiveRig, FavouritesToastsAndLookups) {
    auto* a = model->feed().session("claude:solo");
    auto* b = model->feed().session("claude:parent");
    ASSERT_TRUE(a && b);
    // A single session is added without a toast; only the call with two reports itself.
    model->operations().setFavorite({*a}, true);
    EXPECT_TRUE(rig.toasts.empty());
    model->operations().setFavorite({*a, *b}, true);
    ASSERT_EQ(rig.toasts.size(), 1u);
    // The count is of the sessions passed in, not of those newly added: solo was a favourite
    // already and is still one of the 2.
    EXPECT_EQ(rig.toasts[0].first, "Added 2 sessions to Favorites");
    const auto favourites = model->operations().favoriteSessions();
    ASSERT_EQ(favourites.size(), 2u);
    EXPECT_EQ(favourites[0].id(), "claude:parent");  // newer first
    EXPECT_EQ(favourites.ref(0), model->feed().sharedSession("claude:parent"));  // the store's own, not a copy
    model->operations().setFavorite({*a, *b}, false);
    EXPECT_EQ(rig.toasts.back().first, "Removed 2 sessions from Favorites");

    // Three ways for a lookup to find nothing: an id without a colon, an agent that doesn't exist,
    // and a real agent that has no reader in this rig.
    EXPECT_EQ(model->feed().session("claude"), nullptr);
    EXPECT_EQ(model->feed().session("nobody:solo"), nullptr);
    EXPECT_EQ(model->feed().session("zed:solo"), nullptr);
}

TEST_F(LiveRig, FindFocusesSearchOnAnAgentOpensPaletteElsewhereAndWaitsForDialogs) {
    rig.modal = true;
    model->navigation().find();
    EXPECT_FALSE(model->navigation().paletteOpen());
    rig.modal = false;
    model->navigation().find();
    EXPECT_TRUE(model->navigation().paletteOpen());
    model->navigation().setSelection(SidebarItem::agent(AgentID::codex));
    QSignalSpy focus(&model->navigation(), &NavigationState::focusSearchRequested);
    model->navigation().find();
    rig.clock.drain();
    // Exactly one request shows that the two earlier calls, one blocked by the dialog and one that
    // opened the palette, did not ask for the search field as well.
    EXPECT_EQ(model->navigation().searchFocusRequest(), 1);
    EXPECT_EQ(focus.count(), 1);
}

// ---- links ----

TEST_F(LiveRig, LinksOfTheApplicationsScheme) {
    ludrel::AgentAccount work;
    work.agent = AgentID::codex;
    work.root = "/h/.codex-work";
    // Makes the account known before any link names it; the account links further down depend on
    // this.
    rig.accounts.setFoundForTesting(AgentID::codex, {{work}, {}});
    struct Case {
        const char* url;
        SidebarItem selection;
    };
    const std::vector<Case> cases{
        {"tovarin://session/claude%3Asolo", SidebarItem::agent(AgentID::claude)},
        {"tovarin://usage", SidebarItem::usage()},
        {"tovarin://agent/codex", SidebarItem::agent(AgentID::codex)},
        {"tovarin://agent/unknown", SidebarItem::overview()},
        {"tovarin://agent/gemini", SidebarItem::overview()},  // not installed
        {"tovarin://account", SidebarItem::overview()},
        {"tovarin:", SidebarItem::overview()},
        {"tovarin://published?url=https%3A%2F%2Fexample.com%2Fx", SidebarItem::agent(AgentID::claude)},
    };
    for (const auto& c : cases) {
        // Starts each case from a selection other than the expected one, so a link that does
        // nothing can't pass: where usage is expected the start is the overview, otherwise it is
        // usage.
        model->navigation().setSelection(SidebarItem::usage() == c.selection ? SidebarItem::overview() : SidebarItem::usage());
        model->open(QUrl(c.url));
        EXPECT_EQ(model->navigation().selection(), c.selection) << c.url;
    }
    // Left by the last case. A published link to a page elsewhere leads to the list of published
    // pages, replacing the path set by the session link in the first case.
    EXPECT_EQ(model->dashboards().of(AgentID::claude).path(), std::vector<std::string>{"published-pages"});

    // An account that isn't known is ignored and the dashboard keeps no account filter; the agent
    // link itself still works.
    model->open(QUrl("tovarin://agent/codex?account=nobody"));
    EXPECT_EQ(model->dashboards().of(AgentID::codex).account(), std::nullopt);
    model->open(QUrl(QString::fromStdString("tovarin://agent/codex?account=" + work.id())));
    EXPECT_EQ(model->dashboards().of(AgentID::codex).account(), std::optional<std::string>(work.id()));

    // Unknown session and foreign scheme change nothing.
    model->navigation().setSelection(SidebarItem::usage());
    QSignalSpy forward(&model->navigation(), &NavigationState::bringForwardRequested);
    // Earlier links have already shown windows, so the checks below compare with this count and
    // not with zero.
    const int shown = rig.windowsShown;
    model->open(QUrl("tovarin://session/claude:nothing"));
    model->open(QUrl("https://tovarin/usage"));
    EXPECT_EQ(model->navigation().selection(), SidebarItem::usage());
    EXPECT_EQ(forward.count(), 0);
    EXPECT_EQ(rig.windowsShown, shown);
    model->open(QUrl("tovarin://usage"));  // already selected: still brought forward
    EXPECT_EQ(forward.count(), 1);
    EXPECT_EQ(rig.windowsShown, shown + 1);  // through the context, which makes a window when there is none
    model->navigation().openSettings();
    EXPECT_EQ(rig.windowsShown, shown + 2);

    model->open(QUrl("tovarin://session/claude%3Asolo"));
    EXPECT_EQ(model->dashboards().of(AgentID::claude).path(), std::vector<std::string>{"claude:solo"});

    // A published page link opens in the browser and nothing else changes.
    model->open(QUrl("tovarin://published?url=claude.ai%2Fpublic%2Fartifacts%2Fabc%3Fx%3D1"));
    // One address in all, so the example.com link among the cases above was not opened in the
    // browser either.
    ASSERT_EQ(rig.opened.size(), 1u);
    // The link decodes to "claude.ai/public/artifacts/abc?x=1". It has no scheme, so https is put
    // in front, and the query is dropped.
    EXPECT_EQ(rig.opened[0].toString(), "https://claude.ai/public/artifacts/abc");
}

TEST_F(LiveRig, NotificationClickOpensTheSession) {
    rig.sink.click("claude:solo");
    EXPECT_EQ(model->navigation().selection(), SidebarItem::agent(AgentID::claude));
    // Moves away from Claude first, so that a wrong jump by the second click would show. A
    // notification can outlive its session, and clicking it then leaves the selection as it is.
    model->navigation().setSelection(SidebarItem::usage());
    rig.sink.click("claude:vanished");
    EXPECT_EQ(model->navigation().selection(), SidebarItem::usage());
}

}  // namespace app_model_live_tests
