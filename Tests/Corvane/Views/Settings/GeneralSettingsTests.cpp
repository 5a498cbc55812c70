// The General and About sections over the real root state with a temporary settings file and home:
// the rows each menu-bar figure shows, the pair pickers' picks, the login item read back from its
// autostart entry (a failed write told in a toast), the updater's row, the terminals offered, the
// warning threshold's steps and the AI consents; the About section's agents and acknowledgements; and
// screenshots of both, light and dark.
#include "Corvane/Store/GeneralSettingsState.h"
#include "Corvane/Views/Settings/AboutSettingsView.h"
#include "Corvane/Views/Settings/GeneralSettingsView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/MenuBarPair.h"
#include "Corvane/Store/NavigationState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/SessionFeed.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Support/AppFakes.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/StepSlider.h"
#include "Corvane/Views/Components/Switch.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Settings/SettingsForm.h"
#include "Corvane/Views/Settings/SettingsView.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Ludrel/Update/UpdateFixtures.h"
#include "Support/ShotBaseline.h"

namespace general_settings_tests {

using namespace corvane;
using ludrel::AgentID;

namespace {

// Takes the items in menu order and whatever their kind, so a comparison with the result also
// checks the order and that nothing extra is listed.
QStringList titles(DropdownPickerBase* picker) {
    QStringList out;
    for (const PopupItem& item : picker->items()) out << item.title;
    return out;
}

// Chooses the item titled `title` of a picker as a click in its menu does.
void choose(DropdownPickerBase* picker, const QString& title) {
    // Returns as soon as the action has run. A pick can refresh the view, so the loop must not go
    // on through the picker's items afterwards. An item with the right title but no action is
    // passed over, and if none is left the test is marked as failed instead of going on unnoticed.
    for (const PopupItem& item : picker->items())
        if (item.title == title && item.action) return item.action();
    ADD_FAILURE() << "no item " << title.toStdString();
}

// Sets up the app model with a temporary settings folder and opens the General section over it.
// The state and the view can be replaced during a test through open(), while the model stays the
// same, so widgets found before such a call must be looked up again.
struct GeneralRig {
    corvane::testing::ModelRig rig;
    AppModel* model;
    std::unique_ptr<GeneralSettingsState> state;
    std::unique_ptr<GeneralSettingsView> view;

