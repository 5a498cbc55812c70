// The words of a scripted run applied one by one to a root state of fakes: the state each leaves, the
// files it writes, the events it posts, and the steps whose input is missing or wrong doing nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Dev/Diagnostics/WidgetShots.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Store/UsageState.h"
#include "CorvaneTheme/Appearance.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Support/AppFakes.h"
#include "Support/FileText.h"

namespace script_words_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;

namespace {

// Applies one step's word to a root state without a tray; the work it leaves running is joined
// before this returns.
void applyStep(AppModel& model, const QString& shotsDir, const QString& text) {
    // The table is built on the first call and shared by every later step of the process,
    // whichever test applies it.
    static const ScriptWords words = ScriptWords::standard();
    const ScriptStep step = ScriptStep::parse(text);
    // An unknown word gives a null pointer. The assertion returns from this helper only: the word
    // is not applied, and the calling test goes on, already marked as failed.
    const ScriptWords::Apply* apply = words.apply(step.word);
    ASSERT_NE(apply, nullptr) << text.toStdString();
    // The context lives for this one step, so nothing a step leaves in it reaches the next. What
    // one step hands to another has to sit in the model, in static state or in the shots folder.
    ScriptContext c{model, nullptr, shotsDir, {}};
    (*apply)(step, c);
}

// One Codex reader, a built model and a folder of its own for each test. The reader is added
// before make() builds the model, and the folder starts empty, so a test can count the files and
// log lines its steps write.
struct WordRig {
    ModelRig rig;
    QTemporaryDir shots;

    WordRig() {
        rig.addReader(AgentID::codex);
        rig.make();
        // The folder is set here for DebugSnapshots and passed again in each step's context. Both
        // must name the same place, because the tests look for every output under shots.
        DebugSnapshots::setShotsDir(shots.path());
    }
    // The body runs before the members are destroyed, so the static setting no longer names the
    // folder by the time QTemporaryDir removes it.
    ~WordRig() { DebugSnapshots::setShotsDir({}); }

    void apply(const QString& text) { applyStep(*rig.model, shots.path(), text); }

    // Five sessions shown on the Codex dashboard, newest first.
    std::vector<std::string> showSessions() {
        // The list is put straight onto the dashboard without a feed run. The ids are returned in
        // the same order, so ids[0] is the first session shown, and a step that takes two sessions
        // takes ids[0] and ids[1].
        std::vector<ludrel::SessionRef> shown;
        std::vector<std::string> ids;
        for (int i = 0; i < 5; ++i) {
            ludrel::SessionSummary s;
            s.setAgent(AgentID::codex);
            s.setNativeID("s" + std::to_string(i));
            shown.push_back(std::make_shared<const ludrel::SessionSummary>(s));
            ids.push_back(shown.back()->id());
        }
        rig.model->dashboards().of(AgentID::codex).setVisible(shown);
        return ids;
    }
};

// Windows of earlier tests may still be kept and shown: the main window a step finds is this one.
void onlyVisible(QWidget& window) {
    // Tracking starts before the window is shown, and every other tracked window is then hidden.
    // The last assertion checks that the steps' own lookup finds this window, since a step is
    // given no window and would otherwise act on another one.
    DebugSnapshots::trackWindows();
    window.show();
    for (QWidget* w : DebugSnapshots::windows())
        if (w != &window) w->hide();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(DebugSnapshots::mainWindow(), &window);
}

}  // namespace

