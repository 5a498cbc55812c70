// The dashboard's state over the real root state and scripted readers: when it recomputes, what it
// keeps while covered or off view, and what its selection and delete actions do.
#include <gtest/gtest.h>

#include <QTest>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionActions.h"
#include "Corvane/Views/Agent/DashboardFilterBar.h"
#include "Corvane/Views/Components/CheckToggle.h"
#include "CorvaneTheme/Fmt.h"
#include "Support/AppFakes.h"

namespace dashboard_state_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::SessionSummary;

namespace {

// Fixture for the dashboard tests: one scripted codex reader and five sessions, s0 to s4,
// published through the real store before the state is built, so the first snapshot already holds
// them. Tests read the order on screen through visibleIDs() and change the sessions only by
// publishing a new list.
class DashboardStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader = &rig.addReader(AgentID::codex);
        rig.make();
        // The times fall from 2000 for s0 to 1996 for s4, so with the default sort by last
        // activity the order on screen is that of the list, and tests can compare the two
        // directly.
        for (int i = 0; i < 5; ++i) list.push_back(makeSession(AgentID::codex, "s" + std::to_string(i), 2000.0 - i));
        list[1].cwd = "/work/alpha";
        publish(list);
        state = std::make_unique<DashboardScreenState>(rig.dashboardParts(), rig.model->dashboards().of(AgentID::codex),
                                                       AgentID::codex);
    }
    // Takes the complete list each time, not just what changed, and passes the same clock value,
    // 3000, to the options and to apply.
    void publish(const std::vector<SessionSummary>& sessions) {
        AgentStore& store = rig.model->feed().store(AgentID::codex);
        store.apply(AgentStore::prepare(sessions, {}, store.options(3000)), 3000);
    }
    // Reads the state's snapshot rather than the store, so a snapshot that has not caught up with
    // the store shows here as the old ids.
    std::vector<std::string> visibleIDs() const {
        std::vector<std::string> ids;
        for (const auto& s : state->snapshot().data.visible) ids.push_back(s->id());
        return ids;
    }

    // Declared before the state, which is built from the rig's parts: members are destroyed in
    // reverse order, so the state goes while those parts are still alive.
    ModelRig rig;
    FakeProvider* reader = nullptr;
    std::vector<SessionSummary> list;
    std::unique_ptr<DashboardScreenState> state;
};

}  // namespace

TEST_F(DashboardStateTest, SearchRecomputesOnce140msAfterTheLastKeystrokeAndOtherInputsAtOnce) {
    // Building the state may already have counted recomputes, so the test measures from here.
    const int before = state->recomputes();
    DashboardState& d = state->choices();
    // Each keystroke comes 0.05 s after the one before, inside the 0.14 s wait, and starts the
    // wait again. The loop also advances after the last one, so 0.05 s of its wait is already used
    // up.
    for (const char* text : {"s", "s1", "s1 "}) {
        d.setSearch(text);
        rig.clock.advance(0.05);
    }
    EXPECT_EQ(state->recomputes(), before);
    rig.clock.advance(0.08);  // 0.13 s after the last keystroke
    EXPECT_EQ(state->recomputes(), before);
    // That makes 0.15 s since the last keystroke, so the wait is over. The three texts cost one
    // recompute, and the blank after "s1" does not stop it from matching.
    rig.clock.advance(0.02);
    EXPECT_EQ(state->recomputes(), before + 1);
    EXPECT_EQ(visibleIDs(), std::vector<std::string>{list[1].id()});

    d.setSort(SessionSort::oldest);  // no wait for anything but the search
    EXPECT_EQ(state->recomputes(), before + 2);
}

