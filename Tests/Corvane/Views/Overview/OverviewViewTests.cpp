// The Overview screen: its state over a root state of fake readers (live lists taken only while on
// view, tiles, favourites, the consent), what the view shows for a snapshot, and screenshots of the
// screen over a fake model in both appearances.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <memory>

#include "Corvane/Store/OverviewState.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Components/BigStat.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RoleLabel.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Corvane/Views/Overview/AgentTile.h"
#include "Corvane/Views/Overview/LimitCard.h"
#include "Corvane/Views/Overview/LimitWindowRow.h"
#include "Corvane/Views/Overview/LiveSessionRow.h"
#include "Corvane/Views/Overview/OverviewActivityChart.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Support/AppFakes.h"
#include "Support/ShotBaseline.h"
#include "Support/ThemedShot.h"

namespace overview_view_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

constexpr double kNow = 1'750'000'000;  // Sunday 2025-06-15 15:06:40 UTC

ludrel::SessionSummary session(AgentID agent, const std::string& id, double updated, const std::string& title,
                               const std::string& cwd, std::optional<std::string> branch, int64_t tokens) {
    ludrel::SessionSummary s(agent, id, ludrel::StorageRef{});
    s.customTitle = title;
    s.resolveTitle();
    s.cwd = ludrel::Interned(cwd);
    s.gitBranch = branch;
    s.updatedAt = updated;
    s.promptCount = 4;
    s.tokens = {tokens, tokens / 10, tokens * 3, 0, 0};
    const auto slot = ludrel::Slot::of(updated - 600);
    ludrel::UsageBucket u;
    u.slot = slot;
    u.model = agent == AgentID::claude ? "claude-sonnet-4-5" : agent == AgentID::codex ? "gpt-5-codex" : "gemini-2.5-pro";
    u.tokens = s.tokens;
    u.requests = 4;
    s.usage.push_back(u);
    s.activity.push_back(ludrel::ActivitySlot{slot, 420, 2});
    return s;
}

// Three agents' sessions over a month.
const std::vector<ludrel::SessionSummary>& corpus() {
    static const std::vector<ludrel::SessionSummary> all = [] {
        std::vector<ludrel::SessionSummary> out;
        const AgentID agents[] = {AgentID::claude, AgentID::codex, AgentID::gemini};
        const char* titles[] = {"Fix the flaky login test", "Add dark mode to settings", "Speed up the index rebuild",
                                "Write the release notes", "Port the parser to streams", "Tidy the build scripts"};
        const char* places[] = {"/work/tovarin", "/work/ledger", "/work/atlas"};
        for (int i = 0; i < 36; ++i)
            out.push_back(session(agents[i % 3], "s" + std::to_string(i), kNow - 86400.0 * (i % 28) - 3600.0 * (i % 5) - 300,
                                  titles[i % 6], places[i % 3], i % 2 ? std::optional<std::string>("main") : std::nullopt,
                                  40000 + 9000 * (i % 7)));
        return out;
    }();
    return all;
}

const ludrel::UsageAggregates::OverviewData& figures() {
    static const ludrel::UsageAggregates::OverviewData data = [] {
        static const ludrel::PricingTable prices(ludrel::PricingTable::bundledRows());
        std::vector<const ludrel::SessionSummary*> list;
        for (const auto& s : corpus()) list.push_back(&s);
        return ludrel::UsageAggregates::overview({list}, kNow, ludrel::Calendar::utc(), prices);
    }();
    return data;
}

ludrel::LimitWindow limitWindow(AgentID agent, const char* kind, const char* label, double used, double elapsed,
                                int64_t minutes) {
    return ludrel::LimitWindow(agent, kind, label, used, std::nullopt, std::nullopt, std::nullopt,
                               kNow + double(minutes) * 60 - elapsed, minutes, ludrel::LimitWindow::Source::remote, kNow,
                               std::nullopt, std::nullopt);
}

