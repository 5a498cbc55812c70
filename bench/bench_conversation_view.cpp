// The conversation view under load: a 5,000-turn transcript opened (builder, expansion, list and the
// first screen of turn widgets: under 150 ms, the first screen under 50 ms), then scrolled a frame at
// a time (each frame under 8 ms), all offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <memory>

#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Corvane/Views/Conversation/ConversationView.h"
#include "Corvane/Views/List/LazyList.h"

namespace {

using Kind = ludrel::TranscriptItem::Kind;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_conversation_view";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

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

ludrel::Transcript turns(int n) {
    ludrel::TranscriptBuilder b;
    for (int i = 0; i < n; ++i) {
        switch (i % 4) {
        case 0: b.add(Kind::user, "Please look at **issue " + std::to_string(i) + "** and fix the `parser`."); break;
        case 1:
            b.add(Kind::assistant, "I'll check the parser.\n\n- read the log\n- build rows\n\nThen run `make test`.",
                  {.model = "model-a"});
            break;
        case 2: b.add(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = std::to_string(i), .toolInput = "make test"}); break;
        default: b.add(Kind::toolResult, "ok: 42 tests passed", {.toolCallID = std::to_string(i - 1)});
        }
    }
    return b.build();
}

void BM_OpenFiveThousandTurns(benchmark::State& state) {
    app();
    const ludrel::Transcript t = turns(5000);
    double firstScreenMs = 0;
    for (auto _ : state) {
        // The rows are built on a worker in the app; the first screen is the view's own work.
        std::unique_ptr<BenchModel> model = modelOf(t);
        QElapsedTimer timer;
        timer.start();
        corvane::ConversationView view(*model);
        view.resize(1000, 900);
        view.show();
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&frame);
        firstScreenMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["first_screen_ms"] = firstScreenMs / double(state.iterations());
}
BENCHMARK(BM_OpenFiveThousandTurns)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollFrame(benchmark::State& state) {
    app();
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
    }
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