    explicit GeneralRig(std::function<void(corvane::testing::ModelRig&)> prepare = {}) {
        // Runs before the model is made, which is the moment to add readers or change what the
        // notification sink reports. An empty function is skipped.
        if (prepare) prepare(rig);
        model = &rig.make();
        // Set before the section opens, so the login item is looked for and written inside the
        // temporary folder and not in the autostart folder of whoever runs the tests.
        rig.prefs->setAutostartPathForTesting(rig.dir.filePath("config/autostart/tovarin.desktop"));
        model->start();
        open();
    }
    void open(const AppContext* context = nullptr) {
        // The view refers to the state, so it must go first; replacing the state under a living
        // view would leave that reference dangling. On the first call there is no view yet and the
        // reset does nothing.
        view.reset();
        // A null context means the model's own. A test passes another one to swap a single
        // service, as the updater test does.
        state = std::make_unique<GeneralSettingsState>(context ? *context : model->appContext(), model->menuBar(),
                                                       &model->feed());
        view = std::make_unique<GeneralSettingsView>(*state);
        QObject::connect(state.get(), &GeneralSettingsState::changed, view.get(), &GeneralSettingsView::refresh);
        view->resize(700, 1100);
        view->show();
    }
    Switch* toggle(const QString& label) const { return SettingsForm::switchOf(view.get(), label); }
    // The label must belong to a row of the open view, since the result is used without a null
    // check.
    bool rowEnabled(const QString& label) const { return SettingsForm::rowOf(view.get(), label)->isEnabled(); }
};

}  // namespace

// The picks of the two limit pickers, from the pair as shown, with choices A, B and C.
TEST(MenuBarPairPickers, PicksStartFromTheShownPair) {
    using V = std::vector<std::string>;
    // `first` tells which of the two pickers is used, `shown` is the pair on screen before the
    // pick, and `stored` is the pair that must come out. An empty `pick` stands for "None".
    struct Case {
        V shown;
        bool first;
        std::string pick;
        V stored;
    };
    // The result never names a limit twice and never leaves the first place empty. Picking B first
    // over A and B gives just B: the second moves up and its own place empties. Picking A second
    // over the same pair gives just A. Picking B second with nothing shown puts it in the first
    // place.
    const Case cases[] = {
        {{"A", "B"}, true, "C", {"C", "B"}}, {{"A", "B"}, true, "B", {"B"}},  {{"A", "B"}, false, "C", {"A", "C"}},
        {{"A", "B"}, false, "A", {"A"}},     {{"A", "B"}, false, "", {"A"}},  {{"A"}, true, "C", {"C"}},
        {{"A"}, false, "B", {"A", "B"}},     {{}, false, "B", {"B"}},
    };
    for (const Case& c : cases) {
        const V got = c.first ? MenuBarPair::pickedFirst(c.pick, c.shown) : MenuBarPair::pickedSecond(c.pick, c.shown);
        EXPECT_EQ(got, c.stored) << (c.first ? "first " : "second ") << c.pick << " over " << c.shown.size();
    }
}

TEST(GeneralSettings, RowsFollowTheMenuBarFigure) {
    GeneralRig g;
    const QString tightest = "The limit shown is the tightest of the agent (and account) you pick in the menu bar panel.";
    EXPECT_EQ(g.view->metricCaptions(), QStringList{tightest});
    EXPECT_EQ(titles(g.view->metricPicker()).join("|"),
              "Tightest limit|Two limits|Every account's limit|Agents working|Today's cost|Icon only");

    struct Case {
        const char* metric;
        int captions;
        bool pickers;
    };
    // "Two limits" comes last because the checks after the loop read the captions it leaves. It
    // expects no pickers, since no agent here has live limits.
    for (Case c : {Case{"Agents working", 0, false}, Case{"Today's cost", 0, false}, Case{"Icon only", 0, false},
                   Case{"Every account's limit", 1, false}, Case{"Two limits", 1, false}}) {
        choose(g.view->metricPicker(), c.metric);
        EXPECT_EQ(rawValue(g.rig.prefs->menuBarMetric()), c.metric);
        // Two limits counts one more than its table entry: the line that stands where the pickers
        // would be, and the figure's own caption, which makes 2.
        EXPECT_EQ(g.view->metricCaptions().size(), c.captions + (std::string(c.metric) == "Two limits" ? 1 : 0))
            << c.metric;
        EXPECT_EQ(g.view->firstLimitPicker() != nullptr, c.pickers) << c.metric;
    }
    // No agent with live limits here: the pickers' place says so.
    EXPECT_EQ(g.view->metricCaptions().front(), "No agent with live limits on this computer yet.");

    // The menu-bar item off greys the figure's row only.
    g.toggle("Show in menu bar")->click();
    EXPECT_FALSE(g.rig.prefs->showMenuBarExtra());
    EXPECT_FALSE(g.rowEnabled("Menu bar shows"));
    EXPECT_TRUE(g.view->metricCaptions().size() == 2 && g.view->metricCaptions()[1].startsWith("Two limits side by side"));
    // In Qt a label inside a disabled parent counts as disabled too, so an enabled caption proves
    // that it sits outside the greyed row.
    for (QLabel* l : g.view->findChildren<QLabel*>()) {
        if (l->text().startsWith("Two limits side by side")) EXPECT_TRUE(l->isEnabled());
    }
}

// The pickers over two agents with sessions whose limits are read from their vendors: what they show
// of the stored pair, then picks that store the new pair as the user's own.
TEST(GeneralSettings, PairPickersStoreThePick) {
    // The readers have to be in place before the model is made. Each gets one session dated a
    // minute before the rig's clock.
    GeneralRig g([](corvane::testing::ModelRig& rig) {
        for (AgentID agent : {AgentID::gemini, AgentID::copilot})
            rig.addReader(agent).sessions = {corvane::testing::makeSession(agent, "s", rig.clock.wall - 60)};
    });
    // The rig doesn't drain the clock itself. Without this the two agents would not have been
    // found yet, and there would be no limits to choose from.
    g.rig.clock.drain();
    g.rig.prefs->setMenuBarPair({"copilot"});
    g.rig.prefs->setMenuBarMetric(MenuBarMetric::twoLimits);
    // The choices don't follow the stored pair: only Copilot is stored, yet both are offered, with
    // Gemini first.
    ASSERT_EQ(g.model->menuBar().limitIDs(), (std::vector<std::string>{"gemini", "copilot"}));
    ASSERT_NE(g.view->firstLimitPicker(), nullptr);
    const QString gemini = QString::fromStdString(g.model->menuBar().limitName("gemini"));
    const QString copilot = QString::fromStdString(g.model->menuBar().limitName("copilot"));
    EXPECT_EQ(titles(g.view->firstLimitPicker()), (QStringList{gemini, copilot}));
    // Only the second picker offers "None". The first place is emptied by no pick of its own.
    EXPECT_EQ(titles(g.view->secondLimitPicker()), (QStringList{"None", gemini, copilot}));
    EXPECT_EQ(g.view->firstLimitPicker()->currentTitle(), copilot);
    EXPECT_EQ(g.view->secondLimitPicker()->currentTitle(), "None");

    choose(g.view->secondLimitPicker(), gemini);
    // The pick is added to the pair as shown: Copilot keeps the first place and Gemini takes the
    // second.
    EXPECT_EQ(g.rig.prefs->menuBarPair(), (std::vector<std::string>{"copilot", "gemini"}));
    choose(g.view->firstLimitPicker(), gemini);  // the second moves up, the second place empties
    EXPECT_EQ(g.rig.prefs->menuBarPair(), std::vector<std::string>{"gemini"});
    EXPECT_EQ(g.view->secondLimitPicker()->currentTitle(), "None");
    // With nothing to choose from there were two captions. Now the pickers take the place of the
    // first.
    EXPECT_EQ(g.view->metricCaptions().size(), 1) << "the pickers, then the figure's caption";
}

TEST(GeneralSettings, LaunchAtLoginIsReadBackAndAFailureIsTold) {
    GeneralRig g;
    const QString entry = g.rig.dir.filePath("config/autostart/tovarin.desktop");
    Switch* login = g.toggle("Launch at login");
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(login->isChecked());
    login->click();
    EXPECT_TRUE(login->isChecked());
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match a whole line, so a longer key or another value
    // would not pass.
    EXPECT_TRUE(f.readAll().contains("\nX-GNOME-Autostart-enabled=true\n"));
    f.close();
    login->click();
    // Switching off deletes the entry; it doesn't leave one behind that says false.
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(g.rig.toasts.empty());

    // The autostart folder's place is a file: nothing can be written, the switch goes back and says so.
    QFile blocker(g.rig.dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder can't be created beneath a regular file, whatever rights the user has, so the write
    // fails even when the tests run as root. Taking away write permission would not stop root.
    g.rig.prefs->setAutostartPathForTesting(g.rig.dir.filePath("blocked/autostart/tovarin.desktop"));
    login->click();
    // The switch shows what is really on disk, not what was clicked, so it returns to off when no
    // entry could be written.
    EXPECT_FALSE(login->isChecked());
    ASSERT_EQ(g.rig.toasts.size(), 1u);
    EXPECT_EQ(g.rig.toasts[0].first, "Couldn't add Tovarin to the programs started at login.");
    EXPECT_EQ(g.rig.toasts[0].second, ToastKind::error);
}

TEST(GeneralSettings, SwitchesWriteTheirKeysAndTheThresholdSteps) {
    GeneralRig g;
    // Each row holds a function and not a value, because the preference is read twice: on before
    // the click and off after it.
    const std::pair<const char*, std::function<bool()>> rows[] = {
        {"Show estimated cost", [&] { return g.rig.prefs->showCost(); }},
        {"When an agent finishes working", [&] { return g.rig.prefs->notifyFinished(); }},
        {"When a usage limit gets close", [&] { return g.rig.prefs->notifyLimits(); }},
        {"Check for updates automatically", [&] { return g.rig.prefs->autoCheckUpdates(); }},
    };
    for (const auto& [label, value] : rows) {
        Switch* s = g.toggle(label);
        ASSERT_NE(s, nullptr) << label;
        EXPECT_TRUE(value()) << label;
        s->click();
        EXPECT_FALSE(value()) << label;
        EXPECT_FALSE(s->isChecked()) << label;
    }
    // The loop has left all of its switches off. These two checks rely on that: automatic update
    // checks are off, so the caption shows, and limit notifications are off, so the threshold's
    // row is greyed.
    EXPECT_TRUE(g.view->manualUpdatesCaptionShown()) << "shown exactly while automatic checks are off";
    EXPECT_FALSE(g.rowEnabled("Warn at")) << "no threshold without limit notifications";
    // The second click on this switch, which turns it on again.
    g.toggle("When a usage limit gets close")->click();
    EXPECT_TRUE(g.rowEnabled("Warn at"));

    StepSlider* slider = g.view->warnSlider();
    EXPECT_EQ(g.view->warnText(), "80%");
    // The slider runs from 50 to 95 in steps of 5. End goes to 95, one more step to the right
    // stays there instead of passing the top, Home goes to 50, and a step from there gives 55.
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(g.rig.prefs->limitWarn(), 95.0);
    EXPECT_EQ(g.view->warnText(), "95%");
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(g.rig.prefs->limitWarn(), 95.0);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(g.view->warnText(), "50%");
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(g.rig.prefs->limitWarn(), 55.0);
    // A stored value off the steps shows on the nearest one.
    g.rig.prefs->setLimitWarn(83.0);
    // 83 lies 3 above the step at 80 and 2 below the one at 85, so it shows as 85%.
    EXPECT_EQ(g.view->warnText(), "85%");

    // The theme applies through the store.
    const QRectF dark = g.view->themeRow()->segmentRect(2);
    // Segments count from 0, so index 2 is the third one, dark. The click goes to the middle of
    // its rectangle and takes the same way through the widget as a user's click.
    QTest::mouseClick(g.view->themeRow(), Qt::LeftButton, {}, dark.center().toPoint());
    EXPECT_EQ(g.rig.prefs->appearance(), AppearanceMode::dark);
}

TEST(GeneralSettings, ACaptionTellsWhenNoNotificationServiceAnswers) {
    for (const bool answers : {true, false}) {
        // The sink's answer is set before the model and the section exist, so the section is built
        // with it. Each pass has a rig of its own.
        GeneralRig g([answers](corvane::testing::ModelRig& r) { r.sink.isAvailable = answers; });
        auto* caption = g.view->findChild<QLabel*>("notificationsUnavailable");
        ASSERT_NE(caption, nullptr);
        // The caption's widget is there in both cases and is only hidden or shown, so finding it
        // says nothing yet; its visibility is what counts.
        EXPECT_EQ(caption->isVisibleTo(g.view.get()), !answers) << answers;
        // The switches still write their keys for a desktop that gains a service later.
        g.toggle("When an agent finishes working")->click();
        EXPECT_FALSE(g.rig.prefs->notifyFinished()) << answers;
    }
}

TEST(GeneralSettings, TerminalsOfferedWithTheMissingOnesMarked) {
    QTemporaryDir bin;
    QFile ghostty(bin.filePath("ghostty"));
    ASSERT_TRUE(ghostty.open(QIODevice::WriteOnly));
    ghostty.write("#!/bin/sh\n");
    ghostty.close();
    // The empty script needs the execute permission, since a program looked up on PATH has to be
    // executable.
    ghostty.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // PATH is cut down to this one folder, so the terminals installed on the machine running the
    // test can't change the list. It has to happen before the rig is made.
    qputenv("PATH", bin.path().toUtf8());
    GeneralRig g;
    const QString terminals = titles(g.view->terminalPicker()).join("|");
    // The environment belongs to the whole process, so PATH is put back at once. The titles have
    // been read by then, and no check that could end the test early stands between the change and
    // this line.
    qputenv("PATH", path);
    // "Terminal" is the first terminal found of the desktop's candidates, Ghostty among them.
    EXPECT_EQ(terminals, "Terminal|Ghostty|Warp (not installed)") << "no iTerm on Linux";
    choose(g.view->terminalPicker(), "Ghostty");
    EXPECT_EQ(g.rig.prefs->terminal(), TerminalApp::ghostty);

    // A settings file that still holds iTerm lists it, marked.
    g.rig.prefs->setTerminal(TerminalApp::iterm);
    // iTerm was missing from the list above. It appears only because it is the stored choice, so
    // the picker can still show what is set.
    EXPECT_TRUE(titles(g.view->terminalPicker()).contains("iTerm (not installed)"));
}

TEST(GeneralSettings, AIConsentsCanBeWithdrawn) {
    GeneralRig g;
    auto* withdraw = g.view->findChild<QAbstractButton*>("withdrawConsents");
    ASSERT_NE(withdraw, nullptr);
    EXPECT_FALSE(withdraw->isVisibleTo(g.view.get())) << "nothing to withdraw yet";
    g.rig.prefs->setAiConfirmedEngines({"claude"});
    // The consent was written straight to the settings, so the button must appear through the
    // view's own refresh. The same button is shown and hidden throughout, which is why the pointer
    // found at the start still serves.
    ASSERT_TRUE(withdraw->isVisibleTo(g.view.get()));
    withdraw->click();
    EXPECT_TRUE(g.rig.prefs->aiConfirmedEngines().empty());
    EXPECT_FALSE(withdraw->isVisibleTo(g.view.get()));
}

// The updater's row: the version, Check Now only while idle, and the status line.
TEST(GeneralSettings, UpdatesRowFollowsTheUpdater) {
    GeneralRig g;
    auto env = std::make_shared<ludrel::testing::FakeUpdateEnvironment>();
    Updater::Options options;
    options.scripted = true;  // its sample states; it checks nothing
    Updater updater(env, options);
    // A copy of the model's context in which only the updater differs; the model itself keeps its
    // own.
    AppContext context = g.model->appContext();
    context.updater = &updater;
    // Builds a new state and view around that context. The ones the rig's constructor made are
    // gone after this.
    g.open(&context);
    ASSERT_NE(g.view->checkNowButton(), nullptr);
    EXPECT_TRUE(g.view->checkNowButton()->isEnabled());
    EXPECT_EQ(g.view->updateLineText(), "");
    // Moves the updater to a sample state without any download. The open row has to follow by
    // itself: the button goes grey and the line gets its text.
    updater.debugShow("downloading");
    EXPECT_FALSE(g.view->checkNowButton()->isEnabled());
    EXPECT_TRUE(g.view->updateLineText().startsWith("Downloading")) << g.view->updateLineText().toStdString();
}

TEST(SettingsScreen, OpensOnTheAskedTabOrKeepsTheCurrentOne) {
    corvane::testing::ModelRig rig;
    AppModel& model = rig.make();
    // Set before the window is made, so the main window comes up for a user who is past the
    // first-run steps.
    model.prefs().setOnboarded(true);
    model.start();
    // makeMainWindow hands over a plain pointer, and the test owns the window from here. It is
    // declared after the rig, so it is destroyed before the model it shows.
    std::unique_ptr<RootView> window(makeMainWindow(model));
    window->resize(1100, 760);
    window->show();
    model.navigation().openSettings();
    QApplication::processEvents();
    auto* screen = dynamic_cast<SettingsView*>(window->findChild<QWidget*>("screen:Settings"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->tab(), SettingsTab::general);
    ASSERT_NE(screen->content(), nullptr);
    EXPECT_EQ(screen->content()->objectName(), "settings:general");
    model.navigation().openSettings(SettingsTab::about);
    EXPECT_EQ(screen->content()->objectName(), "settings:about");
    // Tabs count from 0, so About is the fifth. The row's selection has to move along with the
    // content.
    EXPECT_EQ(screen->tabRow()->selectedIndex(), 4);
    model.navigation().openSettings();
    EXPECT_EQ(screen->tab(), SettingsTab::about) << "no tab keeps the current one";
}

TEST(AboutSettings, AgentsAndAcknowledgements) {
    // The agents are left empty here and filled in on the next line. The version line puts the
    // build number in brackets: "1.8.0" and 212 give "Version 1.8.0 (212)".
    AboutSettingsView::Info info{"Tovarin", AboutSettingsView::versionLine("1.8.0", 212), {}, Notices::credits()};
    info.agents.assign(ludrel::allAgentIDs().begin(), ludrel::allAgentIDs().end());
    AboutSettingsView view(info);
    view.resize(700, 900);
    view.show();
    EXPECT_EQ(info.version, "Version 1.8.0 (212)");
    const QStringList agents = view.agentNames();
    ASSERT_EQ(agents.size(), int(ludrel::allAgentIDs().size()));
    EXPECT_EQ(agents.front().toStdString(), ludrel::defaultDescriptor(ludrel::allAgentIDs().front()).name);
    // The order counts as much as the names, because the calls below pick a credit by its
    // position: 0 is Inter, 2 Martian Mono, 3 Lucide, 5 LobeHub Icons and 6 the LiteLLM price
    // table.
    EXPECT_EQ(view.creditNames().join("|"),
              "Inter|JetBrains Mono|Martian Mono|Lucide|Simple Icons|LobeHub Icons|LiteLLM model price table|Other agent marks");
    // Every bundled licence is read whole from the resources, not the fallback line.
    EXPECT_TRUE(view.creditText(0).contains("SIL OPEN FONT LICENSE")) << view.creditText(0).left(200).toStdString();
    EXPECT_TRUE(view.creditText(2).contains("SIL OPEN FONT LICENSE")) << "Martian Mono's own licence";
    EXPECT_TRUE(view.creditText(3).startsWith("ISC License"));
    EXPECT_TRUE(view.creditText(5).contains("Copyright (c) 2023 LobeHub")) << "LobeHub's own licence";
    EXPECT_TRUE(view.creditText(6).contains("Permission is hereby granted, free of charge"));
    // A credit starts closed, and the toggle opens it.
    EXPECT_FALSE(view.creditOpen(1));
    view.toggleCredit(1);
    EXPECT_TRUE(view.creditOpen(1));
}

TEST(AboutSettings, AMissingOrBrokenLicenceFallsBackToItsLine) {
    QTemporaryDir dir;
    QFile bad(dir.filePath("bad.txt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The bytes FF and FE can't occur in valid UTF-8. The file opens and reads without trouble, so
    // only a check of its decoding can find it broken; the whole text is then given up, not just
    // the bad bytes.
    bad.write("Copyright \xff\xfe broken");
    bad.close();
    EXPECT_EQ(Notices::licenseText(dir.filePath("absent.txt"), "fallback"), "fallback");
    EXPECT_EQ(Notices::licenseText(dir.filePath("bad.txt"), "fallback"), "fallback");
    // A folder's path exists, so testing for existence alone would not lead to the fallback.
    EXPECT_EQ(Notices::licenseText(dir.path(), "fallback"), "fallback") << "a folder";
}

// ---- screenshots, light and dark, against Tests/fixtures/shots/settings/ ----

namespace {

// Takes a view in both appearances and compares the light one in full and the dark one as a
// thumbnail. With a rig, the appearance goes through the stored preference, as a user's choice
// would; a view without a model passes null and has it applied directly.
void shootBoth(QWidget* view, corvane::testing::ModelRig* rig, const QString& name) {
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        if (rig) rig->prefs->setAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        else applyAppearance(a == Appearance::dark ? AppearanceMode::dark : AppearanceMode::light);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QImage shot = corvane::testing::stillShot(view);
        EXPECT_TRUE(corvane::testing::matchesBaseline(shot, "settings", name + (a == Appearance::dark ? "-dark" : "-light"),
                                             a == Appearance::light ? corvane::testing::ShotDetail::full
                                                                    : corvane::testing::ShotDetail::thumbnail));
    }
}

}  // namespace

TEST(SettingsScreenshots, GeneralTab) {
    GeneralRig g;
    // The rig has no agents, so the picture shows this figure with the line that stands in for the
    // pickers.
    g.rig.prefs->setMenuBarMetric(MenuBarMetric::twoLimits);
    // One confirmed engine makes the button for withdrawing consents visible, so the picture
    // includes it.
    g.rig.prefs->setAiConfirmedEngines({"claude"});
    g.view->resize(700, 1180);
    shootBoth(g.view.get(), &g.rig, "general");
}

TEST(SettingsScreenshots, AboutTab) {
    // A fixed version and build number keep the picture the same from one release to the next.
    AboutSettingsView::Info info{"Tovarin", AboutSettingsView::versionLine("0.1.0", 1), {}, Notices::credits()};
    info.agents.assign(ludrel::allAgentIDs().begin(), ludrel::allAgentIDs().end());
    AboutSettingsView view(info);
    view.resize(700, 720);
    view.show();
    // Opens the entry at index 4, Simple Icons, so the picture also covers a credit with its text
    // unfolded.
    view.toggleCredit(4);
    shootBoth(&view, nullptr, "about");
}

}  // namespace general_settings_tests