class FakeOverviewModel final : public OverviewModel {
public:
    FakeOverviewModel() {
        snap.now = kNow;
        snap.launchedAt = kNow - 7200;
        snap.agents = {AgentID::claude, AgentID::codex, AgentID::gemini};
        snap.installedCount = 3;
        snap.figures = &figures();
        const auto& all = corpus();
        snap.working = ludrel::SessionList{all[0], all[1]};
        snap.open = ludrel::SessionList{all[5]};
        snap.status[all[0].id()] = {LiveState::running, kNow - 754, 2};
        snap.status[all[1].id()] = {LiveState::waiting, kNow - 30, 0};
        snap.status[all[5].id()] = {LiveState::open, kNow - 90, 0};
        snap.favorites = ludrel::SessionList{all[3], all[7]};
        for (AgentID agent : snap.agents) {
            Tile t;
            t.agent = agent;
            t.name = QString::fromStdString(ludrel::defaultDescriptor(agent).name);
            t.sessions = 12;
            t.lastActivity = kNow - 400;
            t.working = agent == AgentID::gemini ? 0 : 1;
            t.counted = true;
            if (auto it = figures().byAgent7.find(agent); it != figures().byAgent7.end()) t.week = it->second;
            snap.tiles.push_back(t);
        }
        // Cards: fresh figures with pace, a kept reading with an error, a failed first read, the consent.
        LimitCardInfo codex;
        codex.targetID = "codex";
        codex.agent = AgentID::codex;
        codex.name = "Codex";
        codex.plan = "Plus";
        codex.rows = {LimitCards::row(limitWindow(AgentID::codex, "five_hour", "Session", 62, 9000, 300), kNow),
                      LimitCards::row(limitWindow(AgentID::codex, "seven_day", "Weekly", 91, 86400 * 3, 10080), kNow)};
        LimitCardInfo gemini;
        gemini.targetID = "gemini";
        gemini.agent = AgentID::gemini;
        gemini.name = "Gemini CLI";
        gemini.rows = {LimitCards::row(limitWindow(AgentID::gemini, "daily_gemini-2.5-pro", "Pro daily", 12, 40000, 1440), kNow)};
        gemini.error = "The last read failed: **timed out**.";
        gemini.stale = "Updated 12m ago";
        LimitCardInfo copilot;
        copilot.targetID = "copilot";
        copilot.agent = AgentID::copilot;
        copilot.name = "GitHub Copilot";
        copilot.note = LimitCards::note(AgentID::copilot, "GitHub answered 401: sign in again.", false, true);
        LimitCardInfo claude;
        claude.targetID = "claude:/h/.claude";
        claude.agent = AgentID::claude;
        claude.name = "Claude Code";
        claude.consent = true;
        claude.consentHint = LimitCards::consentHint(AgentID::claude, 1);
        snap.limits = {codex, gemini, copilot, claude};
        snap.limitsReadAt = kNow - 120;
    }
    const Snapshot& snapshot() const override { return snap; }
    void setMetric(ActivityMetric m) override { snap.metric = m; }
    void setHoveredDay(std::optional<double> d) override { snap.hoveredDay = d; }
    void setActive(bool a) override { active = a; }
    void openSession(const std::string& id) override { opened.push_back(id); }
    void openAgent(AgentID agent) override { agents.push_back(agent); }
    void retryLimits(const std::string& id) override { retried.push_back(id); }
    void allowClaudeLogin() override { ++allowed; }

    Snapshot snap;
    bool active = true;
    std::vector<std::string> opened, retried;
    std::vector<AgentID> agents;
    int allowed = 0;
};

}  // namespace