TEST(ScriptWords, DashboardAndSettingsWordsChangeWhatTheySayAndNothingOnBadInput) {
    WordRig r;
    const auto ids = r.showSessions();
    Preferences& prefs = r.rig.model->prefs();
    DashboardState& d = r.rig.model->dashboards().of(AgentID::codex);
    // This favorite belongs to no session on the dashboard. It has to survive both the step that
    // marks two sessions and the one that marks none, which shows that the word changes only the
    // sessions shown.
    prefs.setFavorites({"kept-elsewhere"});
    using Set = std::set<std::string>;

    struct Case {
        const char* step;
        std::function<void()> check;
    };
    // The cases run in order on one rig, and many expect what an earlier one left, so moving one
    // can break those after it. Bad input does not act alike everywhere: "lite:yes" turns the
    // setting off and "theme:dark" falls back to system, as the name must match exactly, while
    // "favorite:codex:x" changes nothing. In "selecting:codex:off:9" the count stops at the five
    // sessions shown, and an unreadable count selects none.
    const std::vector<Case> cases{
        {"lite", [&] { EXPECT_FALSE(prefs.liteCards()); }},
        {"lite:on", [&] { EXPECT_TRUE(prefs.liteCards()); }},
        {"lite:yes", [&] { EXPECT_FALSE(prefs.liteCards()); }},
        {"theme:dark", [&] { EXPECT_EQ(prefs.appearance(), AppearanceMode::system); }},
        {"theme:Dark", [&] { EXPECT_EQ(prefs.appearance(), AppearanceMode::dark); }},
        {"selecting:codex:on", [&] { EXPECT_TRUE(d.selecting()); EXPECT_TRUE(d.selected().empty()); }},
        {"selecting:codex:on:3", [&] { EXPECT_EQ(d.selected(), (Set{ids[0], ids[1], ids[2]})); }},
        {"selecting:codex:off:9", [&] { EXPECT_FALSE(d.selecting()); EXPECT_EQ(d.selected().size(), 5u); }},
        {"selecting:codex:on:x", [&] { EXPECT_TRUE(d.selected().empty()); }},
        {"selecting:nobody:on:2", [&] { EXPECT_TRUE(d.selected().empty()); }},
        {"favorite:codex:2", [&] { EXPECT_EQ(prefs.favorites(), (Set{"kept-elsewhere", ids[0], ids[1]})); }},
        {"favorite:codex:x", [&] { EXPECT_EQ(prefs.favorites().size(), 3u); }},
        {"favorite:codex:0", [&] { EXPECT_EQ(prefs.favorites(), Set{"kept-elsewhere"}); }},
        {"dashfilter:codex:favorites:on", [&] { EXPECT_TRUE(d.favoritesOnly()); }},
        {"dashfilter:codex:named:on", [&] { EXPECT_TRUE(d.namedOnly()); }},
        {"dashfilter:codex:favorites", [&] { EXPECT_TRUE(d.favoritesOnly()); }},
        {"dashfilter:codex:colour:off", [&] { EXPECT_TRUE(d.favoritesOnly()); EXPECT_TRUE(d.namedOnly()); }},
        {"barmetric:two", [&] { EXPECT_EQ(prefs.menuBarMetric(), MenuBarMetric::twoLimits); }},
        {"barmetric:every", [&] { EXPECT_EQ(prefs.menuBarMetric(), MenuBarMetric::everyAccount); }},
        {"barmetric", [&] { EXPECT_EQ(prefs.menuBarMetric(), MenuBarMetric::tightestLimit); }},
        {"barpair:claude/five++codex/week", [&] {
             // The double plus divides the argument into two texts, and the slash inside each is
             // kept.
             EXPECT_EQ(prefs.menuBarPair(), (Preferences::Texts{"claude/five", "codex/week"}));
         }},
        {"baraccount:0", [&] { EXPECT_TRUE(prefs.menuBarAccounts().empty()); }},  // Claude Code has no account here
        {"addfolder:codex:/work/other-codex", [&] {
             // Folders are kept as a list under the agent's name. The next case names an unknown
             // agent and must leave this one entry as it is.
             EXPECT_EQ(prefs.accountFolders(), (Preferences::FolderMap{{"codex", {"/work/other-codex"}}}));
         }},
        {"addfolder:nobody:/x", [&] { EXPECT_EQ(prefs.accountFolders().size(), 1u); }},
        {"mark:sampler", [&] { EXPECT_TRUE(QFile::exists(r.shots.filePath("sampler.started"))); }},
        {"mark", [&] { EXPECT_EQ(QDir(r.shots.path()).entryList(QDir::Files), QStringList{"sampler.started"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        r.apply(c.step);
        c.check();
    }
}

TEST(ScriptWords, ToastsAndDialogsShowTheirSamples) {
    WordRig r;
    Toaster& toaster = *r.rig.toaster;
    // All four end in the same sample: no kind, an unknown kind, and the "cantdelete" kind when it
    // has no session to speak of.
    for (const char* step : {"toasttest", "toasttest:other", "toasttest:cantdelete", "toasttest:cantdelete:codex"}) {
        r.apply(step);  // Codex's store has no session, so the last falls back too
        EXPECT_EQ(toaster.message(), "Saved corvane.md to Downloads") << step;
        // The message alone would not show a missing button, so the action is checked for each
        // step as well.
        ASSERT_TRUE(toaster.action()) << step;
    }
    r.apply("toasttest:long");
    EXPECT_EQ(toaster.message(), "Renamed — Claude Code shows it when the session reopens");
    EXPECT_EQ(toaster.action()->title, "Copy /rename");

    OverlayCenter& center = OverlayCenter::main();
    // The overlay center is shared by the whole process. Clearing it first means that the modal
    // state seen below comes from this step, and clearing it afterwards keeps the dialog from
    // staying open over later tests.
    center.dismissAll();
    r.apply("dialogtest");
    EXPECT_TRUE(center.isModal());
    center.dismissAll();
}

TEST(ScriptWords, MenuKeysListCtrlShortcutsAndTheSidebarItem) {
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("&File");
    file->addAction("&Find", QKeySequence(Qt::CTRL | Qt::Key_F), [] {})->setObjectName("find");
    file->addAction("Refresh All", QKeySequence(Qt::CTRL | Qt::Key_R), [] {});
    file->addAction("Save", QKeySequence(Qt::ALT | Qt::Key_S), [] {});
    QMenu* view = window.menuBar()->addMenu("View");
    QAction* sidebar = view->addAction("Toggle Sidebar", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), [] {});
    // A disabled item is still listed, and only its enabled text changes.
    sidebar->setEnabled(false);
    QMenu* go = view->addMenu("Go");
    go->addAction("Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma), [] {});
    // A line holds the path of menu titles without their ampersands, the shortcut, the object name
    // or "-" when there is none, and the enabled state. "Refresh All" with Ctrl+R and "Save" with
    // Alt+S are both left out, so a Ctrl shortcut alone does not put an item on the list.
    EXPECT_EQ(menuKeyLines(window.menuBar()),
              QStringList({"File › Find  Ctrl+F  action=find  enabled=true",
                           "View › Toggle Sidebar  Ctrl+Alt+B  action=-  enabled=false",
                           "View › Go › Settings…  Ctrl+,  action=-  enabled=true"}));
    EXPECT_TRUE(menuKeyLines(nullptr).isEmpty());
}

TEST(ScriptWords, ClicksArePostedToTheWidgetUnderThePointFromTheContentsTopLeft) {
    WordRig r;
    // Positions are recorded in the target's own coordinates, so the expected points show both
    // which widget was hit and how the step's point was mapped onto it.
    struct Target final : QWidget {
        std::vector<std::pair<QEvent::Type, QPoint>> seen;
        void mousePressEvent(QMouseEvent* e) override { seen.emplace_back(e->type(), e->position().toPoint()); }
        void mouseReleaseEvent(QMouseEvent* e) override { seen.emplace_back(e->type(), e->position().toPoint()); }
        void contextMenuEvent(QContextMenuEvent* e) override { seen.emplace_back(e->type(), e->pos()); }
    };
    QMainWindow window;
    // Where the menu bar is drawn inside the window it pushes the central widget down. A point
    // measured from the window's corner instead of the content's would then be off by the bar's
    // height.
    window.menuBar()->addMenu("File");
    auto* content = new QWidget;
    auto* target = new Target;
    target->setParent(content);
    // The target covers x 800 to 859 and y 50 to 499 of the content. The click at 810, 60
    // therefore lands at 10, 10 inside it, and the right click at the fallback x of 820 and y 100
    // lands at 20, 50.
    target->setGeometry(800, 50, 60, 450);
    window.setCentralWidget(content);
    window.resize(900, 560);
    onlyVisible(window);

    r.apply("click:30");  // one coordinate: nothing
    r.apply("click:810:60");
    r.apply("rightclick:x:100");  // x unreadable: 820
    // The events are posted, not sent, so the target sees none of them until the event loop runs.
    QTest::qWait(50);
    using E = std::pair<QEvent::Type, QPoint>;
    // A left click is a press and a release, and a right click is a press and a context menu
    // request. The exact list also shows that the step with one coordinate posted nothing.
    EXPECT_EQ(target->seen, (std::vector<E>{{QEvent::MouseButtonPress, {10, 10}},
                                            {QEvent::MouseButtonRelease, {10, 10}},
                                            {QEvent::MouseButtonPress, {20, 50}},
                                            {QEvent::ContextMenu, {20, 50}}}));
}

TEST(ScriptWords, FilmKeepsTheLeftStripOfEachFrame) {
    WordRig r;
    QWidget window;
    window.resize(500, 200);
    onlyVisible(window);
    // An unreadable frame count and a missing last number each make the step do nothing. Only the
    // third step films, which is why three files are awaited and not more.
    r.apply("film:f:x:20");
    r.apply("film:f:3");
    r.apply("film:f:3:20");
    QStringList files;
    // The frames are taken and written after the step has returned, so the folder is polled for up
    // to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        files = QDir(r.shots.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
        return files.size() == 3;
    }, 20000));
    // The two-digit frame number comes before the time in the name, so sorting by name gives the
    // order of filming: f-00, f-01, f-02.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(files[i].startsWith(QStringLiteral("f-0%1-").arg(i))) << files[i].toStdString();
    EXPECT_TRUE(files[0].endsWith("ms.png"));
    const QImage first(r.shots.filePath(files[0]));
    // Of the 500 points of width the left 340 are kept, and the full height of 200. Files hold
    // device pixels, so at a ratio of 2 a frame is 680 by 400.
    EXPECT_EQ(first.width(), int(340 * window.devicePixelRatio()));
    EXPECT_EQ(first.height(), int(200 * window.devicePixelRatio()));
}

TEST(ScriptWords, MenuTestOpensTheSampleMenuAndMenuKeyDrivesIt) {
    WordRig r;
    QWidget window;
    window.resize(1000, 600);
    onlyVisible(window);
    r.apply("menukey:escape");  // no menu: nothing
    r.apply("menutest");
    // The pointer is kept to recognize this very menu after the key has been applied.
    MenuPanel* menu = PopupMenu::current();
    ASSERT_NE(menu, nullptr);
    r.apply("menukey:escape");
    // The order of the two conditions matters: the menu may be gone once it is no longer the
    // current one, so its visibility is asked only while it still is.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PopupMenu::current() != menu || !menu->isVisible(); }, 5000));
}

TEST(ScriptWords, OffscreenSamplesAreDrawnAtTwicePoints) {
    WordRig r;
    r.apply("panelsize");
    const QString log = fileText(r.shots.filePath("log.txt"));
    // The pattern spans the whole log, so the step must have written exactly one line: three sizes
    // and the time taken.
    EXPECT_TRUE(QRegularExpression("^panelsize: \\d+x\\d+ → \\d+x\\d+ → \\d+x\\d+ in \\d+ ms\n$").match(log).hasMatch())
        << log.toStdString();
    // Loading a missing or unreadable file gives a null image, so this checks that the picture
    // exists and can be decoded.
    EXPECT_FALSE(QImage(r.shots.filePath("panel.png")).isNull());
    // "menubar" is the same step, under the same label.
    QFile::remove(r.shots.filePath("panel.png"));
    // The first picture has been removed, so the one found below comes from this step. The log is
    // added to, not replaced, hence the two lines.
    r.apply("menubar");
    const QStringList lines = fileText(r.shots.filePath("log.txt")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("panelsize: ")) << lines[1].toStdString();
    EXPECT_FALSE(QImage(r.shots.filePath("panel.png")).isNull());

    r.apply("tipsample");
    // The width of 760 pixels is 380 points drawn at twice the size. The two pixels read below lie
    // near the top and the bottom edge, where the ground of each block shows.
    const QImage tips(r.shots.filePath("tips.png"));
    ASSERT_EQ(tips.width(), 760);
    EXPECT_EQ(tips.pixelColor(2, 2), QColor("#1B1C20"));                     // the dark block first
    EXPECT_EQ(tips.pixelColor(2, tips.height() - 3), QColor("#F1EEEA"));     // then the light one

    // The forced appearance decides both the file's name and its white ground. It is shared state,
    // so it is released right after the step and before the assertions, one of which could end the
    // test early.
    AppearanceState::shared().setForced(Appearance::light);
    r.apply("barsample");
    AppearanceState::shared().setForced(std::nullopt);
    const QImage bars(r.shots.filePath("bars-light.png"));
    ASSERT_EQ(bars.width(), 600);
    EXPECT_EQ(bars.pixelColor(1, 1), QColor(Qt::white));
}

TEST(ScriptWords, WidgetShotsRenderEachIslandWidgetInItsSizes) {
    using corvwidgets::WidgetFamily;
    // The plan holds six shots on dark and then the same six on light. "limits" comes in all four
    // sizes and "working" only in medium and large, so there are 12 files, and their order is
    // checked too.
    const auto plan = WidgetShots::plan();
    QStringList names;
    for (const auto& shot : plan) names << WidgetShots::fileName(shot);
    EXPECT_EQ(names, QStringList({"widget-limits-small-dark.png", "widget-limits-medium-dark.png",
                                  "widget-working-medium-dark.png", "widget-limits-large-dark.png",
                                  "widget-working-large-dark.png", "widget-limits-xl-dark.png",
                                  "widget-limits-small-light.png", "widget-limits-medium-light.png",
                                  "widget-working-medium-light.png", "widget-limits-large-light.png",
                                  "widget-working-large-light.png", "widget-limits-xl-light.png"}));

    const auto snapshot = corvwidgets::WidgetSnapshot::placeholder(1.7e9);
    const QImage dark = WidgetShots::render({"limits", WidgetFamily::medium, true}, &snapshot, 1.7e9);
    // Each shot has a fixed size in points and is drawn at twice that: 768 by 380 pixels for
    // medium and 768 by 804 for large.
    EXPECT_EQ(dark.size(), QSize(2 * 384, 2 * 190));
    EXPECT_EQ(dark.pixelColor(3, 3), QColor(Qt::black));
    EXPECT_NE(dark.pixelColor(dark.width() / 2, dark.height() / 2), QColor(Qt::black));  // the widget itself
    // A null snapshot is accepted and still gives a picture of the full size.
    const QImage light = WidgetShots::render({"working", WidgetFamily::large, false}, nullptr, 1.7e9);
    EXPECT_EQ(light.size(), QSize(2 * 384, 2 * 402));
    EXPECT_EQ(light.pixelColor(3, 3), QColor(217, 217, 217));
    // The rounded corner leaves the ground showing just inside the widget's square corner.
    EXPECT_EQ(light.pixelColor(2 * 11, 2 * 11), QColor(217, 217, 217));

    WordRig r;
    r.apply("widgetshots");
    // The step must write one file for each shot of the plan, so no two shots may share a name.
    EXPECT_EQ(QDir(r.shots.path()).entryList({"widget-*.png"}, QDir::Files).size(), qsizetype(plan.size()));
}

TEST(ScriptWords, RetentionUnsetReadsEveryRootAsNeverSet) {
    WordRig r;
    // The root and its settings file are made under the rig's own home, so the days read below can
    // only come from this file.
    const std::string root = r.rig.model->appContext().home + "/.claude";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root)));
    QFile settings(QString::fromStdString(root + "/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"cleanupPeriodDays": 400})");
    settings.close();
    RetentionService& service = RetentionService::of(*r.rig.model);
    // The same model always gets the same service here, so the reference held by the test shows
    // what the step does to it.
    EXPECT_EQ(&RetentionService::of(*r.rig.model), &service);
    service.refresh();
    // Without this the service would not be filled yet, and the first status below could not be
    // read.
    r.rig.clock.drain();  // the read's result comes back through the scheduler
    ASSERT_TRUE(service.filled());
    ASSERT_EQ(service.statuses().size(), 1u);
    EXPECT_EQ(service.statuses()[0].days, 400);

    r.apply("retentionunset");
    r.rig.clock.drain();
    // The settings file still says 400, yet the status equals one built from the root alone, so
    // the step overrides what was read. A root without a set period then counts as short-lived.
    EXPECT_EQ(service.statuses(), std::vector<RetentionService::Status>{RetentionService::Status{root}});
    EXPECT_EQ(service.shortLived().size(), 1u);
}
// The Usage words set the period, the split and the hovered day counted back from the latest, through
// the screen state's own setters.
TEST(UsageWords, SetThePeriodTheSplitAndTheHoveredDay) {
    using namespace corvane::testing;
    ModelRig rig;
    std::vector<ludrel::SessionSummary> sessions;
    for (int daysAgo : {0, 1, 3}) {
        // Each session lies a minute before the clock's time, less its whole days. For the first
        // to fall on today's bar, the rig's clock must stand at least a minute past midnight UTC.
        const double at = rig.clock.wall - 60 - daysAgo * 86400.0;
        ludrel::SessionSummary s = makeSession(AgentID::claude, "s" + std::to_string(daysAgo), at);
        ludrel::UsageBucket b;
        // One bucket in the slot of the session's own time gives three days with use: today,
        // yesterday and three days ago. The day between is left empty on purpose.
        b.slot = ludrel::Slot::of(at);
        b.model = "unknown";
        b.tokens.input = 100;
        b.requests = 1;
        s.usage.push_back(b);
        sessions.push_back(s);
    }
    rig.addReader(AgentID::claude).sessions = sessions;
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(0.1);
    Analytics& analytics = model.analytics();
    // Days are cut at midnight UTC, so the bars do not depend on the time zone of the machine that
    // runs the test.
    analytics.setCalendar(ludrel::Calendar::utc());
    // As in the window: the state is its view's child.
    QWidget view;
    // The view is declared after the rig, so it and the state it owns are destroyed first, while
    // the analytics and the feed the state was built on still exist.
    auto* state = new UsageState(analytics, model.feed(), &view);
    QTemporaryDir shots;
    auto apply = [&](const QString& text) { applyStep(model, shots.path(), text); };

    apply("usagerange:7 days");
    apply("usagegroup:model");
    EXPECT_EQ(state->snapshot().range, UsageModel::RangeOption::d7);
    EXPECT_EQ(state->snapshot().group, UsageModel::GroupBy::model);
    rig.clock.advance(3);  // the week's figures are computed
    apply("usagehover:0");
    const double today = ludrel::Calendar::utc().startOfDay(rig.clock.wall);
    EXPECT_EQ(state->snapshot().hoveredBar, today);
    // Counting starts at 0 with the latest day that has use: 0 is today, 1 yesterday and 2 three
    // days ago. With three such days, 5 points to none and clears the hovered day.
    apply("usagehover:2");
    EXPECT_EQ(state->snapshot().hoveredBar, today - 3 * 86400) << "days without use are not counted";
    apply("usagehover:5");
    EXPECT_EQ(state->snapshot().hoveredBar, std::nullopt) << "past the days there are";

    // A period of no such title and a day that is no count change nothing; any other group text is
    // the agent split.
    apply("usagerange:8 days");
    apply("usagehover:x");
    apply("usagerange");
    EXPECT_EQ(state->snapshot().hoveredBar, std::nullopt);
    EXPECT_EQ(state->snapshot().range, UsageModel::RangeOption::d7);
    EXPECT_EQ(state->snapshot().group, UsageModel::GroupBy::model);
    apply("usagegroup:project");
    EXPECT_EQ(state->snapshot().group, UsageModel::GroupBy::agent);
}

