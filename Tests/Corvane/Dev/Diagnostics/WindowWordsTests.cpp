// The words that act on the live application: the main window built over a root state of fakes, and
// the tray item over a fake tray. Each case names what a step must leave in the run's log, on standard
// error, in the shots folder, on the overlay layer or in the state; steps whose input is missing do
// nothing.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Shell/RootView.h"
#include "Support/AppFakes.h"
#include "Support/FileText.h"
#include "Support/TrayFakes.h"

namespace window_words_tests {

using namespace corvane;
using namespace corvane::testing;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

// Handling an event can post others, for a layout or a repaint, so one pass may not be enough.
// This does not wait for timers; tests that need those wait in real time.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// What the words write to the console while one is alive.
struct Console {
    // Qt takes a plain function as its message handler, so the lambda cannot capture and reaches
    // the list through this static pointer. There can be one Console alive at a time.
    static inline QStringList* lines = nullptr;
    QStringList seen;
    // The handler found at the start, put back at the end. Messages are not passed on to it in
    // between.
    QtMessageHandler before;
    Console() {
        // Set before the handler is installed, because the handler uses it without a check. The
        // destructor goes the other way round for the same reason.
        lines = &seen;
        before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines->append(m); });
    }
    ~Console() {
        // The old handler goes back first, so no message can reach the lambda after the pointer is
        // cleared.
        qInstallMessageHandler(before);
        lines = nullptr;
    }
};

// Forty Claude Code sessions an hour apart, newest first: every fifth has 2 messages, the fourth was run
// by a program, the others have 6; and Codex with none.
struct WindowRig {
    // Declared first, so it is destroyed last: the model it owns is still there when the
    // destructor deletes the window.
    ModelRig rig;
    QTemporaryDir shots;
    ScriptWords words = ScriptWords::standard();
    FakeProvider* claude = nullptr;
    AppModel* model = nullptr;
    // Owned by this struct and deleted in its destructor. The other pointers belong to the rig.
    RootView* window = nullptr;
    // Ids by place in the list, so ids[5] is the session five hours old.
    std::vector<std::string> ids;

    WindowRig() {
        claude = &rig.addReader(AgentID::claude);
        for (int i = 0; i < 40; ++i) {
            auto s = makeSession(AgentID::claude, "c" + std::to_string(i), rig.clock.wall - i * 3600, i % 5 == 0 ? 2 : 6);
            // One session run by a program, for the words that must pass over it.
            s.isProgrammatic = i == 3;
            claude->sessions.push_back(s);
            ids.push_back(s.id());
        }
        rig.addReader(AgentID::codex);
        model = &rig.make();
        model->prefs().setOnboarded(true);
        model->start();
        // The fake clock moves when it is told to, so the work that start() scheduled gets its
        // time here, before the window is built.
        rig.clock.advance(2);
        DebugSnapshots::trackWindows();
        window = makeMainWindow(*model);
        window->resize(1320, 860);
        window->show();
        // Windows of earlier tests may still be kept and shown: the main window the steps find is this one.
        for (QWidget* w : DebugSnapshots::windows())
            if (w != window) w->hide();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
        // Set once the window has settled, so what happens while it is being built leaves nothing
        // in the folder.
        DebugSnapshots::setShotsDir(shots.path());
    }
    ~WindowRig() {
        // Overlays and tooltips are shared by the process and may belong to this window, so they
        // are put away while it still exists. The settling after the delete handles what that
        // leaves in the queue.
        OverlayCenter::main().dismissAll();
        Tooltips::dismiss();
        delete window;
        settle();
        DebugSnapshots::setShotsDir({});
    }

