// Cost of one live tick's process snapshot over the machine's processes: the first snapshot
// (every process read and classified; counter firstMs, from one run) and the following ones
// (cached verdicts: one read of /proc/<pid>/stat each, plus the working folder of agent processes). `extra` starts that many
// idle child processes first so the list is about the size of a busy desktop session.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <vector>

#include "Ludrel/Index/ProcessProbe.h"

using namespace ludrel;

namespace {

struct Children {
    std::vector<pid_t> pids;
    explicit Children(int n) {
        for (int i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                pause();
                _exit(0);
            }
            if (pid > 0) pids.push_back(pid);
        }
    }
    ~Children() {
        for (pid_t p : pids) kill(p, SIGKILL);
        for (pid_t p : pids) waitpid(p, nullptr, 0);
    }
};

int processCount() {
    int n = 0;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9') ++n;
        closedir(d);
    }
    return n;
}

void BM_SnapshotCached(benchmark::State& state) {
    Children kids(static_cast<int>(state.range(0)));
    // The first snapshot of the run reads every process new to the cache; it is timed once here.
    auto t0 = std::chrono::steady_clock::now();
    ProcessProbe::snapshot();
    double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (auto _ : state) benchmark::DoNotOptimize(ProcessProbe::snapshot());
    state.counters["processes"] = processCount();
    state.counters["firstMs"] = firstMs;
}

}  // namespace

BENCHMARK(BM_SnapshotCached)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
