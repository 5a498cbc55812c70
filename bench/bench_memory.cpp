// Peak memory of whole processes over a generated home of 10,000 Claude Code and Codex sessions
// (GeneratedHome's): ludrel-scan into a fresh index (cold) and over the index it left (warm, nothing
// saved), then the application headless (`tovarin --quit-after-scan`, offscreen) on its first run
// (no index) and on the next (the index of the first). Each reports the child's peak resident size
// (getrusage of the reaped child), its wall time and, for the application, when its first paint came:
// after its application object was made (first_paint_ms) and after the fork (first_paint_from_start_ms).
// Targets at 10,000 sessions: scan cold < 400 MB; application cold < 450 MB, warm < 200 MB, first
// paint < 150 ms.
//
//   bench_memory [--benchmark_filter=...]
//
// The application's own folders (index, settings, runtime) are made under the temporary folder; the
// generated home is only read.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedHome.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;

namespace {

const int kSessions = bench::scaled(10000);
// The clock ludrel-scan is given, so that the generated sessions keep their resume records.
constexpr const char* kNow = "1797400000";

fs::path scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("ludrel-bench-memory-" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

bench::Child scan(const fs::path& index, bool save) {
    std::vector<std::string> args = {LUDREL_SCAN, "--index", index.string(), "--now", kNow};
    if (!save) args.push_back("--no-save");
    return bench::runChild(args, {{"HOME", bench::homeWith(kSessions).root.string()}});
}

// The application's data, settings and runtime folders under `folders`; HOME is the generated home.
bench::Child app(const fs::path& folders) {
    fs::create_directories(folders / "run");
    ::chmod((folders / "run").c_str(), 0700);
    return bench::runChild({TOVARIN_APP, "--quit-after-scan"},
                           {{"HOME", bench::homeWith(kSessions).root.string()},
                            {"QT_QPA_PLATFORM", "offscreen"},
                            {"XDG_DATA_HOME", (folders / "data").string()},
                            {"XDG_CONFIG_HOME", (folders / "config").string()},
                            {"XDG_CACHE_HOME", (folders / "cache").string()},
                            {"XDG_RUNTIME_DIR", (folders / "run").string()}});
}

// "first paint after N ms" in the application's report (counted from its application object), or -1.
double firstPaintMs(const std::string& out) {
    const std::string marker = "first paint after ";
    const auto at = out.find(marker);
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + marker.size(), nullptr);
}

// The first paint counted from the fork, loading the libraries included: the report's "monotonic clock
// T s" against the clock read before the fork (steady_clock is CLOCK_MONOTONIC). -1 without one.
double firstPaintFromStartMs(const bench::Child& run) {
    const std::string marker = "(monotonic clock ";
    const auto at = run.out.find(marker);
    if (at == std::string::npos) return -1;
    const double clock = std::strtod(run.out.c_str() + at + marker.size(), nullptr);
    return clock > 0 ? (clock - run.startedAt) * 1000 : -1;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(benchmark::State& state, const std::vector<bench::Child>& runs) {
    std::vector<double> peak, wall, paint, fromStart;
    for (const auto& r : runs) {
        peak.push_back(r.peakMB);
        wall.push_back(r.wallMs);
        paint.push_back(firstPaintMs(r.out));
        fromStart.push_back(firstPaintFromStartMs(r));
        if (r.status != 0) state.SkipWithError(("child failed: " + r.err.substr(0, 200)).c_str());
    }
    state.counters["peak_MB"] = median(peak);
    state.counters["wall_ms"] = median(wall);
    if (median(paint) >= 0) state.counters["first_paint_ms"] = median(paint);
    if (median(fromStart) >= 0) state.counters["first_paint_from_start_ms"] = median(fromStart);
    double load[1] = {0};
    if (::getloadavg(load, 1) > 0) state.counters["load1"] = load[0];
}

void BM_ScanCold(benchmark::State& state) {
    bench::homeWith(kSessions);
    std::vector<bench::Child> runs;
    for (auto _ : state) {
        runs.push_back(scan(scratch("scan-cold"), true));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs);
}
BENCHMARK(BM_ScanCold)->Iterations(bench::iterations(2))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ScanWarm(benchmark::State& state) {
    const fs::path index = scratch("scan-warm");
    scan(index, true);
    std::vector<bench::Child> runs;
    for (auto _ : state) {
        runs.push_back(scan(index, false));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs);
}
BENCHMARK(BM_ScanWarm)->Iterations(bench::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AppCold(benchmark::State& state) {
    bench::homeWith(kSessions);
    std::vector<bench::Child> runs;
    for (auto _ : state) {
        runs.push_back(app(scratch("app-cold")));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs);
}
BENCHMARK(BM_AppCold)->Iterations(bench::iterations(2))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AppWarm(benchmark::State& state) {
    const fs::path folders = scratch("app-warm");
    app(folders);
    std::vector<bench::Child> runs;
    for (auto _ : state) {
        runs.push_back(app(folders));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs);
}
BENCHMARK(BM_AppWarm)->Iterations(bench::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("ludrel-bench-memory-" + std::to_string(::getpid())), ec);
    return 0;
}
