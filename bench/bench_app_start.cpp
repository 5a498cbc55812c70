// First paint of the application: from making the root state over a session index that holds 10,000
// cached sessions to the main window's first frame that shows them. Target: within 300 ms.
//
// The window is the application's own (`makeMainWindow`), shown offscreen.
// BM_FirstPaintFromIndex: the agent's screen is the one selected, so the list on view is the agent's
//   session list; the time ends once the list's viewport has painted with every cached session.
// BM_FirstOverviewFromIndex: the Overview is selected, as at a user's launch; the time ends once its
//   first figure has painted with the figures computed over the cached sessions (today's and the
//   week's, the recent sessions).
//
// BENCH_VERBOSE=1 prints each round's timeline and the parts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <memory>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Store/Notifier.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/ScrollDeferral.h"
#include "Corvane/Store/Analytics.h"
#include "Corvane/Views/Components/BigStat.h"
#include "Corvane/Views/List/LazyList.h"
#include "Corvane/Views/Overview/OverviewView.h"
#include "Corvane/Views/Shell/KeptScreens.h"
#include "Corvane/Views/Shell/RootView.h"
#include "BenchSmoke.h"

using namespace corvane;
using ludrel::AgentID;

namespace {

const int kSessions = bench::scaled(10000);

bool verbose() { return std::getenv("BENCH_VERBOSE") != nullptr; }

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of the calling thread in ms: on a shared machine it moves less with the load than the
// wall clock.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A fresh process has no free memory in its allocator: give back what earlier rounds left, so each
// round pays for the memory it touches as the application's start does.
void releaseFreeMemory() { malloc_trim(0); }

long minorFaults() {
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

ludrel::SessionSummary session(int i) {
    ludrel::SessionSummary s(AgentID::claude, "session-" + std::to_string(i),
                             ludrel::StorageRef::file("/home/u/.claude/projects/p/" + std::to_string(i) + ".jsonl"));
    const double t = 1'750'000'000.0 - i * 600.0;
    s.createdAt = t - 1800;
    s.updatedAt = t;
    s.cwd = "/home/u/work/project-" + std::to_string(i % 40);
    s.gitBranch = "main";
    s.firstPrompt = "Please look at the failing test in module " + std::to_string(i) + " and fix the flaky retry";
    s.promptCount = 4 + i % 7;
    s.messageCount = 20 + i % 30;
    s.tokens = {12000, 3400, 90000, 4000, 0};
    s.models = {{"claude-sonnet-4-5", 12}};
    s.usage = {{ludrel::Slot::of(t - 900), "claude-sonnet-4-5", {6000, 1700, 45000, 2000, 0}, 6, {}},
               {ludrel::Slot::of(t), "claude-sonnet-4-5", {6000, 1700, 45000, 2000, 0}, 6, {}}};
    s.activity = {{ludrel::Slot::of(t - 900), 600, 2}, {ludrel::Slot::of(t), 300, 2}};
    s.searchText = "failing test module retry flaky fix look " + std::to_string(i);
    s.sizeBytes = 250000;
    s.resolveTitle();
    return s;
}

// Claude Code as the index remembers it: installed, and a scan that finds what the index holds.
class CachedReader final : public ludrel::AgentProvider {
public:
    CachedReader() : descriptor_(ludrel::defaultDescriptor(AgentID::claude)) {
        for (int i = 0; i < kSessions; ++i) sessions_.push_back(session(i));
    }
    const ludrel::AgentDescriptor& descriptor() const override { return descriptor_; }
    ludrel::AgentInstallation detect(const ludrel::ProviderContext&) const override {
        ludrel::AgentInstallation i;
        i.isInstalled = true;
        return i;
    }
    std::vector<std::string> watchPaths(const ludrel::ProviderContext&) const override { return {}; }
    ludrel::ScanOutput scan(const ludrel::ProviderContext&, const std::map<std::string, ludrel::CachedSource>&) const override {
        ludrel::ScanOutput out;
        for (const auto& s : sessions_) out.sources.emplace_back(s.storage.path, "fp", std::vector<ludrel::SessionSummary>{s});
        return out;
    }
    ludrel::Transcript transcript(const ludrel::SessionSummary&, const ludrel::ProviderContext&) const override { return {}; }

private:
    ludrel::AgentDescriptor descriptor_;
    std::vector<ludrel::SessionSummary> sessions_;
};

CachedReader& reader() {
    static CachedReader r;
    return r;
}

class NoSink final : public NotificationSink {
public:
    bool available() override { return false; }
    void post(const UserNotification&) override {}
};

// An index folder holding the reader's 10,000 sessions, as an earlier run left it.
struct SeededHome {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath("settings.ini"), false};
    AccountsService accounts;
    LimitsService limits{accounts};
    PublishedPages pages;
    NoSink sink;
    Notifier notifier{prefs, accounts, sink, [] { return 0.0; }};

    SeededHome() {
        ludrel::SessionIndex seed(indexPath());
        seed.scan(reader(), ludrel::ProviderContext{});
        seed.flush();
        prefs.setOnboarded(true);
    }
    std::string indexPath() const { return dir.filePath("index").toStdString(); }

    AppContext services(Scheduler& scheduler, ScrollDeferral& scroll) {
        AppContext s;
        s.scheduler = &scheduler;
        s.prefs = &prefs;
        s.scroll = &scroll;
        s.notifier = &notifier;
        s.accounts = &accounts;
        s.limits = &limits;
        s.pages = &pages;
        s.readers = {&reader()};
        s.processes = [] { return ludrel::ProcessSnapshot{}; };
        s.index = std::make_shared<ludrel::SessionIndex>(indexPath());
        return s;
    }
};

// Calls `painted` right after `widget` first painted while `ready` held.
class PaintWatch final : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<bool()> ready, std::function<void()> painted)
        : widget_(widget), ready_(std::move(ready)), painted_(std::move(painted)) {
        widget_->installEventFilter(this);
    }
    ~PaintWatch() override {
        if (widget_) widget_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !fired_ && ready_()) {
            fired_ = true;
            // The paint itself runs after this filter; the time is taken once it has.
            QTimer::singleShot(0, this, [this] { painted_(); });
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<bool()> ready_;
    std::function<void()> painted_;
    bool fired_ = false;
};