TEST(OverviewState, FollowsTheLiveListsOnlyWhileShown) {
    using namespace corvane::testing;
    ModelRig rig;
    auto& claude = rig.addReader(AgentID::claude);
    auto& codex = rig.addReader(AgentID::codex);
    const double t = rig.clock.wall;
    auto scripted = makeSession(AgentID::claude, "bot", t - 5);
    scripted.isProgrammatic = true;
    claude.sessions = {makeSession(AgentID::claude, "a", t - 60), makeSession(AgentID::claude, "b", t - 120), scripted};
    codex.sessions = {makeSession(AgentID::codex, "x", t - 30)};
    // An agent only scripts run: its tile counts them, and when it last ran, not "0 sessions · last —".
    auto& gemini = rig.addReader(AgentID::gemini);
    auto run = makeSession(AgentID::gemini, "run", t - 90);
    run.isProgrammatic = true;
    gemini.sessions = {run};
    AppModel& model = rig.make();
    model.start();
    rig.clock.advance(0.1);
    model.analytics().setCalendar(ludrel::Calendar::utc());

    const OverviewState::Parts parts{model.analytics(), model.feed(),       model.liveTracker(),
                                     model.operations(), model.navigation(), model.appContext()};
    std::vector<std::string> opened;
    OverviewState state(parts, [&](const std::string& id) { opened.push_back(id); });
    rig.clock.advance(3);  // past the cache's gap after the figures made at start
    state.recompute();
    rig.clock.drain();
    ASSERT_NE(state.snapshot().figures, nullptr);
    EXPECT_EQ(state.snapshot().figures->recent.size(), 3u);  // the program's session is not among them
    ASSERT_EQ(state.snapshot().tiles.size(), 3u);
    EXPECT_EQ(state.snapshot().tiles[0].agent, AgentID::claude);
    EXPECT_EQ(state.snapshot().tiles[0].sessions, 2);
    EXPECT_EQ(state.snapshot().tiles[0].lastActivity, t - 60);  // the newest not started by a program
    const auto& scriptedOnly = *std::find_if(state.snapshot().tiles.begin(), state.snapshot().tiles.end(),
                                             [](const auto& tile) { return tile.agent == AgentID::gemini; });
    EXPECT_EQ(scriptedOnly.lastActivity, t - 90);
    const AgentTile::Info shown = AgentTile::info(scriptedOnly, true, t);
    EXPECT_EQ(shown.sessions, "1 scripted session");
    EXPECT_EQ(shown.last, "2m ago");

    claude.live = {{"claude:a", LiveState::running}, {"claude:b", LiveState::open}};
    model.liveTracker().refresh();
    rig.clock.drain();
    ASSERT_EQ(state.snapshot().working.size(), 1u);
    EXPECT_EQ(state.snapshot().working[0].id(), "claude:a");
    EXPECT_EQ(state.snapshot().open.size(), 1u);
    EXPECT_EQ(state.snapshot().status.at("claude:a").state, LiveState::running);
    EXPECT_EQ(state.snapshot().tiles[0].working, 1);

    // Hidden: the session that stops keeps its place, and nothing new is computed.
    state.setActive(false);
    const int started = model.analytics().computationsStarted();
    claude.live = {};
    model.liveTracker().refresh();
    model.feed().bumpDataVersion();
    rig.clock.drain();
    EXPECT_EQ(state.snapshot().working.size(), 1u);
    EXPECT_EQ(state.snapshot().status.at("claude:a").state, LiveState::running);
    EXPECT_EQ(model.analytics().computationsStarted(), started);
    state.setActive(true);
    rig.clock.drain();
    EXPECT_TRUE(state.snapshot().working.empty());
    EXPECT_TRUE(state.snapshot().status.empty());

    model.operations().setFavorite(ludrel::SessionList{claude.sessions[1]}, true);
    state.recompute();
    ASSERT_EQ(state.snapshot().favorites.size(), 1u);

    state.openAgent(AgentID::codex);
    EXPECT_EQ(model.navigation().selection(), SidebarItem::agent(AgentID::codex));
    state.openSession("codex:x");
    EXPECT_EQ(opened, std::vector<std::string>{"codex:x"});
    EXPECT_FALSE(model.prefs().limitsConsent(ludrel::AgentID::claude));
    state.allowClaudeLogin();
    EXPECT_TRUE(model.prefs().limitsConsent(ludrel::AgentID::claude));
}

