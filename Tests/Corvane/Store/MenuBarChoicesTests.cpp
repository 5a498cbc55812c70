// The menu-bar choices over a root state of fake readers: which agents, agent, account and limits
// the item offers, and the names and colours of its limits; and the tray's live view of them.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Corvane/Store/MenuBarChoices.h"
#include "Corvane/Store/MenuBarLiveSource.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Support/AppFakes.h"

namespace menu_bar_choices_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

// One window of 300 minutes that resets in ten minutes. The time doubles as the moment of the
// reading, so it is fresh by the clock passed in. The caller picks the id under which the snapshot
// is stored, and that id decides whose limit it is.
ludrel::LimitsSnapshot snapshotAt(AgentID agent, double percent, double now) {
    ludrel::LimitsSnapshot snap;
    snap.windows = {ludrel::LimitWindow(agent, "five_hour", "Session", percent, std::nullopt, std::nullopt, std::nullopt,
                                        now + 600, 300, ludrel::LimitWindow::Source::remote, now, std::nullopt,
                                        std::nullopt)};
    return snap;
}

// Marked as signed in; root and the primary flag are what tell two accounts apart, also in their
// ids.
ludrel::AgentAccount codexAccount(const std::string& root, bool primary) {
    ludrel::AgentAccount a;
    a.agent = AgentID::codex;
    a.root = root;
    a.isPrimary = primary;
    a.signedIn = true;
    return a;
}

}  // namespace

