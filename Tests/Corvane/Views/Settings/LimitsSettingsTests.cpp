// The Usage & Limits section over a limits service with scripted vendor reads: two Claude Code
// accounts whose readings fail (one message carrying Markdown, shown as written), a Codex reading, the
// consent that shows the error lines, the switches that live limits turned off disable, and the
// intervals offered.
#include "Corvane/Store/LimitsSettingsState.h"
#include "Corvane/Views/Settings/LimitsSettingsView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Settings/SettingsForm.h"
#include "Ludrel/Model/LimitsFailure.h"
#include "Support/AppFakes.h"
#include "Support/ShotBaseline.h"

namespace limits_settings_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

// Every account made here is a signed-in Claude one. The first test calls this again with the same
// arguments to recover an account's id, so the result must depend on nothing but the arguments.
ludrel::AgentAccount account(const std::string& root, bool primary, std::optional<std::string> email) {
    ludrel::AgentAccount a;
    a.agent = AgentID::claude;
    a.root = root;
    a.isPrimary = primary;
    a.email = std::move(email);
    a.signedIn = true;
    return a;
}

// The order of the members matters. They are built top to bottom, so the preferences exist before
// the accounts service that takes their address, and the accounts before the limits service. They
// are destroyed bottom to top, so the view goes before its state, the state before the services
// its context points to, and the temporary folder last.
struct Rig {
    QTemporaryDir dir;
    corvane::testing::FakeScheduler clock;
    Preferences prefs{dir.filePath("s.ini"), false};
    AccountsService accounts{&prefs};
    corvane::testing::FakeProvider claude{AgentID::claude, nullptr};
    corvane::testing::FakeProvider codex{AgentID::codex, nullptr};
    corvane::testing::FakeProvider gemini{AgentID::gemini, nullptr};
    LimitsService limits{accounts};
    AppContext context;
    std::unique_ptr<LimitsSettingsState> state;
    std::unique_ptr<LimitsSettingsView> view;

    Rig() {
        // The two roots are handed over before the limits service starts, so the first round of
        // fetches already sees both accounts. The second has no email, so its shown name has to
        // come from something else.
        accounts.setFoundForTesting(AgentID::claude, {{account("/h/.claude", true, "ana@example.org"),
                                                       account("/h/.claude-work", false, std::nullopt)},
                                                      {}});
        LimitsService::Services s;
        s.scheduler = &clock;
        s.prefs = &prefs;
        // The outcome depends on the agent and account: the primary Claude account fails with 401,
        // any other Claude call with 500, and the remaining agents get one window. The check on a
        // before a->isPrimary is needed because the account is optional; an empty one takes the
        // 500 path.
        s.fetch = [this](AgentID agent, const std::optional<ludrel::AgentAccount>& a, bool,
                         double) -> std::optional<RemoteLimits::Result> {
            if (agent == AgentID::claude) {
                if (a && a->isPrimary) throw ludrel::LimitsFailure{"The login has expired; run `claude` again.", {}, 401};
                throw ludrel::LimitsFailure{"See [the status page](https://status.example.org) **now**", {}, 500};
            }
            ludrel::LimitWindow w(agent, "five_hour", "Session", 10, {}, {}, {}, {}, 300,
                                  ludrel::LimitWindow::Source::remote, clock.now() - 240, {}, {});
            return RemoteLimits::Result{{w}, std::nullopt, std::nullopt, false};
        };
        limits.attach(s);
        // The host lists three agents, without Copilot, although the section shows a row for it
        // too. The last function falls through to the Gemini provider for anything that is neither
        // Claude nor Codex.
        limits.start(LimitsService::Host{
            [] { return std::vector<AgentID>{AgentID::claude, AgentID::codex, AgentID::gemini}; },
            [] { return ludrel::ProviderContext{}; },
            [this](AgentID a) { return a == AgentID::claude ? &claude : a == AgentID::codex ? &codex : &gemini; }});
        // Work on the fake scheduler runs only when driven, so this finishes the first fetches.
        // The failures and the readings are then in place before the state and the view are made.
        clock.drain();
        context.scheduler = &clock;
        context.prefs = &prefs;
        context.accounts = &accounts;
        context.limits = &limits;
        state = std::make_unique<LimitsSettingsState>(context);
        view = std::make_unique<LimitsSettingsView>(*state);
        // The rig makes this connection itself. Without it a change in the state would not reach
        // the view, and the tests that click a switch and then read the view would see the old
        // rows.
        QObject::connect(state.get(), &LimitsSettingsState::changed, view.get(), &LimitsSettingsView::refresh);
        view->resize(700, 760);
        view->show();
    }
};

}  // namespace