TEST_F(DashboardStateTest, KeepsItsSnapshotWhileCoveredOrOffViewAndCatchesUpAfter) {
    // The first pass covers the dashboard with a pushed session, the second takes it off view;
    // both must freeze the snapshot in the same way.
    for (int hide = 0; hide < 2; ++hide) {
        const auto shown = visibleIDs();
        if (hide == 0) state->choices().setPath({list[0].id()});
        else state->setActive(false);
        auto more = list;
        // The times 5000 and 5001 make each new session the most recent so far, so it has to be at
        // the front once the state catches up.
        more.push_back(makeSession(AgentID::codex, "new" + std::to_string(hide), 5000.0 + hide));
        publish(more);
        // A full second lets any delayed recompute run, so an unchanged list means a kept snapshot
        // and not one that is still waiting.
        rig.clock.advance(1);
        EXPECT_EQ(visibleIDs(), shown) << hide;
        EXPECT_EQ(state->snapshot().data.visible.size(), shown.size());
        if (hide == 0) state->choices().setPath({});
        else state->setActive(true);
        // The clock has not moved since the dashboard came back, so the catching up happens at
        // once.
        EXPECT_EQ(visibleIDs().front(), "codex:new" + std::to_string(hide)) << hide;
        // The second pass publishes on top of this list, so the session added by the first stays
        // in the store.
        list = more;
    }
}

TEST_F(DashboardStateTest, StarringAndDeletingTheSelection) {
    DashboardState& d = state->choices();
    d.setSelecting(true);
    d.setSelected({list[0].id(), list[1].id(), list[2].id()});
    d.setSearch("s0");  // s1 and s2 now hidden by the search
    rig.clock.advance(0.2);
    // The selection outlives the search: s1 and s2 are no longer visible but are still among the
    // three targets, and the hidden count of 2 lets the question warn about them.
    const auto targets = state->selectedForDelete();
    EXPECT_EQ(targets.sessions.size(), 3u);
    EXPECT_EQ(targets.hidden, 2);
    // The targets are the store's own summaries, not copies.
    AgentStore& store = rig.model->feed().store(AgentID::codex);
    for (size_t i = 0; i < targets.sessions.size(); ++i)
        EXPECT_EQ(targets.sessions.ref(i), store.sharedSession(targets.sessions[i].id()));
    const DeleteQuestion q = deleteQuestion(targets.sessions, targets.hidden);
    EXPECT_EQ(q.title, "Delete 3 sessions?");
    EXPECT_TRUE(q.message.endsWith("2 of them are hidden by the current filters.")) << q.message.toStdString();

    // One card's delete keeps the rest of the selection and the selection mode.
    state->performDelete({list[0]}, false);
    EXPECT_EQ(reader->deleted, std::vector<std::string>{list[0].id()});
    EXPECT_EQ(d.selected(), (std::set<std::string>{list[1].id(), list[2].id()}));
    EXPECT_TRUE(d.selecting());

    // Starring the selection adds both (no toast for... two sessions: the model's toast) and ends selecting.
    state->favoriteSelected();
    // Neither session was a favorite, so both are added.
    EXPECT_EQ(rig.prefs->favorites(), (std::set<std::string>{list[1].id(), list[2].id()}));
    EXPECT_FALSE(d.selecting());
    EXPECT_TRUE(d.selected().empty());
    // Starring emptied the selection, so the same two are selected again to try the opposite
    // direction.
    d.setSelected({list[1].id(), list[2].id()});
    state->favoriteSelected();  // all favourites: removed
    EXPECT_TRUE(rig.prefs->favorites().empty());

    d.setSelecting(true);
    d.setSelected({list[3].id()});
    // With true, the delete counts as that of the whole selection and ends selecting, unlike the
    // single card's delete above. The search is still "s0", so s3 is selected while hidden.
    state->performDelete(state->selectedForDelete().sessions, true);
    EXPECT_FALSE(d.selecting());
    EXPECT_TRUE(d.selected().empty());
}