    // Applies a step straight through its word, without a scripted run: no capture follows and no
    // pause. Without an item the context holds null, which is how the tests try the tray words
    // with no tray.
    void apply(const QString& text, StatusItemController* item = nullptr) {
        const ScriptStep step = ScriptStep::parse(text);
        const ScriptWords::Apply* apply = words.apply(step.word);
        // An unknown word ends this call alone and the test goes on to its own checks, so the
        // message names the step.
        ASSERT_NE(apply, nullptr) << text.toStdString();
        ScriptContext c{*model, item, shots.path(), {}};
        (*apply)(step, c);
        // First the work due on the fake clock, then the events it posted. What a word does after
        // a delay in real time is not covered, so such cases wait for it themselves.
        rig.clock.drain();
        settle();
    }
    // Puts the overlay layer away and waits for its disappearing to end.
    void dismissOverlays() {
        OverlayCenter::main().dismissAll();
        // Looked up by object name. A window that has no host counts as having nothing to put
        // away.
        auto* host = window->findChild<QWidget*>(QStringLiteral("OverlayHost"));
        EXPECT_TRUE(QTest::qWaitFor([host] { return !host || !host->isVisible(); }, 5000));
    }
    // The entries the steps appended to the log since the last call.
    QString newLog() {
        // Reads the whole file and cuts off what was returned before: after a call that saw 120
        // characters the next one starts at 120. The log must only grow between calls, or the
        // place kept would lie past the new text.
        const QString all = fileText(shots.filePath("log.txt"));
        const QString fresh = all.mid(logRead_);
        logRead_ = all.size();
        return fresh;
    }

private:
    qsizetype logRead_ = 0;
};

}  // namespace