TEST(LimitsSettings, ErrorLinesFollowTheConsentAndStayPlainText) {
    Rig rig;
    ASSERT_EQ(rig.limits.lastError().size(), 2u) << "both Claude Code accounts failed";
    // The two failures were just asserted to exist, so the empty list can only come from the
    // missing consent and not from a lack of errors.
    EXPECT_TRUE(rig.view->errorLines().isEmpty()) << "no consent, no error lines";
    const QStringList statuses = rig.view->agentStatuses();
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(statuses.size(), 4) << "Claude Code, Codex, GitHub Copilot, Gemini CLI, installed or not";
    // One row stands for both Claude accounts, so only one message fits: the primary account's 401
    // text, not the 500 text of the second.
    EXPECT_EQ(statuses[0], "! The login has expired; run `claude` again.") << "the first failing account";
    EXPECT_EQ(statuses[1], "") << "Codex without a tracked account: no target, no status";
    EXPECT_EQ(statuses[3], "1 windows · just now");

    // The click has to store the consent and also bring the view up to date, since the test calls
    // no refresh before it reads the lines.
    SettingsForm::switchOf(rig.view.get(), "Read Claude Code's login")->click();
    EXPECT_TRUE(rig.prefs.limitsConsent(ludrel::AgentID::claude));
    const QStringList lines = rig.view->errorLines();
    ASSERT_EQ(lines.size(), 2);
    // The expected name is asked of the accounts service and not spelled out, so this test doesn't
    // depend on how names are chosen. The lookup goes by the id of an equal account built afresh.
    const QString name = QString::fromStdString(rig.accounts.visibleName(*rig.accounts.account(
        account("/h/.claude", true, "ana@example.org").id())));
    EXPECT_EQ(lines[0], name + ": The login has expired; run `claude` again.") << "with two accounts each line is named";
    // Only the end is compared, which leaves the name of the account without an email open. The
    // brackets and asterisks must come through unchanged.
    EXPECT_TRUE(lines[1].endsWith(": See [the status page](https://status.example.org) **now**"))
        << lines[1].toStdString();
    // Comparing strings can't prove this, because a QLabel returns its raw text whatever it
    // renders. Its default format, AutoText, would show text that looks like HTML as rich text, so
    // the format itself is checked.
    for (QLabel* l : rig.view->errorBox()->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

TEST(LimitsSettings, SwitchesIntervalsAndLiveLimitsOff) {
    Rig rig;
    auto* picker = rig.view->intervalPicker();
    QStringList titles;
    for (const PopupItem& item : picker->items()) titles << item.title;
    // Joining the titles checks their wording, number and order in one comparison.
    EXPECT_EQ(titles.join("|"), "2 minutes|5 minutes|10 minutes|30 minutes");
    // The settings file lies in a new temporary folder, so this is the value in force when nothing
    // has been stored.
    EXPECT_EQ(picker->currentTitle(), "5 minutes");
    // Runs the third item's action directly, without opening the popup: index 2 is "10 minutes",
    // hence 10.0 below.
    picker->items()[2].action();
    EXPECT_EQ(rig.prefs.refreshMinutes(), 10.0);

    // Looks the switch up anew on each call, because a change can rebuild the rows and leave a
    // kept pointer on an old one.
    auto agentSwitch = [&](const char* raw) {
        // The row on screen (rows of an earlier build wait hidden for their deletion).
        for (QWidget* row : rig.view->findChildren<QWidget*>(QString("agent:") + raw))
            if (row->isVisibleTo(rig.view.get())) return row->findChild<Switch*>();
        // The cast gives both returns the type Switch*; a bare nullptr would make the lambda's
        // return type ambiguous. Callers use the result unchecked, so a missing row ends the test
        // with a crash.
        return static_cast<Switch*>(nullptr);
    };
    agentSwitch("gemini")->click();
    // The preference stores the agents switched off, so turning a switch off adds its agent to the
    // set.
    EXPECT_TRUE(rig.prefs.remoteLimitsDisabled().contains(AgentID::gemini));

    SettingsForm::switchOf(rig.view.get(), "Fetch live limits from each vendor")->click();
    EXPECT_FALSE(rig.prefs.remoteLimits());
    for (const char* raw : {"claude", "codex", "copilot", "gemini"}) EXPECT_FALSE(agentSwitch(raw)->isEnabled()) << raw;
    // Enabled and checked are separate: the main switch greys out all four rows but must not
    // overwrite them. Gemini, turned off above, stays unchecked, while Codex stays checked.
    EXPECT_FALSE(agentSwitch("gemini")->isChecked()) << "the stored choice still shows";
    EXPECT_TRUE(agentSwitch("codex")->isChecked());
    EXPECT_TRUE(rig.view->findChild<QAbstractButton*>("refreshNow")->isEnabled());
}

TEST(SettingsScreenshots, LimitsTab) {
    Rig rig;
    rig.prefs.setLimitsConsent(ludrel::AgentID::claude, true);
    rig.view->resize(700, 700);
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        // Handling one event can post others, such as a layout change that leads to a repaint, so
        // a few rounds run before the picture is taken.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        // Each appearance has its own baseline, limits-light and limits-dark. Light is compared in
        // full detail, dark only as a thumbnail.
        EXPECT_TRUE(corvane::testing::matchesBaseline(corvane::testing::stillShot(rig.view.get()), "settings",
                                             QString("limits-") + (a == Appearance::dark ? "dark" : "light"),
                                             a == Appearance::light ? corvane::testing::ShotDetail::full
                                                                    : corvane::testing::ShotDetail::thumbnail));
    }
}

}  // namespace limits_settings_tests