TEST_F(DashboardStateTest, EachFilterBoxTurnsOnAndOffByMouseAndByKeyboard) {
    // The sessions are set up so that each box has one of its own to act on: s1 has a name, s2 is
    // a favorite and s3 is scripted. No two boxes can then give the same list.
    list[1].customTitle = "Release notes";
    list[1].resolveTitle();
    list[3].isProgrammatic = true;  // a scripted run, hidden until the box is on
    publish(list);
    rig.prefs->setFavorites({list[2].id()});
    DashboardFilterBar bar(*state);
    QObject::connect(state.get(), &DashboardScreenState::changed, &bar, &DashboardFilterBar::refresh);
    bar.resize(1200, bar.heightForWidth(1200));
    const std::vector<std::string> unfiltered{list[0].id(), list[1].id(), list[2].id(), list[4].id()};
    ASSERT_EQ(visibleIDs(), unfiltered);

    struct Case {
        QString box;
        std::vector<std::string> on;
    };
    const std::vector<Case> cases{{"Named only", {list[1].id()}},
                                  {"Favorites only", {list[2].id()}},
                                  {"Include SDK & subagents", {list[0].id(), list[1].id(), list[2].id(), list[3].id(), list[4].id()}}};
    // All cases share one bar and one state, so each second press must bring back the unfiltered
    // list before the next case starts.
    for (const bool keyboard : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE((c.box + (keyboard ? " by keyboard" : " by mouse")).toStdString());
            auto press = [&] {
                // The box is looked up by its title for every press, because a change of state
                // refreshes the bar and may replace its controls.
                auto* box = dynamic_cast<CheckToggle*>(bar.control(c.box));
                ASSERT_NE(box, nullptr);
                if (keyboard) QTest::keyClick(box, Qt::Key_Space);
                else QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
            };
            press();
            EXPECT_EQ(visibleIDs(), c.on);
            // Looked up again for the same reason: the press has refreshed the bar.
            EXPECT_TRUE(dynamic_cast<CheckToggle*>(bar.control(c.box))->isOn());
            press();
            EXPECT_EQ(visibleIDs(), unfiltered);
            EXPECT_FALSE(dynamic_cast<CheckToggle*>(bar.control(c.box))->isOn());
        }
}

TEST(DeleteQuestionTest, NamesOneSessionByItsFirstFiftyCharactersOnOneLine) {
    SessionSummary s = makeSession(AgentID::codex, "x", 1);
    s.title = "first line of a long title\n\nthat goes on   and on over several lines to eighty chars";
    const DeleteQuestion q = deleteQuestion({s}, 0);
    // Runs of blanks and line breaks become single spaces before the cut. "first line of a long
    // title" is 26 characters, and " that goes on and on ove" brings it to 50, where the ellipsis
    // follows.
    EXPECT_EQ(q.title.toStdString(), "Delete “first line of a long title that goes on and on ove…”?");
    EXPECT_FALSE(q.message.contains("hidden"));
}

TEST_F(DashboardStateTest, RevealingAVanishedTranscriptWarnsAndAnOwnSchemeLinkAloneOpens) {
    std::vector<QString> revealed;
    auto& desk = SessionActions::desktop();
    auto saved = desk.reveal;
    auto savedToast = desk.toast;
    desk.reveal = [&](const QString& p) { revealed.push_back(p); };
    desk.toast = rig.model->appContext().toast;  // as the application sets it
    SessionSummary gone = list[0];
    gone.storage.path = "/nonexistent/tovarin/session.jsonl";
    state->revealTranscript(gone);
    EXPECT_TRUE(revealed.empty());
    ASSERT_TRUE(rig.toaster->message());
    EXPECT_EQ(*rig.toaster->message(), "Transcript file no longer exists");
    EXPECT_EQ(rig.toaster->kind(), Toaster::Kind::warning);
    SessionSummary here = list[0];
    // The rig's own directory stands for a transcript that exists; the check asks only whether the
    // path is there.
    here.storage.path = rig.dir.path().toStdString();
    state->revealTranscript(here);
    EXPECT_EQ(revealed, std::vector<QString>{rig.dir.path()});
    // The desktop hooks are shared beyond this test, and the replacement refers to a local list
    // that ends with it.
    desk.reveal = saved;
    desk.toast = savedToast;
}