// A session that used `tokens` output tokens ten minutes before `t`, in one call.
ludrel::SessionSummary sessionUsing(AgentID agent, double t, int64_t tokens) {
    auto s = corvane::testing::makeSession(agent, "a", t - 600);
    ludrel::UsageBucket used;
    used.slot = ludrel::Slot::of(t - 600);
    used.model = "unknown";
    used.tokens.output = tokens;
    used.requests = 1;
    s.usage.push_back(used);
    s.tokens.output = tokens;
    return s;
}

// The Overview's state and view over a root state, made and wired as the window's are.
struct OverviewOver {
    std::unique_ptr<OverviewState> state;
    std::unique_ptr<OverviewView> view;

    void make(AppModel& model) {
        model.analytics().setCalendar(ludrel::Calendar::utc());
        const OverviewState::Parts parts{model.analytics(),  model.feed(),       model.liveTracker(),
                                         model.operations(), model.navigation(), model.appContext()};
        state = std::make_unique<OverviewState>(parts, [](const std::string&) {});
        view = std::make_unique<OverviewView>(*state);
        QObject::connect(state.get(), &OverviewState::changed, view.get(), &OverviewView::refresh);
    }
    ~OverviewOver() {
        view.reset();
        state.reset();
    }
};

// A root state of fake readers and the Overview over it; the screen goes before the state it reads.
struct OverviewRig {
    corvane::testing::ModelRig rig;
    AppModel* model = nullptr;
    OverviewOver screen;
    std::unique_ptr<OverviewState>& state = screen.state;
    std::unique_ptr<OverviewView>& view = screen.view;
};

// A root state over a warm index: a first run saved one Claude Code session of 12,000 tokens this
// week, and the second run's Overview is made before its stores hold the index's sessions, as the
// window's is. `start` starts the second run's state.
struct WarmLaunch : OverviewRig {
    WarmLaunch() {
        rig.addReader(AgentID::claude).sessions = {sessionUsing(AgentID::claude, rig.clock.wall, 12000)};
        {
            AppModel& first = rig.make();
            first.start();
            rig.clock.advance(1);
            EXPECT_TRUE(first.flushBeforeQuit(5));
        }
        rig.model.reset();
        model = &rig.make();
        screen.make(*model);
    }
    void start() { model->start(); }
};

// A launch over a warm index: from its first frame the screen shows the index's figures or that
// they are being counted, never zeros, and without waiting out the cache's gap.
TEST(OverviewState, TheFirstFiguresAreTheIndexesNeverZeros) {
    WarmLaunch launch;
    OverviewState& state = *launch.state;
    OverviewView& view = *launch.view;
    std::vector<QString> shown;
    auto note = [&] {
        shown.push_back(view.stat(1).value());
        if (const auto* f = state.snapshot().figures) EXPECT_EQ(f->week.tokens.total(), 12000) << "no false zero";
    };
    QObject::connect(&state, &OverviewState::changed, note);
    note();
    launch.start();
    launch.rig.clock.advance(0.2);  // far less than the cache's gap
    ASSERT_NE(state.snapshot().figures, nullptr) << "the index's figures come at once";
    EXPECT_EQ(shown.front(), "—");
    for (const QString& v : shown) EXPECT_NE(v, "0") << "a zero shown while counting";
    EXPECT_EQ(view.stat(1).sub(), Fmt::tokens(12000) + " this week");
}

// The window's first frame at a warm launch (0.2 s in, as the window comes up): the Overview's
// figures are the index's, not zeros and not the dashes of a count under way.
TEST(OverviewScreenshot, TheFirstFrameOfAWarmLaunch) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        WarmLaunch launch;
        launch.start();
        launch.rig.clock.advance(0.2);
        corvane::testing::showThemed(*launch.view, Themes::corv(), appearance, QSize(1100, 1200));
        EXPECT_EQ(launch.view->stat(1).sub(), Fmt::tokens(12000) + " this week");
        for (int i = 0; i < launch.view->statCount(); ++i) EXPECT_NE(launch.view->stat(i).value(), "—") << i;
        corvane::testing::expectThemedShot(*launch.view, "overview", "warm-launch-first-frame", appearance,
                                           corvane::testing::ShotDetail::full);
    }
}