// The list's viewport, once its delegate lists `count` items and some are on view.
std::unique_ptr<PaintWatch> listWatch(LazyList* list, int count, std::function<void()> painted) {
    QPointer<LazyList> guard(list);
    return std::make_unique<PaintWatch>(list->viewport(), [guard, count] {
        return guard && guard->delegate() && guard->delegate()->count() == count && !guard->visibleIndexes().empty();
    }, std::move(painted));
}

LazyList* sessionList(RootView* window, AgentID agent) {
    QWidget* screen = window->detail()->kept()->screen(SidebarItem::agent(agent));
    return screen ? screen->findChild<LazyList*>() : nullptr;
}

OverviewView* overview(RootView* window) {
    QWidget* screen = window->detail()->kept()->screen(SidebarItem::overview());
    if (!screen) return nullptr;
    if (auto* view = dynamic_cast<OverviewView*>(screen)) return view;
    for (QWidget* child : screen->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<OverviewView*>(child)) return view;
    return nullptr;
}

// Runs the event loop until `done` is set or `timeoutMs` passed.
void spin(const bool& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Rounds of a launch with `selection` on view; `watch` attaches what ends the time (none: the screen
// was not found).
void firstPaintRounds(benchmark::State& state, SidebarItem selection,
                      const std::function<std::unique_ptr<PaintWatch>(AppModel&, RootView*, std::function<void()>)>& watch) {
    SeededHome home;
    std::vector<double> painted, windows, queued, applied;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        releaseFreeMemory();
        state.ResumeTiming();
        QObject context;
        QtScheduler scheduler(&context);
        ScrollDeferral scroll(scheduler, [] { return false; });

        QElapsedTimer timer;
        timer.start();
        // The order of the application's launch: the root state, its start, then the main window.
        auto model = std::make_unique<AppModel>(home.services(scheduler, scroll));
        model->navigation().setSelection(selection);
        double detectedMs = -1, queuedMs = -1, appliedMs = -1, figuresMs = -1, paintedMs = -1;
        QObject::connect(&model->feed(), &SessionFeed::detectedChanged, [&] { detectedMs = msSince(timer); });
        QObject::connect(&model->analytics(), &Analytics::overviewChanged, [&] {
            if (figuresMs < 0) figuresMs = msSince(timer);
        });
        QObject::connect(&model->feed(), &SessionFeed::firstPaintQueued, [&] { queuedMs = msSince(timer); });
        QObject::connect(&model->feed(), &SessionFeed::dataVersionChanged, [&] {
            if (appliedMs < 0) appliedMs = msSince(timer);
        });
        model->start();
        RootView* window = makeMainWindow(*model);
        window->show();
        const double windowMs = msSince(timer);

        bool done = false;
        std::unique_ptr<PaintWatch> watching = watch(*model, window, [&] {
            paintedMs = msSince(timer);
            done = true;
        });
        spin(done, 10000);
        if (paintedMs < 0) {
            state.SkipWithError("the cached sessions were not painted within 10 s");
            delete window;
            break;
        }
        state.SetIterationTime(paintedMs / 1000.0);
        // The first round also loads the fonts and icons of the process; the later ones do not.
        if (round > 0) {
            painted.push_back(paintedMs);
            windows.push_back(windowMs);
            queued.push_back(queuedMs);
            applied.push_back(appliedMs);
        }
        if (verbose())
            std::fprintf(stderr,
                         "round %d: first paint %.1f ms (window built and shown %.1f, detected %.1f, cached sessions "
                         "read and prepared %.1f, applied %.1f, the Overview's figures %.1f)\n",
                         round, paintedMs, windowMs, detectedMs, queuedMs, appliedMs, figuresMs);
        ++round;

        state.PauseTiming();
        // Let the first scan and its publishing end before the next round starts afresh.
        bool finished = false;
        QObject::connect(model.get(), &AppModel::bootstrapFinished, [&] { finished = true; });
        spin(finished, 20000);
        bool idle = false;
        QTimer::singleShot(300, [&] { idle = true; });
        spin(idle, 2000);
        watching.reset();
        delete window;
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["first_paint_median_ms"] = median(painted);
    state.counters["window_median_ms"] = median(windows);
    state.counters["cached_median_ms"] = median(queued);
    state.counters["applied_median_ms"] = median(applied);
}

void BM_FirstPaintFromIndex(benchmark::State& state) {
    firstPaintRounds(state, SidebarItem::agent(AgentID::claude), [](AppModel&, RootView* window, std::function<void()> painted) {
        LazyList* list = sessionList(window, AgentID::claude);
        return list ? listWatch(list, kSessions, std::move(painted)) : nullptr;
    });
}
BENCHMARK(BM_FirstPaintFromIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(8));

void BM_FirstOverviewFromIndex(benchmark::State& state) {
    firstPaintRounds(state, SidebarItem::overview(), [](AppModel& model, RootView* window, std::function<void()> painted) {
        OverviewView* view = overview(window);
        if (!view || view->statCount() == 0) return std::unique_ptr<PaintWatch>();
        auto* figure = const_cast<BigStat*>(&view->stat(0));
        Analytics* analytics = &model.analytics();
        return std::make_unique<PaintWatch>(figure, [analytics] {
            const auto* figures = analytics->overviewData(false);
            return figures && !figures->recent.empty();
        }, std::move(painted));
    });
}
BENCHMARK(BM_FirstOverviewFromIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(8));

// The parts of the first paint: reading the index file and preparing the store off the main thread
// (wall and CPU time); on the main thread, applying the store, building and showing the window
// before any session is there, and listing the 10,000 sessions in the shown window (apply, the
// list's layout and its paint). Medians over the rounds.
void BM_FirstPaintParts(benchmark::State& state) {
    SeededHome home;
    std::vector<double> load, loadCpu, prepare, prepareCpu, apply, window, list, loadFaults, prepareFaults;
    for (auto _ : state) {
        releaseFreeMemory();
        QElapsedTimer t;
        t.start();
        double cpu = threadCpuMs();
        long faults = minorFaults();
        ludrel::SessionIndex index(home.indexPath());
        auto cached = index.cachedSummaries(AgentID::claude);
        load.push_back(msSince(t));
        loadCpu.push_back(threadCpuMs() - cpu);
        loadFaults.push_back(double(minorFaults() - faults));

        auto input = cached;  // the list part below prepares them again
        t.restart();
        cpu = threadCpuMs();
        faults = minorFaults();
        auto prepared = AgentStore::prepare(std::move(input), {}, AgentStore(AgentID::claude).options(0));
        prepare.push_back(msSince(t));
        prepareCpu.push_back(threadCpuMs() - cpu);
        prepareFaults.push_back(double(minorFaults() - faults));

        t.restart();
        {
            AgentStore store(AgentID::claude);
            store.apply(std::move(prepared), 1'750'000'000.0);
            apply.push_back(msSince(t));
        }

        QObject context;
        QtScheduler scheduler(&context);
        ScrollDeferral scroll(scheduler, [] { return false; });
        AppModel model(home.services(scheduler, scroll));
        model.navigation().setSelection(SidebarItem::agent(AgentID::claude));
        model.feed().store(AgentID::claude);
        t.restart();
        RootView* w = makeMainWindow(model);
        w->show();
        bool exposed = false;
        QTimer::singleShot(0, [&] { exposed = true; });
        spin(exposed, 5000);
        QCoreApplication::processEvents();
        window.push_back(msSince(t));

        auto again = AgentStore::prepare(std::move(cached), {}, AgentStore(AgentID::claude).options(0));
        bool painted = false;
        auto watch = listWatch(sessionList(w, AgentID::claude), kSessions, [&] { painted = true; });
        t.restart();
        model.feed().store(AgentID::claude).apply(std::move(again), 1'750'000'000.0);
        spin(painted, 5000);
        list.push_back(msSince(t));
        delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["load_ms"] = median(load);
    state.counters["load_cpu_ms"] = median(loadCpu);
    state.counters["prepare_ms"] = median(prepare);
    state.counters["prepare_cpu_ms"] = median(prepareCpu);
    state.counters["load_page_faults"] = median(loadFaults);
    state.counters["prepare_page_faults"] = median(prepareFaults);
    state.counters["apply_ms"] = median(apply);
    state.counters["window_ms"] = median(window);
    state.counters["list_ms"] = median(list);
    if (verbose())
        std::fprintf(stderr,
                     "parts (medians): load %.1f ms (cpu %.1f, %.0f page faults), prepare %.1f ms (cpu %.1f, %.0f page "
                     "faults), apply %.1f ms, window %.1f ms, list %.1f ms\n",
                     median(load), median(loadCpu), median(loadFaults), median(prepare), median(prepareCpu),
                     median(prepareFaults), median(apply), median(window), median(list));
}
BENCHMARK(BM_FirstPaintParts)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(7));

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
