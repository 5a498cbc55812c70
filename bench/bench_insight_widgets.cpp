// The insight widgets (agents, sessions, published, today, projects, year, hours), each painted at extra
// large from the sample data the previews show, offscreen, dark (target < 30 ms each):
//   BM_InsightPaint/<kind>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "CorvWidgetsUI/InsightWidgetViews/AgentsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/HoursWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/ProjectsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/PublishedWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/SessionsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/TodayWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearWidgetView.h"

namespace {

using namespace corvwidgets;

// One fixed instant serves both the sample data and the paint context, so the picture doesn't
// depend on the day the benchmark runs.
constexpr double kNow = 1'718'454'600;

using Paint = void (*)(QPainter&, const QRectF&, const WidgetSnapshot*, WidgetFamily, const WidgetContext&, WidgetLink&);

struct Kind {
    const char* name;
    Paint paint;
};

// An entry's position is the benchmark's argument. The lambdas capture nothing, which is what lets
// them convert to the plain Paint pointer.
const Kind kKinds[] = {
    {"agents", &AgentsWidgetView::paint},
    {"sessions", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
         SessionsWidgetView::paint(p, r, s, f, c, l);
     }},
    {"published", &PublishedWidgetView::paint},
    {"today", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
         TodayWidgetView::paint(p, r, s, f, c, l);
     }},
    {"projects", &ProjectsWidgetView::paint},
    {"year", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
         YearWidgetView::paint(p, r, s, f, c, l);
     }},
    {"hours", &HoursWidgetView::paint},
};

void BM_InsightPaint(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    WidgetSnapshot snapshot = WidgetSnapshot::placeholder(kNow);
    // Replaces the sample's totals for today, for every kind; 9000 active seconds are 2.5 hours.
    snapshot.today = WidgetSnapshot::Totals{.tokens = 2'345'678, .cost = 31.2, .prompts = 42, .activeSeconds = 9000};
    QImage image(familySize(WidgetFamily::extraLarge).toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // New for each paint, so nothing one iteration puts in it reaches the next.
        WidgetLink links;
        kind.paint(painter, image.rect(), &snapshot, WidgetFamily::extraLarge, {true, kNow}, links);
        painter.end();
        // constBits() gives the pixels without the detach that bits() may do, and using them keeps
        // the painting from being optimised away.
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kind.name);
}
// DenseRange includes both ends, hence the minus one: seven kinds give arguments 0 to 6.
BENCHMARK(BM_InsightPaint)->DenseRange(0, int(std::size(kKinds)) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor picks the platform plugin; this way no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the benchmark library reads the arguments: Qt takes argc by reference and
    // removes the options it knows.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