// A first run: the index holds nothing and each of 26 agents' first scan takes its time. Until the
// figures of those scans are counted the screen says it is counting: no frame shows the zeros of
// stores not filled yet (which stood 2.2 s on a 26-agent home before the real figures).
struct FirstRun : OverviewRig {
    std::vector<QString> shown;  // every value the tokens card showed, in order

    FirstRun() {
        for (AgentID agent : ludrel::allAgentIDs()) {
            auto& reader = rig.addReader(agent);
            auto s = sessionUsing(agent, rig.clock.wall, 1000);
            s.activity.push_back({ludrel::Slot::of(rig.clock.wall - 600), 300, 2});
            reader.sessions = {s};
            reader.duration = 0.1;
        }
        model = &rig.make();
        screen.make(*model);
        QObject::connect(state.get(), &OverviewState::changed, [this] { shown.push_back(view->stat(1).value()); });
    }
};

TEST(OverviewState, AFirstRunCountsBeforeItShowsFiguresNeverZeros) {
    FirstRun run;
    run.model->start();
    run.rig.clock.advance(10);
    ASSERT_NE(run.state->snapshot().figures, nullptr);
    const QString all = Fmt::tokens(26 * 1000);
    EXPECT_EQ(run.view->stat(1).sub(), all + " this week");
    ASSERT_FALSE(run.shown.empty());
    for (const QString& v : run.shown) EXPECT_TRUE(v == "—" || v == all) << "shown on the way: " << v.toStdString();
    for (const AgentTile* tile : run.view->tiles()) {
        EXPECT_EQ(tile->shown().tokens, Fmt::tokens(1000));
        EXPECT_EQ(tile->shown().sessions, "1 session");
    }
}

// The first frames of that run, as a new user meets them in a small window and a maximised one: the
// dashes of a count under way, then the figures.
TEST(OverviewScreenshot, AFirstRunCountingAndCounted) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        FirstRun run;
        run.model->start();
        corvane::testing::showThemed(*run.view, Themes::corv(), appearance, QSize(980, 640));
        EXPECT_EQ(run.view->stat(1).value(), "—");
        for (const AgentTile* tile : run.view->tiles()) {
            EXPECT_EQ(tile->shown().tokens, "—");
            EXPECT_EQ(tile->shown().sessions, "counting…") << "no \"0 sessions\" while the first scan runs";
        }
        corvane::testing::expectThemedShot(*run.view, "overview", "first-run-counting", appearance,
                                           corvane::testing::ShotDetail::full);
        run.rig.clock.advance(10);
        corvane::testing::showThemed(*run.view, Themes::corv(), appearance, QSize(1600, 1000));
        corvane::testing::expectThemedShot(*run.view, "overview", "first-run-counted", appearance,
                                           corvane::testing::ShotDetail::thumbnail);
    }
}

