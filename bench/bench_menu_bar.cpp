// The tray item and its panel, offscreen (QT_QPA_PLATFORM=offscreen):
//   BM_LabelRefresh     one label refresh: the figures of three accounts' limits worked out, the gauge
//                       and its figure drawn at the tray's sizes, handed to the tray (target < 1 ms)
//   BM_PanelFirstOpen   a click at launch: the panel's content made, laid out and painted once
//                       (target < 50 ms)
//   BM_PanelReopen      a later click: the kept panel refreshed with new figures and painted
//   BM_IdleWakeups      ten seconds of the event loop with the item shown, the panel closed and nothing
//                       changing, against ten seconds without the item: the counters are the timer
//                       events delivered in each (the item must add none)
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "Corvane/App/StatusItemController.h"
#include "Corvane/App/TrayBackend.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"
#include "Store/MenuBarFakeSource.h"

#include "QtBenchMain.h"
#include "BenchSmoke.h"

using namespace corvane;
using ludrel::AgentID;

namespace {

// A tray that keeps what it is given, as a desktop's would.
class KeptTray final : public TrayBackend {
public:
    QIcon icon;
    QString tip;
    bool isShown = false;
    bool hostAvailable() const override { return true; }
    void setShown(bool shown) override { isShown = shown; }
    bool shown() const override { return isShown; }
    void setIcon(const QIcon& i) override { icon = i; }
    void setToolTip(const QString& t) override { tip = t; }
    std::optional<QPoint> activationPoint() const override { return QPoint(900, 10); }
};

struct PanelModel final : MenuBarPanelModel {
    Snapshot snap;
    const Snapshot& snapshot() const override { return snap; }
    void chooseAgent(AgentID) override {}
    void cycleAppearance() override {}
    void refresh() override {}
    void openSession(const std::string&) override {}
    void openOverview() override {}
    void openMain() override {}
    void openSettings() override {}
    void quit() override {}
    void allowLoginRead() override {}
    void retryLimits(const std::string&) override {}
    void pickPin(const std::string&) override {}
};

constexpr double kNow = 1'765'900'000;

// Claude Code with two logins and their windows, a block, a week of use and six running sessions.
MenuBarPanelModel::Snapshot panelSnapshot(int variant) {
    MenuBarPanelModel::Snapshot s;
    s.now = kNow + variant;
    s.working = 2;
    s.agent = AgentID::claude;
    s.agentName = "Claude";
    s.chips = {{AgentID::claude, "Claude", true}, {AgentID::codex, "Codex", false}, {AgentID::gemini, "Gemini", false}};
    s.showsLimits = true;
    AccountsLimitCardInfo card{AgentID::claude, "Claude Code", true, {}, false, false, {}};
    for (int a = 0; a < 2; ++a) {
        LimitCardInfo c;
        c.targetID = "claude~" + std::to_string(a);
        c.agent = AgentID::claude;
        c.name = "Claude Code";
        c.account = AccountLineInfo{QColor(a ? "#eb5757" : "#2f80ed"), a ? "Work" : "Personal", "me@example.com", {}};
        c.plan = "Max 5x";
        c.pin = PinState{a == 0, false};
        for (auto [label, kind, pct] : {std::tuple{"Session", "five_hour", 42.0 + variant % 7}, std::tuple{"Weekly", "seven_day", 81.0}}) {
            ludrel::LimitWindow w(AgentID::claude, kind, label, pct, std::nullopt, std::nullopt, std::nullopt, kNow + 7200, 300,
                                  ludrel::LimitWindow::Source::remote, kNow, std::nullopt, std::nullopt);
            c.rows.push_back(LimitCards::row(w, s.now));
        }
        card.cards.push_back(c);
    }
    s.limits = card;
    s.block = MenuBarPanelModel::Block{kNow + 7800, 1'240'000 + variant, 3.4};
    s.usageKnown = true;
    for (int i = 0; i < 7; ++i) {
        ludrel::UsageEngine::DayPoint d;
        d.agent = AgentID::claude;
        d.day = kNow - (6 - i) * 86400.0;
        d.tokens = 100'000 * (i + 1) + variant;
        s.days7.push_back(d);
    }
    s.today.tokens.input = 12'400;
    s.today.cost = 3.12;
    s.month.cost = 212.5;
    for (size_t i = 0; i < MenuBarPanelModel::runningShown; ++i)
        s.running.push_back({"s" + std::to_string(i), AgentID::claude, QString("Fix the flaky test %1").arg(i),
                             QString("~/work/project-%1").arg(i), ludrel::LiveState::running});
    s.runningTotal = 6;
    return s;
}

QWidget* limitCard(const AccountsLimitCardInfo& info, QWidget* parent) { return new AccountsLimitCard(info, {}, parent); }

void paint(QWidget& view) {
    view.resize(view.sizeHint());
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    frame.fill(Qt::transparent);
    view.render(&frame);
    benchmark::DoNotOptimize(frame.bits());
}

struct ItemRig {
    QTemporaryDir dir;
    QObject context;
    QtScheduler scheduler{&context};
    Preferences prefs{dir.filePath("settings.ini"), false};
    KeptTray tray;
    testing::FakeMenuBarSource source;
    std::unique_ptr<StatusItemController> controller;

