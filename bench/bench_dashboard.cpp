// An agent's dashboard over 10,000 generated sessions in the real root state, offscreen:
//   BM_FirstPaint      the state, the view and its first frame (target < 100 ms)
//   BM_SearchKeystroke one search edit's recompute of the visible list and snapshot (target < 20 ms)
//   BM_ScrollFrame     scrolling the grid by 300 pt and painting the frame (target < 8 ms); the counter
//                      "cards" is how many card widgets exist, bounded by the viewport
//   BM_ClockTick       a 15 s clock tick with refresh and repaint; "rebuilt" counts the cards whose look
//                      changed (only those whose relative time text did)
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "BenchWindow.h"
#include "Corvane/Store/DashboardScreenState.h"
#include "Corvane/Views/Agent/AgentDashboardView.h"
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Views/List/LazyList.h"

using namespace corvane;
using ludrel::AgentID;

namespace {

struct Rig : bench::RootRig {
    double now = 2'000'000'000;

    DashboardScreenState::Parts parts() const {
        return {model->feed(), model->liveTracker(), model->operations(), model->menuBar(), model->appContext()};
    }

    Rig() {
        std::vector<ludrel::SessionSummary> list;
        list.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            ludrel::SessionSummary s(AgentID::codex, "session-" + std::to_string(i),
                                     ludrel::StorageRef::file("/tmp/bench/" + std::to_string(i)));
            s.updatedAt = now - 97.0 * i;
            s.createdAt = *s.updatedAt - 3600;
            s.promptCount = 1 + i % 40;
            s.messageCount = s.promptCount * 3;
            s.firstPrompt = "refactor the index module and fix flaky test number " + std::to_string(i);
            s.cwd = "/home/dev/projects/project-" + std::to_string(i % 60);
            s.gitBranch = "feature/" + std::to_string(i % 13);
            s.models = {{"gpt-5", 1 + i % 7}, {"gpt-5-mini", i % 3}};
            s.tokens.input = 1000 * (i % 500);
            s.tokens.output = 300 * (i % 200);
            s.resolveTitle();
            list.push_back(std::move(s));
        }
        AgentStore& store = model->feed().store(AgentID::codex);
        store.apply(AgentStore::prepare(std::move(list), {}, store.options(now)), now);
    }
};

Rig& rig() {
    Rig& r = bench::kept<Rig>();
    return r;
}

void paint(QWidget& w) {
    QImage& image = bench::kept<QImage>(1280, 900, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    w.render(&p);
}

// The dashboard of `screen` as the window shows it, painted once.
std::unique_ptr<AgentDashboardView> shownView(DashboardScreenState& screen) {
    auto view = std::make_unique<AgentDashboardView>(screen);
    bench::showOffscreen(*view, QSize(1280, 900));
    paint(*view);
    return view;
}

void BM_FirstPaint(benchmark::State& state) {
    Rig& r = rig();
    for (auto _ : state) {
        r.model->dashboards().of(AgentID::codex).setSearch("");
        DashboardScreenState screen(r.parts(), r.model->dashboards().of(AgentID::codex), AgentID::codex);
        benchmark::DoNotOptimize(shownView(screen)->list()->columns());
    }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    Rig& r = rig();
    DashboardScreenState screen(r.parts(), r.model->dashboards().of(AgentID::codex), AgentID::codex);
    const char* texts[] = {"fl", "fla", "flaky", "project-1", "feature/3", "x"};
    size_t i = 0;
    for (auto _ : state) {
        screen.choices().setSearch(texts[i++ % 6]);
        screen.refresh();
        benchmark::DoNotOptimize(screen.snapshot().data.visible.size());
    }
    screen.choices().setSearch("");
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ScrollFrame(benchmark::State& state) {
    Rig& r = rig();
    r.model->dashboards().of(AgentID::codex).setSearch("");
    DashboardScreenState screen(r.parts(), r.model->dashboards().of(AgentID::codex), AgentID::codex);
    auto owned = shownView(screen);
    AgentDashboardView& view = *owned;
    double y = 0;
    for (auto _ : state) {
        y += 300;
        view.list()->setScrollOffset(y);
        paint(view);
    }
    state.counters["cards"] = double(view.list()->viewport()->findChildren<SessionCard*>().size());
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

void BM_ClockTick(benchmark::State& state) {
    Rig& r = rig();
    DashboardScreenState screen(r.parts(), r.model->dashboards().of(AgentID::codex), AgentID::codex);
    auto owned = shownView(screen);
    AgentDashboardView& view = *owned;
    int rebuilt = 0, ticks = 0;
    for (auto _ : state) {
        std::vector<int> before;
        const auto shown = view.list()->visibleIndexes();
        for (int i : shown) before.push_back(view.cardFor(i) ? view.cardFor(i)->rebuilds() : 0);
        r.model->feed().clockTick();
        view.refresh();
        paint(view);
        for (size_t k = 0; k < shown.size(); ++k)
            if (auto* card = view.cardFor(shown[k])) rebuilt += card->rebuilds() - before[k];
        ++ticks;
    }
    state.counters["rebuilt"] = benchmark::Counter(double(rebuilt) / std::max(1, ticks));
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMillisecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()
