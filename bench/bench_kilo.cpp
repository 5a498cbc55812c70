// Kilo's command-line reader on the OpenCode benchmark's generated database, written into a Kilo
// data folder as "kilo.db": a cold scan through the reader's whole path (folder, database names,
// the OpenCode scan, filing under Kilo), a rescan with nothing changed and one after a session
// changed, with the peak resident memory. The whole reader (KiloProvider) is timed again with 2,000
// tasks of Kilo's command-line tool beside the database (its global task folder), cold and unchanged.
//
// The database and the tasks are generated once into /tmp/ludrel-bench-kilo (or $LUDREL_BENCH_KILO).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "Ludrel/Providers/Kilo/KiloCLI.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "BenchSupport.h"
#include "opencode_bench_data.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
constexpr int kMessages = 50;
const int kTasks = bench::scaled(2000);
// Kilo's command-line task folder under the data home.
constexpr const char* kTasksFolder = "/.kilocode/cli/global/tasks";

std::string dataHome() {
    if (const char* p = std::getenv("LUDREL_BENCH_KILO"); p && *p) return p;
    return bench::tmp() + "/ludrel-bench-kilo";
}

const ProviderContext& context() {
    static const ProviderContext ctx = [] {
        bench_opencode::generate(dataHome() + "/kilo", "kilo.db", kSessions, kMessages);
        ProviderContext c;
        c.home = dataHome();
        c.env["XDG_DATA_HOME"] = dataHome();
        return c;
    }();
    return ctx;
}

// A small task log: the task, five rounds of a request, a reply and a read, the completion.
std::string taskLog(int t) {
    const long long start = 1764500000000LL + t * 60000LL;
    std::string out = "[{\"ts\":" + std::to_string(start) + ",\"type\":\"say\",\"say\":\"task\",\"text\":\"Check lint " +
                      std::to_string(t) + "\"}";
    for (int r = 0; r < 5; ++r) {
        const std::string ts = std::to_string(start + 1000LL * (r + 1));
        out += ",{\"ts\":" + ts + R"(,"type":"say","say":"api_req_started","text":"{\"tokensIn\": 400, \"tokensOut\": 20, \"cost\": 0.0005}"})";
        out += ",{\"ts\":" + ts + R"(,"type":"say","say":"text","text":"Looking at the warnings of this part."})";
        out += ",{\"ts\":" + ts + R"(,"type":"ask","ask":"tool","text":"{\"tool\":\"readFile\",\"path\":\"src/a.ts\"}"})";
    }
    return out + R"(,{"ts":)" + std::to_string(start + 9000) + R"(,"type":"say","say":"completion_result","text":"Clean."}])";
}

const ProviderContext& contextWithTasks() {
    static const ProviderContext& ctx = []() -> const ProviderContext& {
        const ProviderContext& c = context();
        const std::string tasks = dataHome() + kTasksFolder;
        if (!std::filesystem::exists(tasks + "/.complete")) {
            for (int t = 0; t < kTasks; ++t) {
                const std::string dir = tasks + "/task-" + std::to_string(100000 + t);
                std::filesystem::create_directories(dir);
                std::ofstream(dir + "/ui_messages.json", std::ios::binary) << taskLog(t);
            }
            std::ofstream(tasks + "/.complete") << "done\n";
        }
        return c;
    }();
    return ctx;
}


void reportPeak(benchmark::State& state) { state.counters["peakRSS_MB"] = bench::peakMB(); }

void KiloColdScan(benchmark::State& state) {
    const ProviderContext& ctx = context();
    size_t sessions = 0;
    for (auto _ : state) sessions = KiloCLI::scan(ctx, {}).summaries().size();
    if (sessions != size_t(kSessions)) state.SkipWithError("the generated sessions were not all found");
    state.counters["sessions"] = double(sessions);
    reportPeak(state);
}
BENCHMARK(KiloColdScan)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

void KiloOneSessionChanged(benchmark::State& state) {
    const ProviderContext& ctx = context();
    auto cache = bench_opencode::cacheOf(KiloCLI::scan(ctx, {}));
    int next = kMessages;
    for (auto _ : state) {
        state.PauseTiming();
        {
            bench_opencode::Writer w(KiloCLI::dbPaths(ctx).front());
            bench_opencode::addMessage(w, 7, next, 1760000000000 + next * 1000LL);
            ++next;
        }
        state.ResumeTiming();
        ScanOutput out = KiloCLI::scan(ctx, cache);
        state.PauseTiming();
        cache = bench_opencode::cacheOf(out);
        state.ResumeTiming();
    }
    reportPeak(state);
}
BENCHMARK(KiloOneSessionChanged)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void KiloNothingChanged(benchmark::State& state) {
    const ProviderContext& ctx = context();
    const auto cache = bench_opencode::cacheOf(KiloCLI::scan(ctx, {}));
    for (auto _ : state) benchmark::DoNotOptimize(KiloCLI::scan(ctx, cache));
    reportPeak(state);
}
BENCHMARK(KiloNothingChanged)->Unit(benchmark::kMillisecond);

std::map<std::string, CachedSource> cacheOfAll(ScanOutput out) {
    std::map<std::string, CachedSource> cache;
    for (auto& s : out.sources) cache.emplace(s.key, std::move(s));
    return cache;
}

void KiloWithTasksColdScan(benchmark::State& state) {
    const ProviderContext& ctx = contextWithTasks();
    const KiloProvider reader;
    size_t sessions = 0;
    for (auto _ : state) sessions = reader.scan(ctx, {}).summaries().size();
    if (sessions < size_t(kSessions + kTasks)) state.SkipWithError("the generated sessions and tasks were not all found");
    state.counters["sessions"] = double(sessions);
    reportPeak(state);
}
BENCHMARK(KiloWithTasksColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void KiloWithTasksNothingChanged(benchmark::State& state) {
    const ProviderContext& ctx = contextWithTasks();
    const KiloProvider reader;
    // The tasks may have been written just now: the scan that makes the cache waits until they and
    // their folders' listings have settled, or the first rescan would read them once more.
    bench::settleRecentWrites();
    bench::settleListing(dataHome() + kTasksFolder);
    const auto cache = cacheOfAll(reader.scan(ctx, {}));
    const double cpuBefore = bench::processCPUSeconds();
    for (auto _ : state) {
        ScanOutput out = reader.scan(ctx, cache);
        if (out.parsedCount != 0) state.SkipWithError("an unchanged source was read");
        benchmark::DoNotOptimize(out);
    }
    bench::reportCPUPerIteration(state, cpuBefore);
    reportPeak(state);
}
BENCHMARK(KiloWithTasksNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
