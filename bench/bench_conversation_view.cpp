// The conversation view under load: a 5,000-turn transcript opened (builder, expansion, list and the
// first screen of turn widgets: under 150 ms, the first screen under 50 ms), then scrolled a frame at
// a time (each frame under 8 ms, with the overscan the list fills after the frame), all offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/List/LazyList.h"
#include "BenchSupport.h"

#include "QtBenchMain.h"
#include "BenchSmoke.h"

namespace {

using Kind = ludrel::TranscriptItem::Kind;

class BenchModel final : public corvane::ConversationModel {
public:
    Snapshot snap;
    const Snapshot& snapshot() const override { return snap; }
    void setDeclutter(bool) override {}
    void setShowThinking(bool) override {}
    void setNewestFirst(bool) override {}
    void openAppLink(const QUrl&) override {}
};

// A model showing every row of `t`, as a freshly opened session shows it.
std::unique_ptr<BenchModel> modelOf(const ludrel::Transcript& t) {
    ludrel::ConvRowsBuilder builder;
    builder.update(t);
    auto model = std::make_unique<BenchModel>();
    model->snap.rows = std::make_shared<const ludrel::ConvRowList>(builder.rows());
    model->snap.hasTranscript = true;
    model->snap.itemCount = int64_t(t.items.size());
    model->snap.version = 1;
    return model;
}

// `salt` makes every text of one transcript differ from another's, so no text is in the Markdown cache
// from an earlier open.
ludrel::Transcript turns(int n, int salt = 0) {
    ludrel::TranscriptBuilder b;
    for (int i = 0; i < n; ++i) {
        const std::string tag = std::to_string(salt) + "." + std::to_string(i);
        switch (i % 4) {
        case 0: b.add(Kind::user, "Please look at **issue " + tag + "** and fix the `parser`."); break;
        case 1:
            b.add(Kind::assistant, "I'll check the parser (" + tag + ").\n\n- read the log\n- build rows\n\nThen run `make test`.",
                  {.model = "model-a"});
            break;
        case 2: b.add(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = std::to_string(i), .toolInput = "make test"}); break;
        default: b.add(Kind::toolResult, "ok: 42 tests passed", {.toolCallID = std::to_string(i - 1)});
        }
    }
    return b.build();
}

// Thread CPU time in ms: wall time on a loaded machine also counts the time other processes ran.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Opening: the rows built (rows, on a worker in the app), the view made over them (build), laid out at its size and shown (show), its first
// frame drawn (draw); the first screen is the three together. Every iteration opens another
// transcript, whose texts the Markdown cache has not seen, as opening a session does; Qt's own first
// use (fonts, styles) is over before. The counters give medians and the worst run, in wall time
// and in the GUI thread's CPU time.
void BM_OpenFiveThousandTurns(benchmark::State& state) {
    {
        std::unique_ptr<BenchModel> warm = modelOf(turns(40, -1));
        corvane::ConversationView view(*warm);
        view.resize(1000, 900);
        view.show();
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&frame);
    }
    struct Run {
        double rows, build, show, draw, first, cpu;
    };
    std::vector<Run> runs;
    int salt = 0;
    // The window's backing store outlives one view, so the frame is drawn into memory already in use.
    QImage frame(1000, 900, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    for (auto _ : state) {
        state.PauseTiming();
        const ludrel::Transcript t = turns(5000, ++salt);
        state.ResumeTiming();
        QElapsedTimer rowTimer;
        rowTimer.start();
        std::unique_ptr<BenchModel> model = modelOf(t);
        const double rows = double(rowTimer.nsecsElapsed()) / 1e6;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs();
        auto view = std::make_unique<corvane::ConversationView>(*model);
        const double built = double(timer.nsecsElapsed()) / 1e6;
        view->resize(1000, 900);
        view->show();
        const double shown = double(timer.nsecsElapsed()) / 1e6;
        view->render(&frame);
        const double drawn = double(timer.nsecsElapsed()) / 1e6;
        runs.push_back({rows, built, shown - built, drawn - shown, drawn, cpuMs() - cpu0});
        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    auto median = [&](double Run::*field) {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(r.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto worst = [&](double Run::*field) {
        double m = 0;
        for (const Run& r : runs) m = std::max(m, r.*field);
        return m;
    };
    state.counters["rows_ms"] = median(&Run::rows);
    state.counters["first_screen_ms"] = median(&Run::first);
    state.counters["first_screen_max_ms"] = worst(&Run::first);
    state.counters["cpu_ms"] = median(&Run::cpu);
    state.counters["cpu_max_ms"] = worst(&Run::cpu);
    state.counters["build_ms"] = median(&Run::build);
    state.counters["show_ms"] = median(&Run::show);
    state.counters["draw_ms"] = median(&Run::draw);
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_OpenFiveThousandTurns)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(21));

void BM_ScrollFrame(benchmark::State& state) {
    const ludrel::Transcript t = turns(5000);
    std::unique_ptr<BenchModel> model = modelOf(t);
    corvane::ConversationView view(*model);
    view.resize(1000, 900);
    view.show();
    corvane::LazyList* list = view.list();
    QImage frame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double y = 0;
    for (auto _ : state) {
        y += 40;
        if (y > list->contentHeight() - 900) y = 0;
        list->setScrollOffset(y);
        list->viewport()->render(&frame);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()