TEST(OverviewView, ShowsWhatTheSnapshotHolds) {
    FakeOverviewModel model;
    model.snap.showCost = false;
    model.snap.working = {};
    OverviewView view(model);
    corvane::testing::showThemed(view, Themes::corv(), Appearance::light, QSize(1100, 1400));
    EXPECT_EQ(view.greeting().text(), "Good afternoon");
    EXPECT_EQ(view.status().text(), "3 agents on this computer · everything is quiet.");
    EXPECT_EQ(view.statCount(), 3);  // no cost card
    // Only a waiting session: the section shows it.
    EXPECT_TRUE(view.workingSection()->isVisibleTo(&view));
    EXPECT_EQ(view.workingHeader().trailing(), "0 working · 1 waiting for you");
    ASSERT_EQ(view.rows(0).size(), 1u);
    EXPECT_EQ(view.rows(0)[0]->shown().state, LiveState::open);
    EXPECT_EQ(view.rows(2).size(), figures().recent.size());

    // Eleven favourites: ten rows.
    const auto& all = corpus();
    model.snap.favorites = ludrel::SessionList{};
    for (int i = 0; i < 11; ++i) model.snap.favorites.push_back(all[size_t(i)]);
    view.refresh();
    EXPECT_EQ(view.rows(1).size(), 10u);
    EXPECT_EQ(view.favoritesHeader().trailing(), "the 10 most recent of 11");
    model.snap.favorites = {};
    view.refresh();
    EXPECT_FALSE(view.favoritesSection()->isVisibleTo(&view));

    // The error card's "Try again" and the consent card's "Show limits".
    ASSERT_EQ(view.limitCards().size(), 4u);
    ASSERT_NE(view.limitCards()[2]->button(), nullptr);
    view.limitCards()[2]->button()->click();
    EXPECT_EQ(model.retried, std::vector<std::string>{"copilot"});
    ASSERT_NE(view.limitCards()[3]->button(), nullptr);
    view.limitCards()[3]->button()->click();
    EXPECT_EQ(model.allowed, 1);

    // No figures yet: dashes being counted, never zeros; no recent rows, the chart's clear area; no
    // cards without limits.
    model.snap.figures = nullptr;
    model.snap.limits.clear();
    view.refresh();
    EXPECT_EQ(view.stat(1).value(), "—");
    EXPECT_EQ(view.stat(3).sub(), "counting…");
    EXPECT_TRUE(view.rows(2).empty());
    EXPECT_FALSE(view.chart().hasFigures());
    EXPECT_FALSE(view.limitsSection()->isVisibleTo(&view));
}

TEST(OverviewScreenshot, FullAndEmpty) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        FakeOverviewModel model;
        OverviewView view(model);
        corvane::testing::showThemed(view, Themes::corv(), appearance, QSize(1100, 2050));
        EXPECT_EQ(view.status().text(), "2 sessions are working right now across 2 agents.");
        // Hover a day of the chart: its read-out shows, the other days fade.
        const auto& bars = view.chart().shownBars();
        ASSERT_FALSE(bars.days.empty());
        const QRectF plot = view.chart().plotRect();
        view.chart().hover()->pointer(QPointF(plot.right() - 2, plot.center().y()));
        EXPECT_EQ(model.snap.hoveredDay, bars.days.back());
        view.refresh();
        corvane::testing::expectThemedShot(view, "overview", "full", appearance, corvane::testing::ShotDetail::full);
        view.chart().hover()->pointer(std::nullopt);

        FakeOverviewModel empty;
        empty.snap = {};
        empty.snap.now = kNow;
        OverviewView blank(empty);
        corvane::testing::showThemed(blank, Themes::corv(), appearance, QSize(1100, 700));
        EXPECT_EQ(blank.status().text(), "0 agents on this computer · everything is quiet.");
        corvane::testing::expectThemedShot(blank, "overview", "empty", appearance, corvane::testing::ShotDetail::full);
    }
}

