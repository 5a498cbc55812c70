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
#include <QTemporaryDir>

#include "Corvane/Store/AccountsService.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/LimitsService.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/Scheduler.h"
#include "Corvane/Views/Settings/SettingsView.h"
#include "Corvane/Views/Shell/ScreenRegistry.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Usage/Pricing.h"

using namespace corvane;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_settings";
    static char* argv[] = {name, nullptr};
    static QApplication a(argc, argv);
    return a;
}

struct Rig {
    QTemporaryDir dir;
    QObject context;
    QtScheduler scheduler{&context};
    std::unique_ptr<Preferences> prefs;
    AccountsService accounts;
    LimitsService limits{accounts};
    ludrel::PricingTable pricing{ludrel::PricingTable::bundledRows()};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QWidget> screen;

    Rig() {
        QDir home(dir.path());
        for (const char* folder : {".claude/projects", ".claude-work/projects", ".codex/sessions"}) home.mkpath(folder);
        QFile settings(home.filePath(".claude/settings.json"));
        if (settings.open(QIODevice::WriteOnly)) settings.write("{\"cleanupPeriodDays\": 90}\n");
        settings.close();
        // A scripted store: the benchmark writes nothing, as a screenshot run.
        prefs = std::make_unique<Preferences>(dir.filePath("settings.ini"), true);
        accounts.setPreferences(prefs.get());
        accounts.setScheduler(&scheduler);
        AppContext c;
        c.scheduler = &scheduler;
        c.prefs = prefs.get();
        c.accounts = &accounts;
        c.limits = &limits;
        c.pricing = &pricing;
        c.priceSource = "https://prices.example.org/table.json";
        for (const auto& reader : ludrel::ProviderRegistry::all()) c.readers.push_back(reader.get());
        c.processes = [] { return ludrel::ProcessSnapshot{}; };
        c.index = std::make_shared<ludrel::SessionIndex>(dir.filePath("index").toStdString());
        c.home = dir.path().toStdString();
        model = std::make_unique<AppModel>(std::move(c));
        model->start();
        // Detection and the first discovery run on workers: let them end.
        for (int i = 0; i < 300 && model->feed().installedAgents().empty(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::processEvents();
        screen.reset(ScreenRegistry::standard()->build(SidebarItem::settings(), *model));
        screen->resize(900, 1000);
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->show();
    }

    SettingsView* settings() const {
        if (auto* view = dynamic_cast<SettingsView*>(screen.get())) return view;
        for (QWidget* w : screen->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<SettingsView*>(w)) return view;
        return nullptr;
    }
};

Rig& rig() {
    app();
    static Rig r;
    return r;
}

void paint(QWidget& w) {
    static QImage image(900, 1000, QImage::Format_ARGB32_Premultiplied);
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

BENCHMARK_MAIN();