// Some agents keep sessions where they cannot be renamed or deleted (Copilot's editor chats beside
// its command-line sessions): the dashboard and the delete command ask per session.
TEST(DashboardAbilitiesTest, RenameAndDeleteAskTheSession) {
    ModelRig rig;
    FakeProvider& reader = rig.addReader(AgentID::copilot);
    // The session with native id "editor" gets the agent's default capabilities less rename and
    // delete; any other session gets them whole.
    reader.perSession = [](const SessionSummary& s) {
        const auto all = ludrel::defaultDescriptor(AgentID::copilot).capabilities;
        return s.nativeID() == "editor" ? all.subtracting({ludrel::AgentCapabilities::rename, ludrel::AgentCapabilities::delete_}) : all;
    };
    rig.make();
    const SessionSummary cli = makeSession(AgentID::copilot, "cli", 2000);
    const SessionSummary editor = makeSession(AgentID::copilot, "editor", 1999);
    AgentStore& store = rig.model->feed().store(AgentID::copilot);
    store.apply(AgentStore::prepare({cli, editor}, {}, store.options(3000)), 3000);
    DashboardScreenState state(rig.dashboardParts(), rig.model->dashboards().of(AgentID::copilot), AgentID::copilot);

    EXPECT_TRUE(state.abilities(cli).canRename);
    EXPECT_TRUE(state.abilities(cli).canDelete);
    EXPECT_FALSE(state.abilities(editor).canRename);
    EXPECT_FALSE(state.abilities(editor).canDelete);

    // A mixed batch is not refused as a whole: the command-line session is deleted, and the editor
    // one never reaches the reader but comes back as unsupported.
    const DeleteOutcome outcome = rig.model->operations().deleteSessions(ludrel::SessionList{cli, editor});
    EXPECT_EQ(reader.deleted, std::vector<std::string>{cli.id()});
    EXPECT_EQ(outcome.unsupported.size(), 1u);
}

// The hero's limit bars follow the account the filter names; a filter left on an account that is gone
// falls back to the menu bar's account rather than emptying the slot; with two or more tracked accounts
// the bars name the account they are of, with one they do not.
TEST(DashboardLimitsTest, TheFilterAccountElseTheMenuBarsAndTheAccountNamedAmongSeveral) {
    ModelRig rig;
    rig.addReader(AgentID::claude);
    rig.make();
    rig.prefs->setLimitsConsent(AgentID::claude, true);
    auto account = [](const std::string& root, bool primary, const std::string& email) {
        ludrel::AgentAccount a;
        a.agent = AgentID::claude;
        a.root = root;
        a.isPrimary = primary;
        a.email = email;
        return a;
    };
    const auto home = account("/h/.claude", true, "me@home.example"), work = account("/h/.claude-work", false, "me@work.example");
    rig.accounts.setFoundForTesting(AgentID::claude, {{home, work}, {}});
    const double now = rig.model->feed().now();
    // Puts a reading straight into the limits service under the account's id. The two percentages
    // differ, so the figure shown tells whose bars they are.
    auto reading = [&](const ludrel::AgentAccount& a, double used) {
        ludrel::LimitWindow w(AgentID::claude, "five_hour", "Session", used, std::nullopt, std::nullopt, std::nullopt,
                              now + 3600, 300, ludrel::LimitWindow::Source::remote, now, std::nullopt, std::nullopt);
        rig.limits->snapshots[a.id()] =
            ludrel::LimitsSnapshot(AgentID::claude, a.tag(), {w}, std::nullopt, now, std::nullopt, now, false);
    };
    reading(home, 20);
    reading(work, 70);
    // The menu bar follows the work account, which is not the primary one, so a fallback to the
    // primary account would show 20% and fail.
    rig.prefs->setMenuBarAccounts({{"claude", work.id()}});
    DashboardState& choices = rig.model->dashboards().of(AgentID::claude);
    DashboardScreenState state(rig.dashboardParts(), choices, AgentID::claude);
    auto shown = [&] {
        const auto& limits = state.snapshot().limits;
        std::string out = limits.bars.empty() ? "none" : Fmt::percent(limits.bars.front().usedPercent).toStdString();
        if (limits.account) out += " " + limits.account->name.toStdString();
        return out;
    };
    EXPECT_EQ(shown(), "70% me@work.example") << "no filter: the menu bar's account";
    choices.setAccount(home.id());
    EXPECT_EQ(shown(), "20% me@home.example") << "the filter's account";
    // A well-formed id for the same agent that matches neither of the found accounts.
    choices.setAccount(ludrel::AccountTag::id(AgentID::claude, std::string("gone")));
    EXPECT_EQ(shown(), "70% me@work.example") << "a filter on an account that is gone";
    // Only the work account is found now. The filter names it, so the bars stay at 70% and just
    // the name goes.
    rig.accounts.setFoundForTesting(AgentID::claude, {{work}, {}});
    choices.setAccount(work.id());
    EXPECT_EQ(shown(), "70%") << "one tracked account is not named";
}

}  // namespace dashboard_state_tests
