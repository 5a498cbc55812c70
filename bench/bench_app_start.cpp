// First paint of the application: from starting the root state over a session index that holds
// 10,000 cached sessions to the main window listing all of them. Target: within 300 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "App/SessionListWindow.h"
#include "Store/AppModel.h"
#include "Store/Notifier.h"
#include "Store/Preferences.h"
#include "Store/ScrollDeferral.h"

using namespace corvane;
using ludrel::AgentID;

namespace {

constexpr int kSessions = 10000;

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

class NoSink final : public NotificationSink {
public:
    bool available() override { return false; }
    void post(const UserNotification&) override {}
};

void BM_FirstPaintFromIndex(benchmark::State& state) {
    QTemporaryDir dir;
    static CachedReader reader;
    {
        ludrel::SessionIndex seed(dir.filePath("index").toStdString());
        seed.scan(reader, ludrel::ProviderContext{});
        seed.flush();
    }
    Preferences prefs(dir.filePath("settings.ini"), false);
    AccountsService accounts;
    LimitsService limits(accounts);
    PublishedPages pages;
    NoSink sink;
    Notifier notifier(prefs, accounts, sink, [] { return 0.0; });

    for (auto _ : state) {
        QObject context;
        QtScheduler scheduler(&context);
        ScrollDeferral scroll(scheduler, [] { return false; });
        AppModel::Services s;
        s.scheduler = &scheduler;
        s.prefs = &prefs;
        s.scroll = &scroll;
        s.notifier = &notifier;
        s.accounts = &accounts;
        s.limits = &limits;
        s.pages = &pages;
        s.readers = {&reader};
        s.processes = [] { return ludrel::ProcessSnapshot{}; };
        s.index = std::make_shared<ludrel::SessionIndex>(dir.filePath("index").toStdString());

        QElapsedTimer timer;
        timer.start();
        AppModel model(std::move(s));
        SessionListWindow window(model);
        window.show();
        QEventLoop loop;
        double shownMs = -1;
        QObject::connect(&window.sessions(), &QAbstractItemModel::modelReset, &loop, [&] {
            if (shownMs < 0 && window.sessions().sessionCount() == size_t(kSessions)) {
                shownMs = double(timer.nsecsElapsed()) / 1e6;
                loop.quit();
            }
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        double loadedMs = -1, appliedMs = -1;
        QObject::connect(&model, &AppModel::firstPaintQueued, &loop, [&] { loadedMs = double(timer.nsecsElapsed()) / 1e6; });
        QObject::connect(&model, &AppModel::dataVersionChanged, &loop, [&] {
            if (appliedMs < 0) appliedMs = double(timer.nsecsElapsed()) / 1e6;
        });
        model.start();
        loop.exec();
        state.SetIterationTime(shownMs / 1000.0);
        state.counters["first_paint_ms"] = shownMs;
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "first paint %.1f ms (index read %.1f, applied %.1f)\n", shownMs, loadedMs, appliedMs);
        if (shownMs < 0) state.SkipWithError("the cached sessions were not shown within 10 s");

        // Let the first scan end before the next round starts afresh.
        QEventLoop rest;
        QObject::connect(&model, &AppModel::bootstrapFinished, &rest, &QEventLoop::quit);
        QTimer::singleShot(20000, &rest, &QEventLoop::quit);
        rest.exec();
    }
}
BENCHMARK(BM_FirstPaintFromIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of the first paint: reading the index file, preparing the store off the main thread, and
// the main thread's share (apply and the window's list).
void BM_FirstPaintParts(benchmark::State& state) {
    QTemporaryDir dir;
    static CachedReader reader;
    {
        ludrel::SessionIndex seed(dir.filePath("index").toStdString());
        seed.scan(reader, ludrel::ProviderContext{});
        seed.flush();
    }
    double load = 0, prepare = 0, apply = 0;
    int rounds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ludrel::SessionIndex index(dir.filePath("index").toStdString());
        auto cached = index.cachedSummaries(AgentID::claude);
        load += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        auto prepared = AgentStore::prepare(std::move(cached), {}, {}, AgentStore::defaultOptions(0));
        prepare += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        AgentStore store(AgentID::claude);
        store.apply(std::move(prepared), 1'750'000'000.0);
        apply += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
    }
    state.counters["load_ms"] = load / rounds;
    state.counters["prepare_ms"] = prepare / rounds;
    state.counters["apply_ms"] = apply / rounds;
}
BENCHMARK(BM_FirstPaintParts)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
