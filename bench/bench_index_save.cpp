// The session index's save of one agent's large table, in this process: the table a first scan of a
// generated home (bench/GeneratedHome.h, 2,000 and 10,000 sessions, normal and dense) gives for
// Claude Code or Codex, written whole into a fresh folder (every record encoded: the save that ends a
// cold scan), and the save after one session of it changed (one record appended: the application's
// save after a live session grew). Each iteration's time is the save alone; cpu_ms is this process's
// CPU time over it, so cpu_ms / time is how many cores the save kept busy.
//
//   bench_index_save [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedHome.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

// The clock of the scan and the saves, so that the generated sessions (dated like the real files) keep
// their resume records, as in bench_scan_home.
constexpr double kNow = 1797400000;

// Hands the index the sources it is given; or, with `grow` set, the index's own sources with the
// middle one changed, as a reader that finds one log grown.
class Handing : public AgentProvider {
public:
    explicit Handing(AgentID agent) : descriptor_(defaultDescriptor(agent)) {}
    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>& cache) const override {
        if (!grow) return output;
        ScanOutput out;
        for (const auto& [key, source] : cache) out.sources.push_back(source);
        CachedSource& changed = out.sources[out.sources.size() / 2];
        changed.fingerprint = "grown " + std::to_string(++grown);
        if (!changed.summaries.empty()) changed.summaries.edit().front().promptCount += 1;
        out.parsedCount = 1;
        return out;
    }
    ScanOutput output;
    bool grow = false;

private:
    AgentDescriptor descriptor_;
    mutable int grown = 0;
};

AgentID agentOf(const benchmark::State& state) { return state.range(2) ? AgentID::codex : AgentID::claude; }

// The agent's sources in the home, read once a home.
const std::vector<CachedSource>& sourcesOf(const benchmark::State& state) {
    static std::map<std::vector<int64_t>, std::vector<CachedSource>> read;
    const std::vector<int64_t> key = {state.range(0), state.range(1), state.range(2)};
    auto it = read.find(key);
    if (it == read.end()) {
        const bench::Home& home = bench::homeWith(static_cast<int>(state.range(0)), state.range(1) ? bench::Mode::dense : bench::Mode::normal);
        ProviderContext context = ProviderContext::current();
        context.home = home.root.string();
        context.now = kNow;
        it = read.emplace(key, ProviderRegistry::provider(agentOf(state))->scan(context, {}).sources).first;
    }
    return it->second;
}

fs::path scratch() { return fs::temp_directory_path() / ("ludrel-bench-save-" + std::to_string(::getpid())); }

SessionIndex::Options options() {
    SessionIndex::Options o;
    o.saveDelay = std::chrono::hours(24);
    o.now = [] { return kNow; };
    return o;
}

double cpuMs() {
    struct rusage r {};
    ::getrusage(RUSAGE_SELF, &r);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(r.ru_utime) + ms(r.ru_stime);
}

// Times one flush of `index`, adding its CPU time to `cpu`.
void timedFlush(benchmark::State& state, SessionIndex& index, double& cpu) {
    const double before = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    if (!index.flush()) state.SkipWithError("the save failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu += cpuMs() - before;
}

void report(benchmark::State& state, double cpu, std::size_t sources) {
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["sources"] = static_cast<double>(sources);
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}

void homes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sessions", "dense", "codex"});
    for (int64_t sessions : {2000, 10000})
        for (int64_t dense : {0, 1})
            for (int64_t codex : {0, 1}) b->Args({sessions, dense, codex});
}

// A fresh folder: the whole table encoded and written.
void BM_SaveWhole(benchmark::State& state) {
    Handing reader(agentOf(state));
    reader.output.sources = sourcesOf(state);
    reader.output.parsedCount = static_cast<int64_t>(reader.output.sources.size());
    const ProviderContext context;
    double cpu = 0;
    for (auto _ : state) {
        fs::remove_all(scratch());
        SessionIndex index(scratch().string(), options());
        index.scan(reader, context);
        timedFlush(state, index, cpu);
    }
    report(state, cpu, reader.output.sources.size());
    fs::remove_all(scratch());
}
BENCHMARK(BM_SaveWhole)->Apply(homes)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

// One session changed since the last save, as a live session that grew: its record appended.
void BM_SaveOneChanged(benchmark::State& state) {
    Handing reader(agentOf(state));
    reader.output.sources = sourcesOf(state);
    reader.output.parsedCount = static_cast<int64_t>(reader.output.sources.size());
    const ProviderContext context;
    fs::remove_all(scratch());
    SessionIndex index(scratch().string(), options());
    index.scan(reader, context);
    index.flush();
    reader.grow = true;
    double cpu = 0;
    for (auto _ : state) {
        index.scan(reader, context);
        timedFlush(state, index, cpu);
    }
    report(state, cpu, reader.output.sources.size());
    fs::remove_all(scratch());
}
BENCHMARK(BM_SaveOneChanged)->Apply(homes)->Iterations(bench::iterations(20))->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