// The screen words over a root state of fakes: the selection, a dashboard's layout, search and sort,
// and the session the detail words open (after their 0.4 s) on the tab they name.
TEST(ScreenWords, SelectionsDashboardsAndTheSessionsTheDetailWordsOpen) {
    ModelRig rig;
    // Newest first: s0 too short, s1 "Fix the parser", s2 run by a program, s3 and s4 the longest.
    std::vector<ludrel::SessionSummary> sessions;
    // The message counts decide which session a detail word picks. s2 has the most with 12 but is
    // run by a program, and s3 and s4 tie at 9.
    const int messages[] = {2, 6, 12, 9, 9};
    for (int i = 0; i < 5; ++i) {
        auto s = makeSession(AgentID::claude, "s" + std::to_string(i), rig.clock.wall - 60 - i * 3600.0, messages[i]);
        s.isProgrammatic = i == 2;
        if (i == 1) s.title = "Fix the parser";
        sessions.push_back(s);
    }
    rig.addReader(AgentID::claude).sessions = sessions;
    rig.addReader(AgentID::codex);
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(2);
    ASSERT_EQ(model.feed().store(AgentID::claude).sessions().size(), 5u);
    const std::string s1 = sessions[1].id(), s3 = sessions[3].id();
    QTemporaryDir shots;
    auto apply = [&](const QString& text) { applyStep(model, shots.path(), text); };
    NavigationState& nav = model.navigation();
    DashboardState& claude = model.dashboards().of(AgentID::claude);
    DashboardState& codex = model.dashboards().of(AgentID::codex);
    // The session a detail word opened: its path, once the 0.4 s are over.
    auto opened = [&](const std::string& id) {
        EXPECT_TRUE(claude.path().empty()) << "emptied at once";
        EXPECT_TRUE(QTest::qWaitFor([&] { return claude.path() == std::vector<std::string>{id}; }, 3000)) << id;
    };

    struct Case {
        const char* step;
        std::function<void()> check;
    };
    // The cases share one model and run in order. The ones that expect no change, such as
    // "agent:nobody:list" and "sort:codex", rely on the value the case before them set.
    const std::vector<Case> cases{
        {"usage", [&] { EXPECT_EQ(nav.selection(), SidebarItem::usage()); }},
        {"overview", [&] { EXPECT_EQ(nav.selection(), SidebarItem::overview()); }},
        {"agent:nobody:list", [&] { EXPECT_EQ(nav.selection(), SidebarItem::overview()); }},
        {"agent:codex:list", [&] {
             // The word does two things at once: it selects the agent in the sidebar and sets its
             // dashboard's layout. The text "cards" stands for the grid layout.
             EXPECT_EQ(nav.selection(), SidebarItem::agent(AgentID::codex));
             EXPECT_EQ(codex.layout(), DashboardLayout::list);
         }},
        {"agent:codex:cards", [&] { EXPECT_EQ(codex.layout(), DashboardLayout::grid); }},
        {"sort:codex:tokens", [&] { EXPECT_EQ(codex.sort(), SessionSort::tokens); }},
        {"sort:codex:Tokens", [&] { EXPECT_EQ(codex.sort(), SessionSort::tokens); }},
        {"sort:codex:oldest", [&] { EXPECT_EQ(codex.sort(), SessionSort::oldest); }},
        {"sort:codex", [&] { EXPECT_EQ(codex.sort(), SessionSort::oldest); }},
        {"clearsearch:codex", [&] { EXPECT_EQ(codex.search(), ""); }},
        // No session of Codex is worth opening: not even the selection moves.
        {"detail:codex", [&] { EXPECT_EQ(nav.selection(), SidebarItem::agent(AgentID::codex)); }},
        {"detail:claude", [&] {
             // s0 is the newest but too short, so the first session worth opening is s1. No tab
             // was named, so none is kept for it.
             EXPECT_EQ(nav.selection(), SidebarItem::agent(AgentID::claude));
             opened(s1);
             EXPECT_EQ(SessionDetailState::takeInitialTab(s1), std::nullopt);
         }},
        {"detailbig:claude:insights", [&] {
             opened(s3);  // the most messages of those not run by a program, the newer of two equal
             EXPECT_EQ(SessionDetailState::takeInitialTab(s3), DetailTab::insights);
         }},
        {"detailq:claude:prompts:PARSER", [&] {
             // The query matches the title "Fix the parser" whatever its case. The tab has to be
             // gone once taken, since the next case opens the same session and expects none.
             opened(s1);
             EXPECT_EQ(SessionDetailState::takeInitialTab(s1), DetailTab::prompts);
         }},
        // "fix" names no tab and the query's place is the third: the first session, no tab.
        {"detailq:claude:fix", [&] {
             opened(s1);
             EXPECT_EQ(SessionDetailState::takeInitialTab(s1), std::nullopt);
         }},
        {"detailq:claude:prompts:nothing-like-it", [&] {
             // Half a second is longer than the delay of the detail words, so a session opened by
             // mistake would show by now. The path is still the one from the case before: it was
             // not even emptied.
             QTest::qWait(500);
             EXPECT_EQ(claude.path(), std::vector<std::string>{s1}) << "no candidate: nothing";
         }},
        {"palette", [&] { EXPECT_TRUE(nav.paletteOpen()); }},
        {"nopalette", [&] { EXPECT_FALSE(nav.paletteOpen()); }},
    };
    // The search must hold some text beforehand, or the "clearsearch" case would pass without the
    // step doing anything.
    codex.setSearch("left over");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        apply(c.step);
        c.check();
    }
}