    ItemRig() {
        source.shownMetric = MenuBarMetric::everyAccount;
        for (int a = 0; a < 3; ++a) {
            ludrel::AgentAccount account;
            account.agent = AgentID::claude;
            account.root = "/home/u/.claude-" + std::to_string(a);
            source.tracked[AgentID::claude].push_back(account);
            source.readings[account.id()] = {testing::FakeMenuBarSource::window(AgentID::claude, "Session", 30.0 + a, account.tag()),
                                             testing::FakeMenuBarSource::window(AgentID::claude, "Weekly", 60.0 + a, account.tag())};
        }
        source.followed = AgentID::claude;
        source.cost = 12.5;
        StatusItemController::Hooks hooks;
        hooks.screens = [] {
            return std::vector<MenuBarLabel::ScreenArea>{{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)}};
        };
        controller = std::make_unique<StatusItemController>(prefs, scheduler, tray, source, hooks);
        controller->trackVisibility();
    }
    ~ItemRig() { scheduler.close(); }
};

void BM_LabelRefresh(benchmark::State& state) {
    ItemRig rig;
    int step = 0;
    for (auto _ : state) {
        // A new reading each time, so the refresh draws.
        rig.source.readings.begin()->second[0].usedPercent = 30 + (++step % 50);
        rig.controller->refreshLabel();
    }
    state.counters["drawings"] = rig.controller->drawings();
}
BENCHMARK(BM_LabelRefresh)->Unit(benchmark::kMicrosecond);

void BM_PanelFirstOpen(benchmark::State& state) {
    PanelModel model;
    model.snap = panelSnapshot(0);
    for (auto _ : state) {
        MenuBarPanelView view(model, limitCard);
        view.refresh();
        paint(view);
    }
}
BENCHMARK(BM_PanelFirstOpen)->Unit(benchmark::kMillisecond);

void BM_PanelReopen(benchmark::State& state) {
    PanelModel model;
    model.snap = panelSnapshot(0);
    MenuBarPanelView view(model, limitCard);
    view.refresh();
    paint(view);
    int variant = 0;
    for (auto _ : state) {
        model.snap = panelSnapshot(++variant);
        view.refresh();
        paint(view);
    }
}
BENCHMARK(BM_PanelReopen)->Unit(benchmark::kMillisecond);

// Timer events the whole application receives while the event loop runs for `seconds`.
int64_t timerEventsOver(double seconds) {
    struct Counter final : QObject {
        int64_t timers = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Timer) ++timers;
            return false;
        }
    } counter;
    bench::qtApp().installEventFilter(&counter);
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    bench::qtApp().removeEventFilter(&counter);
    return counter.timers - 1;  // the loop's own stop
}

void BM_IdleWakeups(benchmark::State& state) {
    int64_t without = 0, with = 0;
    for (auto _ : state) {
        without = timerEventsOver(10);
        ItemRig rig;
        with = timerEventsOver(10);
    }
    state.counters["timers_without_item"] = double(without);
    state.counters["timers_with_item"] = double(with);
}
BENCHMARK(BM_IdleWakeups)->Iterations(bench::iterations(1))->Unit(benchmark::kSecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()