TEST(LimitPins, TwoLimitsModeTogglesThePairElseFollowsTheAccount) {
    using namespace corvane::testing;
    ModelRig rig;
    for (AgentID agent : {AgentID::codex, AgentID::gemini, AgentID::copilot}) {
        auto& reader = rig.addReader(agent);
        reader.sessions = {makeSession(agent, "s", rig.clock.wall - 60)};
    }
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();
    for (const char* id : {"codex", "gemini", "copilot"}) {
        ludrel::LimitsSnapshot snap;
        snap.windows = {ludrel::LimitWindow(AgentID::codex, "five_hour", "Session", 10, std::nullopt, std::nullopt,
                                            std::nullopt, rig.clock.wall + 600, 300, ludrel::LimitWindow::Source::remote,
                                            rig.clock.wall, std::nullopt, std::nullopt)};
        model.limits().snapshots[id] = snap;
    }
    Preferences& prefs = model.prefs();
    const MenuBarChoices& choices = model.menuBar();
    auto pinOf = [&](AgentID agent) { return LimitCards::pin(prefs, choices, LimitTarget{agent, std::nullopt}); };

    prefs.setMenuBarMetric(MenuBarMetric::twoLimits);
    prefs.setMenuBarPair({"codex", "gemini"});
    EXPECT_TRUE(pinOf(AgentID::codex).on);
    EXPECT_FALSE(pinOf(AgentID::copilot).on);
    pinOf(AgentID::copilot).pick();  // a third: the oldest goes
    EXPECT_EQ(prefs.menuBarPair(), (std::vector<std::string>{"gemini", "copilot"}));
    EXPECT_TRUE(pinOf(AgentID::copilot).on);
    pinOf(AgentID::gemini).pick();
    pinOf(AgentID::copilot).pick();  // the only one stays
    EXPECT_EQ(prefs.menuBarPair(), std::vector<std::string>{"copilot"});

    // Outside the two-limits mode the pin names the account the menu bar follows.
    prefs.setMenuBarMetric(MenuBarMetric::tightestLimit);
    const auto pin = pinOf(AgentID::gemini);
    EXPECT_FALSE(pin.twoLimits);
    pin.pick();
    EXPECT_EQ(prefs.menuBarAccounts().at("gemini"), "gemini");
}

TEST(LimitWindowRowTips, TheLocalMarkSaysItsFigureIsNotTheVendors) {
    // The section's caption says "live from each vendor"; a window worked out from local files says
    // otherwise where it is marked.
    auto saysLocal = [](bool local) {
        WindowRowInfo info;
        info.label = QStringLiteral("Session");
        info.icon = "clock";
        info.percent = QStringLiteral("40%");
        info.usedPercent = 40;
        info.local = local;
        LimitWindowRow row(info, false);
        row.resize(320, row.sizeHint().height());
        row.grab();  // lays the top line out
        for (int x = 0; x < row.width(); x += 2) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 6), QPointF(x, 6), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&row, &move);
            if (row.accessibleDescription().contains("not read from the vendor")) return true;
        }
        return false;
    };
    EXPECT_TRUE(saysLocal(true));
    EXPECT_FALSE(saysLocal(false));
}