TEST(MenuBarChoices, AgentsAgentAndPairFollowSessionsWindowsAndSettings) {
    ModelRig rig;
    // The sessions lie a minute before the fake wall clock, recent enough for their agents to be
    // offered.
    rig.addReader(AgentID::gemini).sessions = {makeSession(AgentID::gemini, "g", rig.clock.wall - 60)};
    rig.addReader(AgentID::copilot);  // installed, no sessions
    rig.addReader(AgentID::qwen).sessions = {makeSession(AgentID::qwen, "q", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    const MenuBarChoices& choices = model.menuBar();
    // The reference is taken before start and used throughout, so the choices must answer from the
    // present state at each call and cannot be a copy made once.
    EXPECT_EQ(choices.agent(), std::nullopt) << "nothing installed yet";
    EXPECT_TRUE(choices.limitIDs().empty());
    EXPECT_TRUE(choices.pairIDs().empty());
    model.start();
    rig.clock.drain();

    using Agents = std::vector<AgentID>;
    // Copilot is installed but has neither sessions nor windows, so it is left out until a
    // snapshot appears.
    EXPECT_EQ(choices.agents(), (Agents{AgentID::gemini, AgentID::qwen}));
    EXPECT_EQ(choices.agent(), AgentID::gemini) << "no windows anywhere: the first";
    // Written straight into the map with no signal sent, and the next call already sees it.
    // Copilot takes its place between the other two, not at the end.
    model.limits().snapshots["copilot"] = snapshotAt(AgentID::copilot, 30, rig.clock.wall);
    EXPECT_EQ(choices.agents(), (Agents{AgentID::gemini, AgentID::copilot, AgentID::qwen})) << "windows make it one";
    EXPECT_EQ(choices.agent(), AgentID::copilot) << "the first with windows";
    // An explicit choice wins over the rule of the first with windows: qwen has none and is
    // followed all the same.
    model.prefs().setMenuBarAgent(AgentID::qwen);
    EXPECT_EQ(choices.agent(), AgentID::qwen);
    model.prefs().setMenuBarAgent(AgentID::cursor);
    EXPECT_EQ(choices.agent(), AgentID::copilot) << "a choice that is no menu-bar agent is ignored";

    // Limits only of the agents whose vendors report them; qwen's are none.
    using Ids = std::vector<std::string>;
    EXPECT_EQ(choices.limitIDs(), (Ids{"gemini", "copilot"}));
    // The pair is settled when it is read. Qwen has no limit to offer, so one id is left, and the
    // gap is not filled with gemini although that is available.
    model.prefs().setMenuBarPair({"copilot", "qwen"});
    EXPECT_EQ(choices.pairIDs(), Ids{"copilot"}) << "half available: what remains";
    model.prefs().setMenuBarPair({"qwen", "cursor"});
    EXPECT_EQ(choices.pairIDs(), Ids{"copilot"}) << "nothing available: the followed agent's";

    EXPECT_EQ(choices.limitName("nobody~x"), "nobody~x") << "an id naming no agent keeps its text";
    // The colour needs a fallback of its own, because an unknown id leads to no agent theme.
    EXPECT_EQ(choices.limitColor("nobody~x"), Themes::corv().brand) << "no agent's colour: the app's own";
    EXPECT_EQ(choices.limitColor("copilot"), Themes::of(AgentID::copilot).brand);
}

TEST(MenuBarChoices, AccountsNameAndColourTheirLimitsOnlyWhenThereAreSeveral) {
    ModelRig rig;
    rig.addReader(AgentID::codex).sessions = {makeSession(AgentID::codex, "c", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();
    const auto home = codexAccount("/h/.codex", true), work = codexAccount("/h/.codex-work", false);
    // Replaces what was found for the agent, so each call gives the full list and not an addition.
    rig.accounts.setFoundForTesting(AgentID::codex, {{home}, {}});
    const MenuBarChoices& choices = model.menuBar();
    EXPECT_EQ(choices.limitName("codex"), "Codex") << "one tracked account: the agent's name";
    EXPECT_EQ(choices.limitColor("codex"), Themes::of(AgentID::codex).brand);

    rig.accounts.setFoundForTesting(AgentID::codex, {{home, work}, {}});
    // Custom names are stored under the key the accounts service gives, not under the account's
    // id. The blanks around the name are trimmed when it is shown.
    model.prefs().setAccountNames({{rig.accounts.key(work), "  Work  "}});
    EXPECT_EQ(choices.limitName(work.id()), "Codex · Work");
    // With two accounts the agent's brand colour would no longer tell them apart, so the account's
    // own colour is used.
    EXPECT_EQ(choices.limitColor(work.id()), rig.accounts.color(work));

    // The followed account: the pinned one, else the first with windows, else the first.
    EXPECT_EQ(choices.account(AgentID::codex)->id(), home.id());
    model.limits().snapshots[work.id()] = snapshotAt(AgentID::codex, 20, rig.clock.wall);
    EXPECT_EQ(choices.account(AgentID::codex)->id(), work.id());
    model.prefs().setMenuBarAccounts({{"codex", "codex~gone"}});
    EXPECT_EQ(choices.account(AgentID::codex)->id(), work.id()) << "a pinned account that is gone";
    // The pin holds even though home has no windows and work does. The stale pin above was passed
    // over without being an error.
    model.prefs().setMenuBarAccounts({{"codex", home.id()}});
    EXPECT_EQ(choices.account(AgentID::codex)->id(), home.id());
}

TEST(MenuBarLiveSource, ReadsTheRootStateAndSaysWhenItMoved) {
    ModelRig rig;
    rig.addReader(AgentID::gemini).sessions = {makeSession(AgentID::gemini, "g", rig.clock.wall - 60)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();
    MenuBarLiveSource source(model.appContext(), model.menuBar(), model.liveTracker(), model.feed(), nullptr);
    QSignalSpy changed(&source, &MenuBarLiveSource::changed);
    model.limits().snapshots["gemini"] = snapshotAt(AgentID::gemini, 64, rig.clock.wall);
    // Writing into the snapshots map tells nobody, so the test sends the signal itself. The metric
    // setter sends its own, which makes the two counted below: one for each source of change.
    Q_EMIT model.limits().changed();
    model.prefs().setMenuBarMetric(MenuBarMetric::todayCost);
    EXPECT_EQ(changed.count(), 2);

    const MenuBarLabel::Content today = MenuBarLabel::content(source);
    // No cost is known, and the label shows a zero instead of an empty text.
    EXPECT_EQ(today.text, "$0") << "no analytics: no cost yet";
    // The same source object gives the new metric's content, so nothing was kept from the call
    // before.
    model.prefs().setMenuBarMetric(MenuBarMetric::tightestLimit);
    const MenuBarLabel::Content limit = MenuBarLabel::content(source);
    EXPECT_EQ(limit.gauge.percent, 64);
    EXPECT_EQ(limit.detail, "Gemini CLI: Session 64%");
}

}  // namespace menu_bar_choices_tests
