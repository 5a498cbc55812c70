// The settings screen in the real root state, offscreen, over a home with two Claude Code folders and
// every agent's reader: choosing a tab builds it afresh, so each switch pays for the tab's state, its
// rows and the first frame.
//   BM_SwitchTab/<tab>  showTab on the settings screen, then a paint of the window (target < 50 ms)
// The retention status of ten Claude Code roots, read on a worker, is bench_retention's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "BenchWindow.h"
#include "Corvane/Views/Settings/SettingsView.h"
#include "Corvane/Views/Shell/ScreenRegistry.h"
#include "Ludrel/Providers/ProviderRegistry.h"

using namespace corvane;

namespace {

struct Rig : bench::RootRig {
    std::unique_ptr<QWidget> screen;

    Rig()
        : bench::RootRig([](bench::RootRig& rig, AppContext& c) {
              QDir home(rig.dir.path());
              for (const char* folder : {".claude/projects", ".claude-work/projects", ".codex/sessions"})
                  home.mkpath(folder);
              QFile settings(home.filePath(".claude/settings.json"));
              if (settings.open(QIODevice::WriteOnly)) settings.write("{\"cleanupPeriodDays\": 90}\n");
              c.priceSource = "https://prices.example.org/table.json";
              for (const auto& reader : ludrel::ProviderRegistry::all()) c.readers.push_back(reader.get());
          }) {
        model->start();
        // Detection and the first discovery run on workers: let them end.
        for (int i = 0; i < 300 && model->feed().installedAgents().empty(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
        screen.reset(ScreenRegistry::standard()->build(SidebarItem::settings(), *model));
        bench::showOffscreen(*screen, QSize(900, 1000));
    }

    SettingsView* settings() const {
        if (auto* view = dynamic_cast<SettingsView*>(screen.get())) return view;
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<SettingsView*>(w)) return view;
        return nullptr;
    }
};

Rig& rig() {
    Rig& r = bench::kept<Rig>();
    return r;
}

void paint(QWidget& w) {
    QImage& image = bench::kept<QImage>(900, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    w.render(&p);
}

void BM_SwitchTab(benchmark::State& state) {
    Rig& r = rig();
    SettingsView* view = r.settings();
    if (!view) {
        state.SkipWithError("no settings screen");
        return;
    }
    const auto tab = SettingsTab(state.range(0));
    const SettingsTab other = tab == SettingsTab::about ? SettingsTab::general : SettingsTab::about;
    for (auto _ : state) {
        state.PauseTiming();
        view->showTab(other);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        view->showTab(tab);
        paint(*r.screen);
    }
    state.SetLabel(SettingsView::title(tab).toStdString());
}
BENCHMARK(BM_SwitchTab)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

TOVARIN_QT_BENCHMARK_MAIN()
