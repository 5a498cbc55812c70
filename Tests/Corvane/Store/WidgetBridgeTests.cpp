// The widget bridge over a root state of fake readers: what a snapshot holds, when the loop writes
// and announces it, and what it leaves alone.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/stat.h>

#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Corvane/Store/WidgetBridge.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Support/AppFakes.h"

namespace corvane::testing::widget_bridge_tests {
namespace {

using ludrel::AgentID;
using WS = corvwidgets::WidgetSnapshot;

// A window read at `now` that resets at `resets` (a fixed time, as a real window's reset is).
ludrel::LimitWindow window(AgentID agent, const std::string& kind, double percent, double now, double resets) {
    return ludrel::LimitWindow(agent, kind, kind == "five_hour" ? "Session" : "Weekly", percent, std::nullopt,
                               std::nullopt, std::nullopt, resets, 300, ludrel::LimitWindow::Source::remote, now,
                               std::nullopt, std::nullopt);
}

ludrel::LimitsSnapshot reading(AgentID agent, std::vector<ludrel::LimitWindow> windows, double now) {
    ludrel::LimitsSnapshot s;
    s.agent = agent;
    s.windows = std::move(windows);
    s.fetchedAt = now;
    s.remoteAt = now;
    return s;
}

struct BridgeRig {
    ModelRig rig;
    QTemporaryDir widgets;
    std::unique_ptr<WidgetBridge> bridge;
    int reloads = 0;
    int retired = 0;

