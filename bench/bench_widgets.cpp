// The desktop widgets as the widget host draws them, offscreen:
//   BM_ReadDecodePaint/<kind>  one widget of every kind the host draws, at its largest size:
//                              snapshot.json read and decoded, then the whole widget painted
//                              (target < 30 ms)
//   BM_MinuteRepaint20         the minute's repaint of 20 placed widgets of those kinds in all their
//                              sizes, from the snapshot already read (target < 50 ms)
// The snapshot is the sample snapshot with seven limit records (accounts, a note, a stale one) and
// eight working sessions.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "Ludrel/Util/FS.h"

namespace {

using namespace corvwidgets;

constexpr double kNow = 1'718'454'600;

WidgetSnapshot sample() {
    WidgetSnapshot s = WidgetSnapshot::placeholder(kNow);
    s.agents.clear();
    const char* names[] = {"Claude Code", "Codex", "Gemini CLI", "Copilot", "Kimi", "Qwen Code", "Amp"};
    for (int i = 0; i < 7; ++i) {
        WidgetSnapshot::Agent a{.id = "agent" + std::to_string(i), .name = names[i]};
        a.palette = {.light = {"#D97757", "#F0A97F"}, .dark = {"#D97757", "#F0A97F"}, .brand = "#D97757", .accent = std::nullopt};
        if (i == 2) a.note = "Reports no limits for API keys.";
        else a.windows = {{"s", "Session", 10.0 * i + 5, kNow + 3600.0 * i}, {"w", "Weekly", 80.0 - 7 * i, kNow + 86400.0 * i}};
        if (i == 3) a.account = "Work", a.agent = "agent0", a.asOf = kNow - 86400;
        a.working = i % 3;
        s.agents.push_back(a);
    }
    s.working.clear();
    for (int i = 0; i < 8; ++i)
        s.working.push_back({.id = "session " + std::to_string(i), .agent = "agent" + std::to_string(i % 3),
                             .title = "A session title that runs on for a while " + std::to_string(i), .project = "tovarin",
                             .state = WidgetSnapshot::Session::State(i % 3), .since = kNow - 60.0 * i});
    return s;
}

struct Folder {
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/snapshot.json";
    Folder() { ludrel::FS::writeAtomically(path, *WidgetStore::encode(sample())); }
};

// The kinds the host draws, each with its sizes.
std::vector<const host::WidgetKind*> drawnKinds() {
    std::vector<const host::WidgetKind*> out;
    for (const host::WidgetKind& kind : host::widgetKinds())
        if (host::hasView(kind.kind)) out.push_back(&kind);
    return out;
}

void BM_ReadDecodePaint(benchmark::State& state, const host::WidgetKind* kind) {
    static Folder folder;
    const WidgetFamily family = kind->sizes.back();
    QImage image(familySize(family).toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto snapshot = WidgetStore::readFile(folder.path);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        WidgetLink links;
        host::paintWidget(painter, image.rect(), kind->kind, snapshot ? &*snapshot : nullptr, family, {true, kNow}, links);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(std::string(familyName(family)));
}

void BM_MinuteRepaint20(benchmark::State& state) {
    const WidgetSnapshot snapshot = sample();
    struct Placed {
        std::string_view kind;
        WidgetFamily family;
        QImage image;
    };
    // Twenty widgets dealt out over the kinds, each kind through its sizes in turn.
    const auto kinds = drawnKinds();
    std::vector<Placed> placed;
    for (int i = 0; i < 20; ++i) {
        const host::WidgetKind* kind = kinds[std::size_t(i) % kinds.size()];
        const WidgetFamily family = kind->sizes[std::size_t(i) / kinds.size() % kind->sizes.size()];
        placed.push_back({kind->kind, family, QImage(familySize(family).toSize(), QImage::Format_ARGB32_Premultiplied)});
    }
    double now = kNow;
    for (auto _ : state) {
        now += 60;
        for (auto& p : placed) {
            QPainter painter(&p.image);
            painter.setRenderHint(QPainter::Antialiasing);
            WidgetLink links;
            host::paintWidget(painter, p.image.rect(), p.kind, &snapshot, p.family, {false, now}, links);
        }
        benchmark::DoNotOptimize(placed.front().image.constBits());
    }
}
BENCHMARK(BM_MinuteRepaint20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const host::WidgetKind* kind : drawnKinds())
        benchmark::RegisterBenchmark(("BM_ReadDecodePaint/" + std::string(kind->kind)).c_str(), BM_ReadDecodePaint, kind)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
