// Ending the application's file watchers at its quit: one watcher for each of 26 agents, each over a
// few folders of a generated tree, stopped and let go. Target: under 50 ms for the 26, on a busy
// machine too (the quit as a whole has 500 ms).
//
// BM_StopOneByOne: each stopped and destroyed in turn, as the quit did: every inotify instance
//   dropped waits for the kernel on its own (some milliseconds each, tens on a loaded machine).
// BM_StopAll: FileWatcher::stopAll over the 26, then destroyed: the instances dropped side by side.
//
//   bench_file_watchers [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSmoke.h"
#include "Ludrel/Index/FileWatcher.h"

namespace fs = std::filesystem;
using ludrel::FileWatcher;

namespace {

constexpr int kAgents = 26;
constexpr int kFoldersEach = 6;

// A folder per agent with a few below it, made once for the process.
const fs::path& tree() {
    static const fs::path root = [] {
        fs::path r = fs::path(bench::tmp()) / ("ludrel-bench-watchers-" + std::to_string(::getpid()));
        for (int a = 0; a < kAgents; ++a)
            for (int f = 0; f < kFoldersEach; ++f) fs::create_directories(r / ("agent" + std::to_string(a)) / ("f" + std::to_string(f)));
        std::atexit([] { fs::remove_all(fs::path(bench::tmp()) / ("ludrel-bench-watchers-" + std::to_string(::getpid()))); });
        return r;
    }();
    return root;
}

std::vector<std::unique_ptr<FileWatcher>> started() {
    std::vector<std::unique_ptr<FileWatcher>> out;
    for (int a = 0; a < kAgents; ++a) {
        out.push_back(std::make_unique<FileWatcher>(std::vector<std::string>{(tree() / ("agent" + std::to_string(a))).string()},
                                                    FileWatcher::defaultLatency, [](const std::vector<std::string>&) {}));
        out.back()->start();
    }
    return out;
}

void BM_StopOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto watchers = started();
        state.ResumeTiming();
        for (auto& w : watchers) w.reset();
    }
}
BENCHMARK(BM_StopOneByOne)->Iterations(bench::iterations(20))->Unit(benchmark::kMillisecond);

void BM_StopAll(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto watchers = started();
        std::vector<FileWatcher*> all;
        for (auto& w : watchers) all.push_back(w.get());
        state.ResumeTiming();
        FileWatcher::stopAll(all);
        watchers.clear();
    }
}
BENCHMARK(BM_StopAll)->Iterations(bench::iterations(20))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
