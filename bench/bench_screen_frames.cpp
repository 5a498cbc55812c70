// One painted frame of the Overview and of the Usage screen (target < 16 ms each), offscreen, over the
// root state holding 2,000 sessions of four agents with 130,000 usage buckets in the last 30 days
// (and a year's range for the Usage screen). The figures are computed once before timing; a frame is
// what the window paints when the screen is on view: the whole visible area at 1100 x 900.
//   BM_OverviewFrame   the Overview's visible area
//   BM_OverviewHover   a day of the activity chart hovered (read-out, faded bars) and the frame
//   BM_UsageFrame/30   the Usage screen's 30-day range, by agent
//   BM_UsageFrame/365  the year's range (daily chart of 365 bars, the heat map's full year)
//   BM_UsageHover      a day of the 30-day chart hovered, by model, and the frame
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <random>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/UsageState.h"
#include "Ludrel/Usage/Pricing.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Corvane/Views/Overview/OverviewActivityChart.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Usage/UsageDailyChart.h"
#include "Corvane/Views/Usage/UsageView.h"

using namespace corvane;
using ludrel::AgentID;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_screen_frames";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

struct Rig {
    QTemporaryDir dir;
    QObject context;
    QtScheduler scheduler{&context};
    Preferences prefs{dir.filePath("settings.ini"), true};
    AccountsService accounts;
    LimitsService limits{accounts};
    ludrel::PricingTable prices{ludrel::PricingTable::bundledRows()};
    std::unique_ptr<AppModel> model;

    Rig() {
        AppContext c;
        c.scheduler = &scheduler;
        c.prefs = &prefs;
        c.accounts = &accounts;
        c.limits = &limits;
        c.pricing = &prices;
        c.processes = [] { return ludrel::ProcessSnapshot{}; };
        c.index = std::make_shared<ludrel::SessionIndex>(dir.filePath("index").toStdString());
        c.home = dir.path().toStdString();
        model = std::make_unique<AppModel>(std::move(c));
        const double now = double(QDateTime::currentSecsSinceEpoch());
        const char* models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5", "gpt-5",
                                "gpt-5-codex", "gemini-2.5-pro", "o4-mini", "deepseek-chat", "qwen3-coder", "mystery-model"};
        const AgentID agents[] = {AgentID::claude, AgentID::codex, AgentID::gemini, AgentID::aider};
        std::map<AgentID, std::vector<ludrel::SessionSummary>> lists;
        std::mt19937 rng(7);
        for (int i = 0; i < 2000; ++i) {
            ludrel::SessionSummary s(agents[i % 4], "s" + std::to_string(i), ludrel::StorageRef::file("/tmp/bench/" + std::to_string(i)));
            s.cwd = ludrel::Interned("/work/project" + std::to_string(i % 40));
            s.firstPrompt = "tidy the build scripts of project " + std::to_string(i % 40);
            s.resolveTitle();
            const double start = now - double(rng() % (30u * 86400u)) - 3600;
            for (int b = 0; b < 65; ++b) {
                ludrel::UsageBucket u;
                u.slot = ludrel::Slot::of(start + b * 60.0);
                u.model = models[(i + b) % 10];
                u.tokens = {int64_t(rng() % 5000), int64_t(rng() % 2000), int64_t(rng() % 50000), int64_t(rng() % 3000), 0};
                u.requests = 1;
                s.usage.push_back(u);
                s.activity.push_back(ludrel::ActivitySlot{u.slot, int32_t(rng() % 900), int32_t(rng() % 3)});
            }
            s.promptCount = 3;
            s.createdAt = start;
            s.updatedAt = start + 65 * 60;
            s.tokens.input = 100000;
            lists[s.agent()].push_back(std::move(s));
        }
        model->feed().setInstalledAgents({agents, agents + 4});
        for (auto& [agent, list] : lists) {
            AgentStore& store = model->feed().store(agent);
            store.apply(AgentStore::prepare(std::move(list), {}, store.options(now)), now);
        }
    }
};

Rig& rig() {
    app();
    static Rig r;
    return r;
}

// Runs the event loop until `done` (the figures computed off the GUI thread came back), 60 s at most.
template <typename F>
void waitFor(F done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done()) std::abort();
}

// A frame as the window paints it. (QWidget::render into a painter of one's own misplaces the cards
// under the Usage screen's opacity effect; grab paints them where the window does.)
void paint(QWidget& w) { benchmark::DoNotOptimize(w.grab()); }

// The layouts' passes run, as between two frames of the window.
void settle() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

template <typename View>
void show(View& view) {
    view.resize(1100, 900);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    settle();
    paint(view);
}

struct OverviewScreen {
    OverviewState state;
    OverviewView view{state};
    explicit OverviewScreen(AppModel& m)
        : state({m.analytics(), m.feed(), m.liveTracker(), m.operations(), m.navigation(), m.appContext()},
                [](const std::string&) {}) {
        QObject::connect(&state, &OverviewState::changed, &view, &OverviewView::refresh);
        show(view);
        waitFor([&] { return state.snapshot().figures != nullptr; });
        view.refresh();
        settle();
    }
};

void BM_OverviewFrame(benchmark::State& state) {
    OverviewScreen screen(*rig().model);
    for (auto _ : state) paint(screen.view);
}
BENCHMARK(BM_OverviewFrame)->Unit(benchmark::kMillisecond);

void BM_OverviewHover(benchmark::State& state) {
    OverviewScreen screen(*rig().model);
    OverviewActivityChart& chart = screen.view.chart();
    const QRectF plot = chart.plotRect();
    int i = 0;
    for (auto _ : state) {
        // From one day to the next across the chart: each frame shows another read-out.
        chart.hover()->pointer(QPointF(plot.left() + plot.width() * ((i++ % 29) + 0.5) / 30, plot.center().y()));
        paint(screen.view);
    }
    chart.hover()->pointer(std::nullopt);
}
BENCHMARK(BM_OverviewHover)->Unit(benchmark::kMillisecond);

struct UsageScreen {
    UsageState state;
    UsageView view{state};
    UsageScreen(AppModel& m, UsageModel::RangeOption range) : state(m.analytics(), m.feed()) {
        QObject::connect(&state, &UsageState::changed, &view, &UsageView::refresh);
        show(view);
        state.setRange(range);
        waitFor([&] { return !state.snapshot().loading && state.snapshot().shown != nullptr; });
        view.refresh();
        settle();
    }
};

void BM_UsageFrame(benchmark::State& state) {
    const auto range = state.range(0) == 365 ? UsageModel::RangeOption::y1 : UsageModel::RangeOption::d30;
    UsageScreen screen(*rig().model, range);
    for (auto _ : state) paint(screen.view);
}
BENCHMARK(BM_UsageFrame)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);

void BM_UsageHover(benchmark::State& state) {
    UsageScreen screen(*rig().model, UsageModel::RangeOption::d30);
    screen.state.setGroupBy(UsageModel::GroupBy::model);
    screen.view.refresh();
    UsageDailyChart& chart = screen.view.chart();
    const QRectF plot = chart.plotRect();
    int i = 0;
    for (auto _ : state) {
        chart.hover()->pointer(QPointF(plot.left() + plot.width() * ((i++ % 29) + 0.5) / 30, plot.center().y()));
        paint(screen.view);
    }
    chart.hover()->pointer(std::nullopt);
}
BENCHMARK(BM_UsageHover)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