    // A bridge with counting seams, over a root state whose agents are not yet detected.
    AppModel& attach() {
        AppModel& model = rig.make();
        bridge = std::make_unique<WidgetBridge>();
        bridge->folder = widgets.filePath("Widgets").toStdString();
        bridge->reloadAllTimelines = [this] { ++reloads; };
        bridge->retireStaleHosts = [this] { ++retired; };
        return model;
    }
    AppModel& start() {
        AppModel& model = attach();
        model.start();
        rig.clock.drain();
        // The usage caches filled before the loop starts, so that their first results are no change the
        // loop writes on its own.
        WidgetBridge::snapshot(parts(), true);
        rig.clock.advance(5);
        WidgetBridge::snapshot(parts(), false);
        rig.clock.drain();
        return model;
    }
    WidgetBridge::Parts parts() {
        AppModel& m = *rig.model;
        return {m.feed(), m.liveTracker(), m.menuBar(), m.operations(), m.analytics(), m.appContext()};
    }
    std::string file(const std::string& name) const { return bridge->folder + "/" + name; }
    double percentWritten() const { return bridge->lastWritten()->agents.at(0).windows.at(0).percent; }
};

TEST(WidgetBridgeLoop, WritesOnlyCoarseChangesAndThrottlesReloads) {
    BridgeRig r;
    r.rig.addReader(AgentID::claude).sessions = {makeSession(AgentID::claude, "a", r.rig.clock.wall - 60)};
    AppModel& model = r.start();
    const double resets = r.rig.clock.wall + 3 * 3600;
    auto setPercent = [&](double p) {
        model.limits().snapshots["claude"] =
            reading(AgentID::claude, {window(AgentID::claude, "five_hour", p, r.rig.clock.wall, resets)}, r.rig.clock.wall);
    };
    setPercent(79.6);
    r.bridge->start(r.parts());
    EXPECT_EQ(r.retired, 1);
    r.rig.clock.advance(3.9);
    EXPECT_EQ(r.bridge->passes(), 0);
    r.rig.clock.advance(0.1);
    ASSERT_TRUE(r.bridge->lastWritten());
    EXPECT_EQ(r.reloads, 1) << "the first write is urgent and announced at once";
    double lastReload = r.rig.clock.now();

    // On disk: the folder and its files for the user alone, a snapshot that reads back, both glyphs.
    struct stat st {};
    ASSERT_EQ(::stat(r.bridge->folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(r.file("snapshot.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(corvwidgets::WidgetStore::readFile(r.file("snapshot.json")), r.bridge->lastWritten());
    for (const char* name : {"glyph-claude-light.png", "glyph-claude-dark.png"}) {
        QImage glyph(QString::fromStdString(r.file(name)));
        EXPECT_EQ(glyph.size(), QSize(72, 72)) << name;
    }

    setPercent(80.4);  // rounds to 80 as 79.6 did
    r.rig.clock.advance(20);
    EXPECT_EQ(r.percentWritten(), 79.6);

    setPercent(79.4);  // 79 now: written, not urgent
    r.rig.clock.advance(20);
    EXPECT_EQ(r.percentWritten(), 79.4);
    EXPECT_EQ(r.reloads, 1);

    setPercent(80.6);  // crosses the warning threshold: urgent, announced 60 s after the last reload
    r.rig.clock.advance(20);
    EXPECT_EQ(r.percentWritten(), 80.6);
    while (r.reloads == 1 && r.rig.clock.now() - lastReload < 200) r.rig.clock.advance(20);
    EXPECT_EQ(r.reloads, 2);
    EXPECT_GE(r.rig.clock.now() - lastReload, 60);
    EXPECT_LT(r.rig.clock.now() - lastReload, 80);
    lastReload = r.rig.clock.now();

    setPercent(70);  // a normal change waits 300 s after the last reload
    r.rig.clock.advance(20);
    EXPECT_EQ(r.percentWritten(), 70);
    while (r.reloads == 2 && r.rig.clock.now() - lastReload < 600) r.rig.clock.advance(20);
    EXPECT_EQ(r.reloads, 3);
    EXPECT_GE(r.rig.clock.now() - lastReload, 300);
    EXPECT_LT(r.rig.clock.now() - lastReload, 320);

    // Glyphs are written once per run.
    std::filesystem::remove(r.file("glyph-claude-dark.png"));
    setPercent(10);
    r.rig.clock.advance(20);
    EXPECT_EQ(r.percentWritten(), 10);
    EXPECT_FALSE(std::filesystem::exists(r.file("glyph-claude-dark.png")));
}

// The widgets wear the app's appearance: the snapshot names it when the app is set to one, at once
// when it changes, and names none when the app follows the desktop (as the widgets then do).
TEST(WidgetBridgeLoop, TheSnapshotCarriesTheAppsAppearanceAtOnce) {
    BridgeRig r;
    r.rig.addReader(AgentID::claude).sessions = {makeSession(AgentID::claude, "a", r.rig.clock.wall - 60)};
    AppModel& model = r.start();
    r.bridge->start(r.parts());
    r.rig.clock.advance(WidgetBridge::firstDelay);
    ASSERT_TRUE(r.bridge->lastWritten());
    EXPECT_EQ(r.bridge->lastWritten()->appearance, std::nullopt);
    const int passes = r.bridge->passes();
    model.prefs().setAppearance(AppearanceMode::dark);
    r.rig.clock.advance(0.1);  // far less than a pass's interval
    EXPECT_EQ(r.bridge->passes(), passes + 1);
    EXPECT_EQ(r.bridge->lastWritten()->appearance, "dark");
    EXPECT_EQ(corvwidgets::WidgetStore::readFile(r.file("snapshot.json"))->appearance, "dark");
    model.prefs().setAppearance(AppearanceMode::light);
    r.rig.clock.advance(0.1);
    EXPECT_EQ(r.bridge->lastWritten()->appearance, "light");
    model.prefs().setAppearance(AppearanceMode::system);
    r.rig.clock.advance(0.1);
    EXPECT_EQ(r.bridge->lastWritten()->appearance, std::nullopt);
}

TEST(WidgetBridgeLoop, AFolderThatCannotBeWrittenKeepsTheLastSnapshot) {
    BridgeRig r;
    r.rig.addReader(AgentID::claude);
    AppModel& model = r.start();
    model.limits().snapshots["claude"] = reading(AgentID::claude, {window(AgentID::claude, "five_hour", 20, r.rig.clock.wall, r.rig.clock.wall + 3600)}, r.rig.clock.wall);
    const std::string good = r.bridge->folder;
    // A file where a folder should be: no write succeeds, whoever runs the test.
    std::ofstream(r.widgets.filePath("blocked").toStdString()) << "x";
    r.bridge->folder = r.widgets.filePath("blocked/Widgets").toStdString();
    r.bridge->start(r.parts());
    r.rig.clock.advance(4);
    EXPECT_FALSE(r.bridge->lastWritten());
    EXPECT_EQ(r.reloads, 0);
    EXPECT_TRUE(r.bridge->glyphsWritten().empty()) << "an agent whose images failed is tried again";

    r.bridge->folder = good;
    r.rig.clock.advance(20);
    ASSERT_TRUE(r.bridge->lastWritten());
    EXPECT_EQ(r.reloads, 1);
    EXPECT_EQ(r.bridge->glyphsWritten(), std::set<AgentID>{AgentID::claude});

    r.bridge->folder = r.widgets.filePath("blocked/Widgets").toStdString();
    model.limits().snapshots["claude"] = reading(AgentID::claude, {window(AgentID::claude, "five_hour", 50, r.rig.clock.wall, r.rig.clock.wall + 3600)}, r.rig.clock.wall);
    r.rig.clock.advance(20);
    EXPECT_EQ(r.percentWritten(), 20);
}

TEST(WidgetBridgeLoop, OnlyAPassThatBuildsSpendsTheAskForInsights) {
    BridgeRig r;
    r.rig.addReader(AgentID::claude).sessions = {makeSession(AgentID::claude, "a", r.rig.clock.wall - 60)};
    AppModel& model = r.attach();
    r.bridge->start(r.parts());
    r.rig.clock.advance(4);
    EXPECT_EQ(r.bridge->passes(), 1);
    EXPECT_FALSE(r.bridge->lastWritten()) << "nothing to build before the agents are detected";
    EXPECT_EQ(r.bridge->lastInsightsAsk(), -std::numeric_limits<double>::infinity())
        << "a slow detection must not leave the widgets without figures for five minutes";

    model.start();
    r.rig.clock.drain();
    r.rig.clock.advance(20);  // the first pass that builds asks
    ASSERT_TRUE(r.bridge->lastWritten());
    const double asked = r.rig.clock.now();
    EXPECT_EQ(r.bridge->lastInsightsAsk(), asked);
    ASSERT_TRUE(r.bridge->lastWritten()->tiles);

    r.rig.clock.advance(WidgetBridge::insightsInterval - 20);  // and the next ask waits its interval
    EXPECT_EQ(r.bridge->lastInsightsAsk(), asked);
    r.rig.clock.advance(20);
    EXPECT_EQ(r.bridge->lastInsightsAsk(), asked + WidgetBridge::insightsInterval);
}

TEST(WidgetBridgeLoop, OneLoopPerBridgeAndNoneInAScriptedRun) {
    {
        BridgeRig r;
        r.rig.addReader(AgentID::claude);
        r.start();
        r.bridge->start(r.parts());
        r.bridge->start(r.parts());
        r.rig.clock.advance(4);
        EXPECT_EQ(r.bridge->passes(), 1);
        r.rig.clock.advance(20);
        EXPECT_EQ(r.bridge->passes(), 2);
        EXPECT_EQ(r.retired, 2);
    }
    {
        BridgeRig r;
        r.rig.scripted = true;
        r.rig.addReader(AgentID::claude);
        r.start();
        r.bridge->start(r.parts());
        r.rig.clock.advance(60);
        EXPECT_FALSE(r.bridge->running());
        EXPECT_EQ(r.bridge->passes(), 0);
        EXPECT_EQ(r.retired, 0);
        EXPECT_FALSE(std::filesystem::exists(r.bridge->folder));
    }
}

TEST(WidgetBridgeChange, CoarseFormAndUrgency) {
    auto withWindow = [](const std::string& agent, double percent) {
        WS s;
        s.agents.push_back(WS::Agent{.id = agent, .windows = {WS::Window{"five_hour", "Session", percent}}});
        return s;
    };
    struct Case {
        const char* what;
        WS from, to;
        bool written, urgent;
    };
    WS cost49, cost51, cost39, cost41;
    cost49.today = WS::Totals{.cost = 4.9};
    cost51.today = WS::Totals{.cost = 5.1};
    cost39.today = WS::Totals{.cost = 3.9};
    cost41.today = WS::Totals{.cost = 4.1};
    WS two = withWindow("claude", 10);
    two.agents.push_back(WS::Agent{.id = "codex"});
    WS swapped = two;
    std::swap(swapped.agents[0], swapped.agents[1]);
    WS running, open;
    running.working = {WS::Session{.id = "s", .state = WS::Session::State::running}};
    open.working = {WS::Session{.id = "s", .state = WS::Session::State::open}};
    WS later = open;
    later.generatedAt = 999;
    WS noWindow;  // the same row, before its window was read
    noWindow.agents.push_back(WS::Agent{.id = "claude"});
    // `urgent` is whether the change, once written, is announced as urgent: a change the coarse form hides
    // is never written, so its urgency never counts.
    const Case cases[] = {
        {"79.6 to 80.4", withWindow("claude", 79.6), withWindow("claude", 80.4), false, false},
        {"79.4 to 80.6", withWindow("claude", 79.4), withWindow("claude", 80.6), true, true},
        {"99 to 100", withWindow("claude", 99), withWindow("claude", 100), true, true},
        {"100 to 3", withWindow("claude", 100), withWindow("claude", 3), true, true},
        {"101 to 120", withWindow("claude", 101), withWindow("claude", 120), true, false},
        {"a new window at 85", noWindow, withWindow("claude", 85), true, true},
        {"a new window at 70", noWindow, withWindow("claude", 70), true, false},
        {"a new agent row", WS{}, withWindow("claude", 10), true, true},
        {"cost 4.9 to 5.1", cost49, cost51, true, false},
        {"cost 3.9 to 4.1", cost39, cost41, false, false},
        {"agents reordered", two, swapped, true, true},
        {"running to open", running, open, true, true},
        {"open session leaves", open, WS{}, true, false},
        {"only the time", open, later, false, false},
    };
    for (const auto& c : cases) {
        const bool written = WidgetBridge::coarse(c.from) != WidgetBridge::coarse(c.to);
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_EQ(written && WidgetBridge::needsYou(c.from, c.to, 80), c.urgent) << c.what;
    }
    // Urgency reads the exact values: the first crossing above is urgent once the coarse form lets it through.
    EXPECT_TRUE(WidgetBridge::needsYou(withWindow("claude", 79.6), withWindow("claude", 80.4), 80));
    EXPECT_FALSE(WidgetBridge::needsYou(noWindow, withWindow("claude", 85), 0)) << "no threshold: only 100 counts";
    EXPECT_TRUE(WidgetBridge::needsYou(noWindow, withWindow("claude", 100), 0));
}

}  // namespace
}  // namespace corvane::testing::widget_bridge_tests