TEST(AgentTileTips, AWeekWithUnpricedTokensSaysItsCostLeavesThemOut) {
    // Droid's tokens under a model the table has no price for: "$0" alone would read as free.
    OverviewModel::Tile tile;
    tile.agent = AgentID::droid;
    tile.name = QStringLiteral("Droid");
    tile.week.tokens.input = 116'000;
    tile.counted = true;
    tile.week.unpriced = true;
    const AgentTile::Info info = AgentTile::info(tile, true, 1'750'000'000);
    EXPECT_EQ(info.cost, Fmt::money(0));
    EXPECT_FALSE(info.costNote.isEmpty());
    AgentTile shown(info, {});
    EXPECT_EQ(shown.accessibleDescription(), info.costNote);
    tile.week.unpriced = false;
    EXPECT_TRUE(AgentTile::info(tile, true, 1'750'000'000).costNote.isEmpty());
    tile.week.unpriced = true;
    EXPECT_TRUE(AgentTile::info(tile, false, 1'750'000'000).costNote.isEmpty()) << "no cost shown, nothing to say";
}

// A figure card's value rolls to a new figure (not to its first), and keeps to one line by shrinking
// down to 0.6 of its 30 points before it is cut.
TEST(BigStatCard, RollsToNewFiguresAndShrinksBeforeCutting) {
    BigStat stat(QStringLiteral("Tokens today"), "number");
    stat.resize(240, stat.sizeHint().height());
    stat.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stat));
    stat.setValue(QStringLiteral("1.2k"), QStringLiteral("9.0k this week"));
    EXPECT_FALSE(stat.rolling());
    stat.setValue(QStringLiteral("1.5k"), QStringLiteral("9.3k this week"));
    EXPECT_TRUE(stat.rolling());
    EXPECT_EQ(stat.value(), "1.5k");
    const double full = BigStatStyle{}.value.pointSizeF();
    EXPECT_DOUBLE_EQ(stat.valueFont(200).pointSizeF(), full);
    stat.setValue(QStringLiteral("$1234.6k"), QString());
    const double natural = Paint::textWidth(QStringLiteral("$1234.6k"), stat.valueFont(1e6));
    EXPECT_NEAR(stat.valueFont(natural * 0.8).pointSizeF(), full * 0.8, 0.01);
    EXPECT_DOUBLE_EQ(stat.valueFont(natural * 0.3).pointSizeF(), full * 0.6) << "no smaller than 0.6";
}

// Before the week's figures are counted a tile shows dashes, not the zeros of a quiet week.
TEST(AgentTileTexts, FiguresNotCountedYetReadAsDashes) {
    OverviewModel::Tile tile;
    tile.agent = AgentID::codex;
    tile.sessions = 4;
    AgentTile::Info info = AgentTile::info(tile, true, 1'750'000'000);
    EXPECT_EQ(info.tokens, "—");
    EXPECT_EQ(info.cost, "—");
    EXPECT_EQ(info.sessions, "4 sessions");
    tile.counted = true;
    info = AgentTile::info(tile, true, 1'750'000'000);
    EXPECT_EQ(info.tokens, "0");
    EXPECT_EQ(info.cost, "$0");
}

// A limits reading stamped ahead of the app's clock happened all the same: "refreshed just now".
TEST(OverviewState, AReadingAheadOfTheClockReadsAsJustNow) {
    using namespace corvane::testing;
    ModelRig rig;
    rig.addReader(AgentID::codex).sessions = {makeSession(AgentID::codex, "x", rig.clock.wall - 30)};
    AppModel& model = rig.make();
    model.start();
    rig.clock.drain();
    ludrel::LimitsSnapshot snap;
    snap.windows = {ludrel::LimitWindow(AgentID::codex, "five_hour", "Session", 10, std::nullopt, std::nullopt, std::nullopt,
                                        rig.clock.wall + 600, 300, ludrel::LimitWindow::Source::remote,
                                        rig.clock.wall + 4 * 3600 + 53 * 60, std::nullopt, std::nullopt)};
    model.limits().snapshots["codex"] = snap;
    const OverviewState::Parts parts{model.analytics(), model.feed(),       model.liveTracker(),
                                     model.operations(), model.navigation(), model.appContext()};
    OverviewState state(parts, [](const std::string&) {});
    state.recompute();
    ASSERT_TRUE(state.snapshot().limitsReadAt);
    EXPECT_EQ(Fmt::relative(state.snapshot().limitsReadAt, state.snapshot().now), "just now");
}

TEST(RecordsNotYetFilled, NameNoAgentAndActForNone) {
    // The overview makes its tiles empty and fills them later: until then a click opens no dashboard.
    std::vector<AgentID> opened;
    AgentTile tile({}, [&](AgentID agent) { opened.push_back(agent); });
    tile.resize(260, int(AgentTile::height));
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(opened.empty());
    AgentTile::Info codex;
    codex.agent = AgentID::codex;
    tile.setInfo(codex);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, std::vector<AgentID>{AgentID::codex});
    EXPECT_EQ(AgentTile::workingColor(std::nullopt), AgentTile::workingColor(AgentID::codex));
    EXPECT_NE(AgentTile::workingColor(std::nullopt), AgentTile::workingColor(AgentID::claude));

    // A limit card naming no agent asks leave to read no one's login.
    LimitCardInfo card;
    card.consent = true;
    EXPECT_EQ(LimitCard(card, false, {}).button(), nullptr);
    card.agent = AgentID::claude;
    EXPECT_NE(LimitCard(card, false, {}).button(), nullptr);
}

}  // namespace overview_view_tests