TEST(WindowWords, StepsOnTheMainWindowLeaveTheirLinesOverlaysAndScreens) {
    WindowRig r;
    Console console;
    OverlayCenter& center = OverlayCenter::main();
    DashboardState& claude = r.model->dashboards().of(AgentID::claude);
    // The text that "tiptest" shows when it is given none of its own.
    const QString tip = "in 696 · out 353k · cache read 123M · cache write 1.33M";
    auto sheetTitle = [&] {
        // There may be no sheet, or a sheet whose content is gone; both give an empty title, so
        // the check fails with a readable text and not a crash.
        QWidget* content = center.sheet() ? center.sheet()->content.data() : nullptr;
        QStringList texts;
        if (content)
            for (QLabel* l : content->findChildren<QLabel*>()) texts << l->text();
        return texts.join("|");
    };

    // The cases share one window and run in order, and some rely on what an earlier one left:
    // "targets" needs the popover of "popovertest", and scrolling to the end needs the grid opened
    // just before.
    struct Case {
        const char* step;
        int waitMs;  // for what the step does later
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"toolbaritems", 0, [&] {
             const QString log = r.newLog();
             // At least one item is wanted, and the first must have its name, place and visibility
             // on the line under the heading.
             EXPECT_TRUE(QRegularExpression(R"(^toolbar items \([1-9]\d*\), centered=\[.*\]:\n  \S+  \S+  view=\(-?\d+, -?\d+, \d+, \d+\)  visible=(true|false)\n)")
                             .match(log).hasMatch()) << log.toStdString();
         }},
        // The sidebar's agent rows are targets; the step's whole text heads the list.
        {"targets:now", 0, [&] {
             // The log is taken as the text since the last case, so the heading must be its very
             // start.
             const QString log = r.newLog();
             EXPECT_TRUE(log.startsWith("targets (targets:now):\n  (")) << log.toStdString();
             EXPECT_TRUE(QRegularExpression(R"(\n  \(\d+, \d+, \d+, \d+\) live=yes Refresh\n)").match(log).hasMatch()) << log.toStdString();
         }},
        {"tiptest", 0, [&] {
             EXPECT_EQ(Tooltips::current(), tip);
             ASSERT_TRUE(Tooltips::visible());
             // Placed as for a pointer 700 right of the window's left edge and 300 below its top.
             const QRect frame = r.window->frameGeometry();
             // The place is worked out again with the same function, from the bubble's real size
             // and the free area of the screen under the point, so the check holds on a screen of
             // another size.
             QWidget* pill = Tooltips::panel();
             const QPointF at(frame.left() + 700, frame.top() + 300);
             EXPECT_EQ(pill->pos(), Tooltips::placement(at, pill->size(), QRectF(QGuiApplication::screenAt(at.toPoint())->availableGeometry()))
                                        .toPoint());
         }},
        {"tiptest:Refresh", 0, [&] { EXPECT_EQ(Tooltips::current(), "Refresh"); }},
        {"popovertest", 0, [&] { EXPECT_TRUE(center.popover().has_value()); }},
        // Under a popover nothing else takes a right click.
        {"targets", 0, [&] {
             const QString log = r.newLog();
             EXPECT_TRUE(log.startsWith("targets (targets):\n")) << log.toStdString();
             // Without the popover open these rows were live, as the earlier "targets:now" shows.
             EXPECT_FALSE(log.contains("live=yes")) << log.toStdString();
             // Put away here, since the popover would still cover the window in the cases that
             // follow.
             r.dismissOverlays();
         }},
        {"published", 0, [&] {
             EXPECT_EQ(r.model->navigation().selection(), SidebarItem::agent(AgentID::claude));
             EXPECT_EQ(claude.path(), std::vector<std::string>{"published-pages"});
         }},
        {"addlink", 600, [&] {
             ASSERT_TRUE(center.sheet().has_value());
             EXPECT_EQ(center.sheet()->tag, "add-link");
             // The word has brought the main window forward, and for the first time in this test.
             EXPECT_EQ(r.rig.windowsShown, 1);
             r.dismissOverlays();
         }},
        {"patheditor:nobody", 600, [&] { EXPECT_FALSE(center.sheet().has_value()); }},
        {"patheditor", 600, [&] {
             // Given no agent, the word goes to the settings' agents tab and opens the editor for
             // Claude Code, while the unknown name in the case before opened nothing.
             EXPECT_EQ(r.model->navigation().selection(), SidebarItem::settings());
             EXPECT_EQ(r.model->navigation().settingsTab(), SettingsTab::agents);
             EXPECT_TRUE(sheetTitle().contains("Custom data folder for Claude Code")) << sheetTitle().toStdString();
             r.dismissOverlays();
         }},
        // The grid of forty cards, scrolled to its end.
        {"agent:claude", 0, [] {}},
        {"scrollbottom", 0, [&] {
             // Any visible area with something to scroll will do; if there are several, the last
             // one found is checked.
             QAbstractScrollArea* scrolled = nullptr;
             for (auto* a : r.window->findChildren<QAbstractScrollArea*>())
                 if (a->isVisible() && a->verticalScrollBar()->maximum() > 0) scrolled = a;
             ASSERT_NE(scrolled, nullptr);

             EXPECT_EQ(scrolled->verticalScrollBar()->value(), scrolled->verticalScrollBar()->maximum());
         }},
        {"sparkcheck", 0, [&] {
             // This word writes to the console and not to the log, so its line is picked out from
             // whatever else was printed.
             const QStringList lines = console.seen.filter(QRegularExpression("^SPARKCHECK "));
             ASSERT_EQ(lines.size(), 1) << console.seen.join("\n").toStdString();
             EXPECT_TRUE(QRegularExpression(R"(^SPARKCHECK running=\d+ working=0 reduceMotion=(true|false) windowVisible=true$)")
                             .match(lines[0]).hasMatch()) << lines[0].toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        r.apply(c.step);
        if (c.waitMs) QTest::qWait(c.waitMs);
        // An assertion that fails inside a check ends that check and not the loop, so the later
        // cases still run.
        c.check();
    }
}

TEST(WindowWords, MenuOpenOpensTheLiveSessionAtItsPlaceWorkingOnesFirst) {
    WindowRig r;
    Console console;
    auto lastLine = [&] {
        const QStringList lines = console.seen.filter(QRegularExpression("^MENUOPEN "));
        return lines.isEmpty() ? QString() : lines.last();
    };
    r.apply("menuopen");
    // With nobody live the word still answers, giving the place asked for and the number of live
    // sessions.
    EXPECT_EQ(lastLine(), "MENUOPEN no session 0 of 0");

    // The open session is listed ahead of the running one, yet the cases below expect the running
    // one at place 0: the order comes from the state and not from this list.
    r.claude->live = {{r.ids[7], LiveState::open}, {r.ids[5], LiveState::running}};
    // The tracker has to look again before the words can see the new live sessions.
    r.model->liveTracker().refresh();
    r.rig.clock.drain();
    const std::string title5 = r.claude->sessions[5].title, title7 = r.claude->sessions[7].title;
    struct Case {
        // Place 1 is the open session. "soon" is no number and counts as place 0, the running one.
        // With two live sessions 2 is past the end, and -1 is refused and not counted from the
        // back.
        const char* step;
        std::string line;
        std::optional<std::string> opened;
    };
    for (const Case& c : std::vector<Case>{{"menuopen:1", "MENUOPEN " + r.ids[7] + " " + title7, r.ids[7]},
                                            {"menuopen:soon", "MENUOPEN " + r.ids[5] + " " + title5, r.ids[5]},
                                            {"menuopen:2", "MENUOPEN no session 2 of 2", std::nullopt},
                                            {"menuopen:-1", "MENUOPEN no session -1 of 2", std::nullopt}}) {
        SCOPED_TRACE(c.step);
        // Compared with the count before the step, because the earlier cases have already shown
        // the window.
        const int shown = r.rig.windowsShown;
        // Cleared before each step, so a path left by the case before cannot pass for one opened
        // now.
        r.model->dashboards().of(AgentID::claude).setPath({});
        r.apply(c.step);
        EXPECT_EQ(lastLine().toStdString(), c.line);
        EXPECT_EQ(r.rig.windowsShown, shown + (c.opened ? 1 : 0));
        if (c.opened) {
            EXPECT_EQ(r.model->navigation().selection(), SidebarItem::agent(AgentID::claude));
            EXPECT_EQ(r.model->dashboards().of(AgentID::claude).path(), std::vector<std::string>{*c.opened});
        } else {
            EXPECT_TRUE(r.model->dashboards().of(AgentID::claude).path().empty());
        }
    }
}

TEST(WindowWords, RemovedSampleMarksTheFirstSessionsWorthOpeningAndKeepsThemMarked) {
    WindowRig r;
    const AgentStore& store = r.model->feed().store(AgentID::claude);
    // Three days before the steps run; a session keeps the time it was first marked with.
    const double removedAt = r.rig.clock.now() - 259200;
    // Collects the marked sessions and checks their time on the way. Since it runs after each
    // step, a session marked again with a newer time would be caught.
    auto removed = [&] {
        std::set<std::string> out;
        for (const auto& s : store.sessions())
            if (s.removedAt) {
                EXPECT_DOUBLE_EQ(*s.removedAt, removedAt) << s.id();
                out.insert(s.id());
            }
        return out;
    };
    using Set = std::set<std::string>;
    // c0 has two messages and c3 was run by a program: neither is ever marked.
    struct Case {
        // The steps share one rig and the marks add up. Without an agent, or with an unknown one,
        // nothing is marked. A count that is no number works as 1, and a count of 3 marks c1, c2
        // and c4, passing over c3 and keeping the mark that c1 had.
        const char* step;
        Set marked;
    };
    for (const Case& c : std::vector<Case>{{"removedsample", {}},
                                            {"removedsample:nobody:3", {}},
                                            {"removedsample:claude", {r.ids[1]}},
                                            {"removedsample:claude:x", {r.ids[1]}},
                                            {"removedsample:claude:3", {r.ids[1], r.ids[2], r.ids[4]}}}) {
        SCOPED_TRACE(c.step);
        r.apply(c.step);
        EXPECT_EQ(removed(), c.marked);
    }
    // A later scan's list keeps them marked.
    r.model->feed().rescan(AgentID::claude);
    // The scan runs on the fake clock, so it needs this second to deliver its list.
    r.rig.clock.advance(1);
    EXPECT_EQ(removed(), (Set{r.ids[1], r.ids[2], r.ids[4]}));
}

TEST(WindowWords, FakeLimitsFillsEveryInstalledAgentThatReportsLimits) {
    WindowRig r;
    // The limits service works on the rig's clock and preferences, so the test depends on no real
    // timer or stored setting.
    LimitsService::Services services;
    services.scheduler = &r.rig.clock;
    services.prefs = r.rig.prefs.get();
    services.scripted = true;
    r.rig.limits->attach(services);
    r.apply("fakelimits");
    // Asked first, because the loop below would pass over an empty map without checking anything.
    ASSERT_FALSE(r.rig.limits->snapshots.empty());
    for (const auto& [id, snapshot] : r.rig.limits->snapshots) {
        SCOPED_TRACE(id);
        EXPECT_GE(r.rig.limits->windows(id).size(), 2u);
    }
    EXPECT_TRUE(r.rig.limits->tightest().has_value());
}

// The tray item's words: the panel's card as its tab switch animates, the glyph on both grounds.
TEST(WindowWords, PanelFramesSampleTheCardAndBarShotDrawsTheGlyph) {
    WindowRig r;
    TrayRig tray;
    // Set to codex beforehand, so a step for claude that changed the choice would show.
    r.model->prefs().setMenuBarAgent(AgentID::codex);
    r.apply("panelframes:claude", tray.controller.get());  // the panel is closed: no figure
    // The samples are taken over some time after the step, and the line is logged when they are
    // complete.
    QTest::qWait(700);
    EXPECT_EQ(r.newLog(), "panelframes claude card bottom: \n");
    EXPECT_EQ(r.model->prefs().menuBarAgent(), AgentID::codex) << "a closed panel follows no tab";

    tray.panelWindow = true;
    tray.controller->toggle();
    QWidget* panel = tray.controller->debugPanel();
    ASSERT_NE(panel, nullptr);
    // A card 480 points high, 6 below the window's top, on a see-through window.
    panel->setAttribute(Qt::WA_TranslucentBackground);
    // The first child found stands for the card. Filling its background makes its rows opaque,
    // which is what the measuring looks for; the window around it stays transparent.
    QWidget* card = panel->findChild<QWidget*>();
    card->setAutoFillBackground(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    r.apply("panelframes:nobody", tray.controller.get());
    EXPECT_EQ(r.model->prefs().menuBarAgent(), std::nullopt) << "a text naming no agent clears the choice";
    QTest::qWait(700);
    // Throws away the line of the "nobody" step, so the next reading holds the codex line alone.
    r.newLog();
    r.apply("panelframes:codex", tray.controller.get());
    EXPECT_EQ(r.model->prefs().menuBarAgent(), AgentID::codex) << "the shown panel follows the tab";
    QTest::qWait(700);
    const QString log = r.newLog();
    // Seventeen samples, sixteen followed by a space and one by the line's end. Each is 6 + 480 =
    // 486, since the fake card does not move during the switch.
    EXPECT_TRUE(QRegularExpression(R"(^panelframes codex card bottom: (486 ){16}486\n$)").match(log).hasMatch()) << log.toStdString();
    r.apply("panelframes", tray.controller.get());  // no tab: nothing
    QTest::qWait(700);
    EXPECT_EQ(r.newLog(), "");

    r.apply("barshot", tray.controller.get());
    const QImage item(r.shots.filePath("menubar-item.png"));
    const QImage light(r.shots.filePath("menubar-item-light.png")), dark(r.shots.filePath("menubar-item-dark.png"));
    ASSERT_FALSE(item.isNull());
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_EQ(light.size(), QSize(item.width() + 32, item.height()));  // 8 points each side, twice the pixels
    // Pixel (1, 1) lies in the margin around the glyph, so it shows the ground colour of the light
    // picture, and on the next line of the dark one.
    EXPECT_EQ(light.pixelColor(1, 1), QColor(237, 237, 237));
    EXPECT_EQ(dark.pixelColor(1, 1), QColor(41, 41, 41));

    // The folder is emptied and made again, so that finding it empty after the step proves that
    // nothing was written.
    QDir(r.shots.path()).removeRecursively();
    QDir().mkpath(r.shots.path());
    r.apply("barshot");  // no tray item: no file
    EXPECT_TRUE(QDir(r.shots.path()).isEmpty());
}

// "openmenubar" toggles the tray panel and, half a second later, logs the item's state and captures
// the panel's window while it shows.
TEST(WindowWords, OpenMenubarLogsTheItemsStateAndCapturesItsPanel) {
    WindowRig r;
    TrayRig tray;
    tray.panelWindow = true;
    const QString shot = r.shots.filePath("statuspanel.png");
    r.apply("openmenubar", tray.controller.get());
    ASSERT_NE(tray.controller->debugPanel(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray.controller->debugPanel()));
    // The word logs after half a second; 700 ms leaves some room for it.
    QTest::qWait(700);
    QString log = r.newLog();
    EXPECT_TRUE(log.startsWith("menubar: title=")) << log.toStdString();
    EXPECT_TRUE(log.contains(" panelVisible=true ")) << log.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());

    // Removed so that a picture found after the second toggle could not be the one from the first.
    QFile::remove(shot);
    r.apply("openmenubar", tray.controller.get());  // closes it
    QTest::qWait(700);
    log = r.newLog();
    EXPECT_TRUE(log.startsWith("menubar: title=")) << log.toStdString();
    // The state is logged for a closed panel too, but there is no window to capture.
    EXPECT_TRUE(log.contains(" panelVisible=false ")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(shot));

    r.apply("openmenubar");  // no tray item: nothing
    QTest::qWait(700);
    EXPECT_EQ(r.newLog(), "");
}

// The words on the main window itself: scrolling and its log, the window's size, zoom, full screen,
// minimising and opacity, the widget dump, hidden views, image bursts, the screen switch, the
// keyboard focus and typing, and a dropdown opened by its title. Offscreen there is no screen to grab,
// so "switchshot" is held to its switch.
TEST(WindowWords, StepsOnTheWindowItselfChangeItAsTheySay) {
    WindowRig r;
    Console console;
    QWidget* w = r.window;
    // Among the visible areas higher than 300 this takes the one with the longest way to scroll,
    // not the greatest height. The lower ones, such as small lists, are left out.
    auto tallest = [&]() -> QAbstractScrollArea* {
        QAbstractScrollArea* best = nullptr;
        for (auto* a : w->findChildren<QAbstractScrollArea*>())
            if (a->isVisible() && a->height() > 300 && (!best || a->verticalScrollBar()->maximum() > best->verticalScrollBar()->maximum()))
                best = a;
        return best;
    };
    // -1 when there is no such area, so that it is not mistaken for a list at its top.
    auto scrolled = [&] { return tallest() ? tallest()->verticalScrollBar()->value() : -1; };
    // Set by the "scrollby:600" case and read by the later ones, which must run after it.
    int scrolledBy = 0;
    const QRect before = w->geometry();

    struct Case {
        const char* step;
        int waitMs;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"agent:claude", 0, [&] { ASSERT_NE(tallest(), nullptr); EXPECT_EQ(scrolled(), 0); }},
        {"scrollby:600", 0, [&] {
             scrolledBy = scrolled();
             // The bar stops at its end, so where there is less than 600 to scroll the most it
             // allows is expected.
             EXPECT_EQ(scrolledBy, std::min(600, tallest()->verticalScrollBar()->maximum()));
             EXPECT_GT(scrolledBy, 0);
             const QStringList lines = console.seen.filter(QRegularExpression("^scrollby: "));
             ASSERT_EQ(lines.size(), 1);
             EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^scrollby: doc h=\d+ clip y=%1 visible h=\d+$)").arg(scrolledBy))
                             .match(lines[0]).hasMatch()) << lines[0].toStdString();
         }},
        {"scrollby:down", 0, [&] { EXPECT_EQ(scrolled(), scrolledBy); }},
        {"logscroll", 0, [&] {
             EXPECT_TRUE(fileText(r.shots.filePath("scroll-pos.txt")).startsWith(QStringLiteral("logscroll  y=%1 of ").arg(scrolledBy)));
         }},
        {"logscroll:after", 0, [&] {
             // The file is added to: the line of the bare "logscroll" is still first, headed by
             // the word itself, and the second is headed by the label given.
             const QStringList lines = fileText(r.shots.filePath("scroll-pos.txt")).split('\n', Qt::SkipEmptyParts);
             ASSERT_EQ(lines.size(), 2);
             EXPECT_TRUE(lines[1].startsWith(QStringLiteral("after  y=%1 of ").arg(scrolledBy))) << lines[1].toStdString();
         }},
        {"resize:1200:780", 0, [&] { EXPECT_EQ(w->geometry(), QRect(40, 40, 1200, 780)); }},
        {"resize:wide:700", 0, [&] { EXPECT_EQ(w->geometry(), QRect(40, 40, 1200, 780)); }},
        {"resize:900", 0, [&] { EXPECT_EQ(w->geometry(), QRect(40, 40, 1200, 780)); }},
        {"zoom", 0, [&] { EXPECT_TRUE(w->isMaximized()); }},
        {"zoom", 0, [&] { EXPECT_FALSE(w->isMaximized()); }},
        {"exitfullscreen", 0, [&] { EXPECT_FALSE(w->isFullScreen()); }},
        {"fullscreen", 0, [&] {
             EXPECT_TRUE(w->isFullScreen());
             // Full screen is entered without the flag that keeps a window above the others.
             EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
         }},
        {"fullscreen", 0, [&] { EXPECT_FALSE(w->isFullScreen()) << "given twice it leaves full screen"; }},
        {"fullscreen", 0, [&] { EXPECT_TRUE(w->isFullScreen()); }},
        {"exitfullscreen", 0, [&] { EXPECT_FALSE(w->isFullScreen()); }},
        {"minimize", 0, [&] { EXPECT_TRUE(w->isMinimized()); }},
        {"restore", 0, [&] { EXPECT_FALSE(w->isMinimized()); }},
        // The window system keeps an opacity in 256 steps.
        {"winalpha:RootView:0.5", 0, [&] { EXPECT_NEAR(w->windowOpacity(), 0.5, 0.01); }},
        {"winalpha:RootView:half", 0, [&] { EXPECT_NEAR(w->windowOpacity(), 0.5, 0.01); }},
        {"winalpha:NoSuchWindow:0.2", 0, [&] { EXPECT_NEAR(w->windowOpacity(), 0.5, 0.01); }},
        {"winalpha:RootView:1", 0, [&] { EXPECT_DOUBLE_EQ(w->windowOpacity(), 1); }},
        {"dumplayers:RootView", 0, [&] {
             const QString dump = fileText(r.shots.filePath("layers.txt"));
             EXPECT_TRUE(dump.startsWith("WINDOW corvane::RootView\n  corvane::RootView ")) << dump.left(200).toStdString();
             EXPECT_TRUE(dump.contains("\n    ")) << "the window's widgets one level deeper";
         }},
        {"dumplayers", 0, [&] { EXPECT_EQ(fileText(r.shots.filePath("layers.txt")), ""); }},
        {"burst:tick:3:100", 450, [&] {
             // Frames are numbered from 0. Three of them 100 ms apart are done well within the 450
             // ms waited, and there is no fourth.
             for (int i = 0; i < 3; ++i) {
                 const QImage frame(r.shots.filePath(QStringLiteral("tick-%1.png").arg(i)));
                 EXPECT_FALSE(frame.isNull()) << i;
                 // The picture is in device pixels and is brought back to points before it is
                 // compared with the window.
                 EXPECT_EQ(frame.size() / frame.devicePixelRatio(), w->size()) << i;
             }
             EXPECT_FALSE(QFile::exists(r.shots.filePath("tick-3.png")));
         }},
        {"burst:none:0:100", 150, [&] { EXPECT_FALSE(QFile::exists(r.shots.filePath("none-0.png"))); }},
        {"burst:neg:-2:100", 150, [&] { EXPECT_FALSE(QFile::exists(r.shots.filePath("neg-0.png"))); }},
        {"burst:tick:2", 150, [&] { EXPECT_FALSE(QFile::exists(r.shots.filePath("tick-4.png"))); }},
        // Only agents and the overview are targets; a step without its delay does nothing.
        {"switchshot:usage:50", 100, [&] { EXPECT_EQ(r.model->navigation().selection(), SidebarItem::overview()); }},
        {"switchshot:codex:50", 100, [&] { EXPECT_EQ(r.model->navigation().selection(), SidebarItem::agent(AgentID::codex)); }},
        {"switchshot:claude", 0, [&] { EXPECT_EQ(r.model->navigation().selection(), SidebarItem::agent(AgentID::codex)); }},
        {"agent:claude", 0, [&] { r.newLog(); }},
        {"focussearch", 0, [&] {
             // The search field is recognised as the focused line edit, and its width tells it
             // from a small field.
             auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
             ASSERT_NE(field, nullptr);
             EXPECT_GT(field->width(), 200);
             const QString log = r.newLog();
             EXPECT_TRUE(log.startsWith("after focussearch: key=corvane::RootView responder=")) << log.toStdString();
         }},
        {"type:abc", 0, [&] {
             const QString log = r.newLog();
             EXPECT_TRUE(log.startsWith("after type: ")) << log.toStdString();
             EXPECT_TRUE(log.contains("text=\"abc\"")) << log.toStdString();
         }},
        {"type", 0, [&] {
             const QString log = r.newLog();
             // Without text nothing is typed, so the field keeps "abc" from the step before, but
             // the line is logged all the same.
             EXPECT_TRUE(log.startsWith("after type: ")) << "logged without text too";
             EXPECT_TRUE(log.contains("text=\"abc\"")) << log.toStdString();
         }},
        {"cmdf", 300, [&] { EXPECT_EQ(r.newLog(), "") << "logged only 0.6 s after the keys"; }},
        {"screen", 400, [&] {
             // Checks what "cmdf" did in the case before: its line comes 0.6 s after the keys, and
             // the waits of 300 and 400 ms together pass that point.
             EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
             const QString log = r.newLog();
             EXPECT_TRUE(log.startsWith("after cmdf: key=corvane::RootView responder=")) << log.toStdString();
             // Offscreen there may be no screen to grab: then no file.
             const bool grabbed = !DebugSnapshots::screenImage(QGuiApplication::primaryScreen()).isNull();
             EXPECT_EQ(QFile::exists(r.shots.filePath("screen.png")), grabbed);
         }},
        {"screen:front", 0, [&] {
             const bool grabbed = !DebugSnapshots::screenImage(QGuiApplication::primaryScreen()).isNull();
             EXPECT_EQ(QFile::exists(r.shots.filePath("front.png")), grabbed);
         }},
        {"dropdown:No such menu", 0, [&] { EXPECT_TRUE(!PopupMenu::current() || !PopupMenu::current()->isVisible()); }},
        {"hideview:RootView:SidebarView", 0, [&] {
             // Goes through all the window's widgets, since the view is known here by its class
             // name. A hidden one adds 1 and one not hidden takes away 100, so a single view left
             // showing makes the sum negative.
             const auto sidebars = w->findChildren<QWidget*>(Qt::FindChildrenRecursively);
             int hidden = 0;
             for (QWidget* v : sidebars)
                 if (QString::fromLatin1(v->metaObject()->className()).contains("SidebarView")) hidden += v->isHidden() ? 1 : -100;
             EXPECT_GT(hidden, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        if (QString(c.step) == "cmdf") w->setFocus();  // away from the search field, which Ctrl+F brings back
        r.apply(c.step);
        if (c.waitMs) QTest::qWait(c.waitMs);
        c.check();
    }
    // A dropdown of the dashboard opens its menu by its title.
    DropdownButton* dropdown = nullptr;
    // Takes the first visible dropdown, whichever it is, and uses its own title, so the test does
    // not depend on the wording of the dashboard.
    for (QWidget* child : w->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<DropdownButton*>(child); d && d->isVisible() && !dropdown) dropdown = d;
    ASSERT_NE(dropdown, nullptr);
    r.apply("dropdown:" + dropdown->title());
    ASSERT_NE(PopupMenu::current(), nullptr);
    EXPECT_TRUE(PopupMenu::current()->isVisible());
    // Put away for the tests that follow in this process.
    r.apply("menukey:escape");
    // The menu may take a while to disappear. It would otherwise stay the current one for the next
    // test.
    EXPECT_TRUE(QTest::qWaitFor([] { return !PopupMenu::current() || !PopupMenu::current()->isVisible(); }, 5000));
    w->setGeometry(before);
}

}  // namespace window_words_tests
