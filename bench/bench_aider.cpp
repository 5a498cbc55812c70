// The Aider reader on a generated home of 300 project folders holding about 2,000 runs and 500 MB of
// chat logs with their input histories: a cold scan on all cores, a rescan after one line was
// appended to one log (only that log's last run is read again), a rescan with nothing changed, and
// the peak memory. Also the discovery walk over a home of 45,000 folders, which must stop at its
// budget of 40,000 folders or 1.5 s. Generated once into /tmp/ludrel-bench-aider and
// /tmp/ludrel-bench-aider-walk (or $LUDREL_BENCH_AIDER, $LUDREL_BENCH_AIDER_WALK) and reused.
// And the peak memory of one parse of a 2 GB history (a run's lines, then a sparse tail of zeros),
// in a child process of its own, which must stay under 256 MB.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Aider/AiderDiscovery.h"
#include "Ludrel/Providers/Aider/AiderProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

constexpr int kProjects = 300;
const int kRuns = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(500) << 20);

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// One run of about `bytes` bytes in Aider's newer layout (hard breaks), started on the given day.
std::string run(int index, int day, size_t bytes) {
    const std::string start = "2025-03-" + two(1 + day % 28) + " " + two(8 + index % 10) + ":00:00";
    std::string out = "# aider chat started at " + start + "\n\n"
                      "> /home/dev/.local/bin/aider --model sonnet  \n"
                      "> Aider v0.80.0  \n"
                      "> Main model: anthropic/claude-3-7-sonnet-20250219 with diff edit format, infinite output  \n"
                      "> Weak model: anthropic/claude-3-5-haiku-20241022  \n"
                      "> Git repo: .git with 120 files  \n\n";
    const std::string code(60, 'x');
    for (int turn = 0; out.size() < bytes; ++turn) {
        const std::string n = std::to_string(turn);
        out += "#### fix the bug number " + n + " in module " + std::to_string(index) + "  \n\n"
               "<think>Look at the handler first.</think>\nThe handler keeps a stale cache; clear it on reload.\n\n"
               "src/module" + n + ".py\n```python\n<<<<<<< SEARCH\n";
        for (int k = 0; k < 40; ++k) out += "    value_" + std::to_string(k) + " = compute(" + code + ")\n";
        out += "=======\n";
        for (int k = 0; k < 40; ++k) out += "    value_" + std::to_string(k) + " = cached(" + code + ")\n";
        out += ">>>>>>> REPLACE\n```\n\n"
               "> Tokens: 12k sent, 3.2k cache hit, 1.1k received. Cost: $0.04 message, $0.31 session.  \n"
               "> Applied edit to src/module" + n + ".py  \n"
               "> Commit 3f9a2c1 fix: clear the stale cache  \n\n";
    }
    return out;
}

std::string inputEntry(int index, int day, int turn) {
    return "\n# 2025-03-" + two(1 + day % 28) + " " + two(8 + index % 10) + ":" + two(turn % 60) + ":30.000000\n"
           "+fix the bug number " + std::to_string(turn) + " in module " + std::to_string(index) + "\n";
}

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_AIDER", bench::tmp() + "/ludrel-bench-aider", [](const std::string& r) {
        const size_t perRun = kTargetBytes / kRuns;
        for (int p = 0; p < kProjects; ++p) {
            const std::string folder = r + "/projects/p" + std::to_string(p);
            std::filesystem::create_directories(folder);
            std::ofstream log(folder + "/.aider.chat.history.md", std::ios::binary);
            std::ofstream input(folder + "/.aider.input.history", std::ios::binary);
            // Runs spread unevenly over the projects, sizes from a fifth to nine fifths of the mean.
            for (int i = p; i < kRuns; i += kProjects) {
                const size_t bytes = perRun * (1 + (i % 9)) / 5;
                log << run(i, i / kProjects, bytes);
                for (int turn = 0; turn < 3; ++turn) input << inputEntry(i, i / kProjects, turn);
            }
        }
    });
    return bench::contextAt(root);
}

void BM_AiderColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, AiderProvider(), ctx, ctx.home);
}
BENCHMARK(BM_AiderColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One line appended to the last run of one log: the reader reads that run again, not the log.
void BM_AiderAppendedLine(benchmark::State& state) {
    auto ctx = context();
    bench::appendedRescan(state, AiderProvider(), ctx, ctx.home + "/projects/p7/.aider.chat.history.md",
                          [](int) { return std::string("> Tokens: 1k sent, 10 received.  \n"); });
}
BENCHMARK(BM_AiderAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_AiderUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, AiderProvider(), context()); }
BENCHMARK(BM_AiderUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// 45,000 folders, three levels below the home folder: more than the walk's folder budget.
void BM_AiderDiscoveryWalk(benchmark::State& state) {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_AIDER_WALK", bench::tmp() + "/ludrel-bench-aider-walk", [](const std::string& r) {
        for (int a = 0; a < 30; ++a)
            for (int b = 0; b < 30; ++b)
                for (int c = 0; c < 50; ++c)
                    std::filesystem::create_directories(r + "/w" + std::to_string(a) + "/x" + std::to_string(b) + "/y" + std::to_string(c));
        std::ofstream(r + "/w1/x1/y1/.aider.chat.history.md") << "# aider chat started at 2025-03-14 09:26:53\n";
    });
    size_t found = 0;
    double longest = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        found = AiderDiscovery::walk(AiderDiscovery::roots(root), root).size();
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (longest > 1.5 + 0.5) state.SkipWithError("the walk ran well past its time budget");
    state.counters["found"] = static_cast<double>(found);
    state.counters["longestS"] = longest;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_AiderDiscoveryWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(5));

// A 2 GB history: two runs of real lines, then zeros to 2 GB (sparse, so the disk holds a few
// kilobytes of it), parsed in a child whose peak resident size the parent reads.
void BM_AiderHugeHistoryPeak(benchmark::State& state) {
    const std::string folder = bench::tmp() + "/ludrel-bench-aider-huge";
    const std::string log = folder + "/.aider.chat.history.md";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out << run(0, 0, 1 << 20) << run(1, 1, 1 << 20);
    }
    std::filesystem::resize_file(log, bench::smokeRun() ? uintmax_t{8} << 20 : uintmax_t{2} << 30);
    double peak = 0, seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const auto fp = AiderProvider::fingerprint(log, std::nullopt);
            const auto outcome = AiderProvider::parse(log, std::nullopt, fp.value_or("?"), nullptr, "/tmp");
            ::_exit(outcome.source && outcome.source->summaries->size() == 2 ? 0 : 1);
        }
        int status = 0;
        rusage ru{};
        ::wait4(pid, &status, 0, &ru);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        peak = std::max(peak, static_cast<double>(ru.ru_maxrss) / 1024.0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the parse did not give the two runs");
    }
    std::filesystem::remove_all(folder);
    if (peak >= 256) state.SkipWithError("the parse's peak memory reached 256 MB");
    state.counters["peak_MB"] = peak;
    state.counters["seconds"] = seconds;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_AiderHugeHistoryPeak)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(1));

}  // namespace

BENCHMARK_MAIN();
