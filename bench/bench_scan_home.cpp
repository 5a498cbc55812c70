// Whole ludrel-scan processes over a generated home folder of Claude Code and Codex sessions: the cold
// scan into a fresh index, the rescan with nothing changed, the rescan after one line was appended to
// one log, and the load of a large index in a fresh process. Each iteration starts ludrel-scan as a
// child and reports its wall time, the phases it prints (load, scan, save) and its peak memory
// (getrusage of the reaped child). The home is GeneratedHome's, in its normal mode (dense = 0) and its
// mode of token-dense logs (dense = 1); cpu_ns_per_B is user + system CPU time over the home's bytes,
// the figure to compare on a shared machine.
//
//   bench_scan_home [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "GeneratedHome.h"

namespace fs = std::filesystem;
using bench::Home;
using bench::homeWith;
using bench::readFile;

namespace {

// The clock ludrel-scan is given, so that the generated sessions (dated like the real files) keep
// their resume records.
constexpr const char* kNow = "1797400000";

struct Run {
    double wallMs = 0;
    double peakMB = 0;
    double cpuMs = 0;
    double userMs = 0, systemMs = 0;
    int status = 0;
    std::map<std::string, double> phases;  // "load", "scan", "save", "rescan 1", ...
};

// One ludrel-scan process over `home` with the index in `index`, its stderr read for the phases it
// prints.
Run runScan(const fs::path& home, const fs::path& index, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {LUDREL_SCAN, "--index", index.string(), "--now", kNow};
    args.insert(args.end(), extra.begin(), extra.end());
    const bench::Child child = bench::runChild(args, {{"HOME", home.string()}});
    Run run;
    run.wallMs = child.wallMs;
    run.peakMB = child.peakMB;
    run.cpuMs = child.cpuMs;
    run.userMs = child.userMs;
    run.systemMs = child.systemMs;
    run.status = child.status;
    std::istringstream err(child.err);
    for (std::string line; std::getline(err, line);) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos || line[0] == ' ') continue;
        char* end = nullptr;
        const double ms = std::strtod(line.c_str() + colon + 2, &end);
        if (end && std::string_view(end).starts_with(" ms")) run.phases[line.substr(0, colon)] = ms;
    }
    return run;
}

void report(benchmark::State& state, const std::vector<Run>& runs, const Home& home) {
    if (runs.empty()) return;
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["wall_ms"] = median([](const Run& r) { return r.wallMs; });
    state.counters["cpu_ms"] = median([](const Run& r) { return r.cpuMs; });
    state.counters["peak_MB"] = median([](const Run& r) { return r.peakMB; });
    state.counters["user_s"] = median([](const Run& r) { return r.userMs / 1e3; });
    state.counters["sys_s"] = median([](const Run& r) { return r.systemMs / 1e3; });
    const double bytes = static_cast<double>(home.bytes);
    state.counters["cpu_ns_per_B"] = median([&](const Run& r) { return r.cpuMs * 1e6 / bytes; });
    state.counters["GB_per_s"] = median([&](const Run& r) { return bytes / 1e9 / (r.wallMs / 1e3); });
    for (const auto& [phase, ms] : runs.front().phases) {
        std::string name = phase;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = median([&](const Run& r) { return r.phases.count(phase) ? r.phases.at(phase) : 0.0; });
    }
    state.counters["home_GB"] = static_cast<double>(home.bytes) / 1e9;
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
    for (const Run& r : runs)
        if (r.status != 0) state.SkipWithError("ludrel-scan failed");
}

fs::path scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("ludrel-bench-scan-" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p.parent_path());
    return p;
}

// A fresh index: every log read, the index written.
void BM_ColdScan(benchmark::State& state) {
    const Home& home = homeWith(static_cast<int>(state.range(0)), state.range(1) ? bench::Mode::dense : bench::Mode::normal);
    std::vector<Run> runs;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path index = scratch("cold");
        state.ResumeTiming();
        runs.push_back(runScan(home.root, index));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs, home);
}
BENCHMARK(BM_ColdScan)->ArgNames({"sessions", "dense"})->Args({2000, 0})->Args({2000, 1})->Args({10000, 0})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The index of a cold scan loaded, every log found unchanged, nothing written.
void BM_RescanUnchanged(benchmark::State& state) {
    const Home& home = homeWith(static_cast<int>(state.range(0)), state.range(1) ? bench::Mode::dense : bench::Mode::normal);
    const fs::path index = scratch("unchanged");
    runScan(home.root, index);
    std::vector<Run> runs;
    for (auto _ : state) {
        runs.push_back(runScan(home.root, index));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs, home);
}
BENCHMARK(BM_RescanUnchanged)->ArgNames({"sessions", "dense"})->Args({2000, 0})->Args({2000, 1})->Args({10000, 0})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One line appended to one Claude Code log between runs: that log read on from where it stopped and
// its agent's index written again.
void BM_RescanOneAppended(benchmark::State& state) {
    const Home& home = homeWith(static_cast<int>(state.range(0)), state.range(1) ? bench::Mode::dense : bench::Mode::normal);
    const fs::path index = scratch("appended");
    runScan(home.root, index);
    std::string last;
    {
        std::istringstream lines(readFile(home.oneClaudeLog));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"type\":\"user\"") != std::string::npos) last = line;
    }
    std::vector<Run> runs;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(home.oneClaudeLog, std::ios::app | std::ios::binary) << last << '\n';
        state.ResumeTiming();
        runs.push_back(runScan(home.root, index));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs, home);
}
BENCHMARK(BM_RescanOneAppended)->ArgNames({"sessions", "dense"})->Args({2000, 0})->Args({2000, 1})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
