// One painted frame of the Overview and of the Usage screen (target < 16 ms each), offscreen, over the
// root state holding 2,000 generated sessions of four agents with 130,000 usage buckets in the last
// 30 days (the month the generated-home screenshots show; a year's range for the Usage screen). The
// figures are computed once before timing; a frame is what the window paints when the screen is on
// view: the whole visible area at 1100 x 900.
//   BM_OverviewFrame   the Overview's visible area
//   BM_OverviewHover   a day of the activity chart hovered (read-out, faded bars) and the frame
//   BM_OverviewHoverRepaint  the same hover, then what the window repaints of it: the two days'
//                      columns and the read-out card's old and new places
//   BM_UsageFrame/30   the Usage screen's 30-day range, by agent
//   BM_UsageFrame/365  the year's range (daily chart of 365 bars, the heat map's full year)
//   BM_UsageHover      a day of the 30-day chart hovered, by model, and the frame
//   BM_UsageHoverRepaint  the same hover and what the window repaints of it
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPixmap>

#include "BenchSmoke.h"
#include "BenchWindow.h"
#include "Corvane/Store/OverviewState.h"
#include "Corvane/Store/UsageState.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Corvane/Views/Overview/OverviewActivityChart.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Usage/UsageDailyChart.h"
#include "Corvane/Views/Usage/UsageView.h"
#include "Support/AppFakes.h"
#include "Support/GeneratedSessions.h"

using namespace corvane;
using ludrel::AgentID;

namespace {

// The root state of fake readers over the generated sessions, started as the application starts it
// (the figures wait for the index's lists, which the start reads), on a clock of its own.
struct Rig {
    corvane::testing::ModelRig rig;
    AppModel* model = nullptr;
    Rig() {
        const double now = double(QDateTime::currentSecsSinceEpoch());
        rig.clock.wall = now;
        for (auto& [agent, list] : corvane::testing::generatedSessions(now, bench::scaled(2000)))
            rig.addReader(agent).sessions = std::move(list);
        model = &rig.make();
        model->start();
        rig.clock.drain();
    }
};

Rig& rig() { return bench::kept<Rig>(); }

// Runs the event loop until `done` (the figures computed off the GUI thread came back), 60 s at most.
template <typename F>
void waitFor(F done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        rig().rig.clock.drain();
    }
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
    bench::showOffscreen(view, QSize(1100, 900));
    settle();
    paint(view);
}

// What the window itself paints after a change: the parts marked dirty, through its backing store.
// (Shown for this without WA_DontShowOnScreen; the offscreen platform keeps the window's pixels.)
template <typename View>
void showAsWindow(View& view) {
    view.resize(1100, 900);
    view.show();
    settle();
}

void flushRepaints() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

// Hovers one day after another across a 30-day chart, so that each frame shows another read-out, and
// runs `frame` after each; the hover is taken away at the end.
template <typename Chart, typename Frame>
void hoverDays(benchmark::State& state, Chart& chart, Frame frame) {
    const QRectF plot = chart.plotRect();
    int i = 0;
    for (auto _ : state) {
        chart.hover()->pointer(QPointF(plot.left() + plot.width() * ((i++ % 29) + 0.5) / 30, plot.center().y()));
        frame();
    }
    chart.hover()->pointer(std::nullopt);
}

struct OverviewScreen {
    OverviewState state;
    OverviewView view{state};
    explicit OverviewScreen(AppModel& m, bool asWindow = false)
        : state({m.analytics(), m.feed(), m.liveTracker(), m.operations(), m.navigation(), m.appContext()},
                [](const std::string&) {}) {
        QObject::connect(&state, &OverviewState::changed, &view, &OverviewView::refresh);
        if (asWindow) showAsWindow(view);
        else show(view);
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
    hoverDays(state, screen.view.chart(), [&] { paint(screen.view); });
}
BENCHMARK(BM_OverviewHover)->Unit(benchmark::kMillisecond);

void BM_OverviewHoverRepaint(benchmark::State& state) {
    OverviewScreen screen(*rig().model, true);
    hoverDays(state, screen.view.chart(), flushRepaints);
}
BENCHMARK(BM_OverviewHoverRepaint)->Unit(benchmark::kMillisecond);

struct UsageScreen {
    UsageState state;
    UsageView view{state};
    UsageScreen(AppModel& m, UsageModel::RangeOption range, bool asWindow = false) : state(m.analytics(), m.feed()) {
        QObject::connect(&state, &UsageState::changed, &view, &UsageView::refresh);
        if (asWindow) showAsWindow(view);
        else show(view);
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
    hoverDays(state, screen.view.chart(), [&] { paint(screen.view); });
}
BENCHMARK(BM_UsageHover)->Unit(benchmark::kMillisecond);

void BM_UsageHoverRepaint(benchmark::State& state) {
    UsageScreen screen(*rig().model, UsageModel::RangeOption::d30, true);
    screen.state.setGroupBy(UsageModel::GroupBy::model);
    screen.view.refresh();
    flushRepaints();
    hoverDays(state, screen.view.chart(), flushRepaints);
}
BENCHMARK(BM_UsageHoverRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()