// The parse words over a reader of fakes: the timed reads of the session whose title holds the words,
// and of the largest session again and again, each one line of the log once its thread is done.
TEST(ParseWords, TheBenchmarksTimeTheirSessionsReadsAndSayWhatTheyRead) {
    ModelRig rig;
    FakeProvider& claude = rig.addReader(AgentID::claude);
    for (int i = 0; i < 3; ++i) {
        auto s = makeSession(AgentID::claude, "p" + std::to_string(i), rig.clock.wall - 60 - i * 60.0, 6);
        s.title = i == 1 ? "Tidy the Parser" : "Other work";
        // The two words choose by different things: "parsebench" finds p1 by its title, and
        // "parseloop" takes p2, the largest at 9000 bytes.
        s.sizeBytes = i == 2 ? 9000 : 100;
        claude.sessions.push_back(s);
    }
    // These three items are what the fake reader returns as a transcript, and the log line below
    // must count them.
    for (int64_t id = 0; id < 3; ++id) {
        ludrel::TranscriptItem item;
        item.id = id;
        item.text = "line " + std::to_string(id);
        claude.transcriptValue.items.push_back(item);
    }
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(2);
    QTemporaryDir shots;
    DebugSnapshots::setShotsDir(shots.path());
    auto apply = [&](const QString& text) {
        applyStep(model, shots.path(), text);  // the step's thread is joined as it returns
        QCoreApplication::processEvents();    // its line comes back to the main thread
    };
    auto log = [&] { return fileText(shots.filePath("log.txt")); };

    apply("parsebench:parser");
    // The query is lower case and the title is not, so the match ignores case. The times vary from
    // run to run, so only their form is checked: whole milliseconds for the full read and one
    // decimal for the resumed one.
    EXPECT_TRUE(QRegularExpression(R"(^parsebench Tidy the Parser: 3 items, full \d+ ms, resumed \d+\.\d ms\n$)").match(log()).hasMatch())
        << log().toStdString();
    // A title nobody has, no title, zero rounds, no round count and an unknown agent must each
    // leave the log at its single line. The marker file must be absent as well, so the loop is not
    // even announced.
    for (const char* nothing : {"parsebench:no such title", "parsebench", "parseloop:claude:0", "parseloop:claude",
                                "parseloop:nobody:3"})
        apply(nothing);
    EXPECT_EQ(log().count('\n'), 1) << log().toStdString();
    EXPECT_FALSE(QFile::exists(shots.filePath("loop.started")));

    apply("parseloop:claude:4");
    EXPECT_TRUE(QFile::exists(shots.filePath("loop.started")));
    const QStringList lines = log().split('\n', Qt::SkipEmptyParts);
    // Four rounds add one line, not four: the loop reports a single time per reload.
    ASSERT_EQ(lines.size(), 2) << log().toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^parseloop claude: \d+\.\d ms per resumed reload$)").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    // The setting is static and no WordRig resets it here, so it is emptied before the temporary
    // folder is removed.
    DebugSnapshots::setShotsDir({});
}

}  // namespace script_words_tests
