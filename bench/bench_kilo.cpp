// Kilo's command-line reader on the OpenCode benchmark's generated database, written into a Kilo
// data folder as "kilo.db": a cold scan through the reader's whole path (folder, database names,
// the OpenCode scan, filing under Kilo), a rescan with nothing changed and one after a session
// changed, with the peak resident memory.
//
// The database is generated once into /tmp/ludrel-bench-kilo (or $LUDREL_BENCH_KILO).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Ludrel/Providers/Kilo/KiloCLI.h"
#include "BenchSupport.h"
#include "opencode_bench_data.h"

using namespace ludrel;

namespace {

constexpr int kSessions = 2000;
constexpr int kMessages = 50;

std::string dataHome() {
    if (const char* p = std::getenv("LUDREL_BENCH_KILO"); p && *p) return p;
    return "/tmp/ludrel-bench-kilo";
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


void reportPeak(benchmark::State& state) { state.counters["peakRSS_MB"] = bench::peakMB(); }

void KiloColdScan(benchmark::State& state) {
    const ProviderContext& ctx = context();
    size_t sessions = 0;
    for (auto _ : state) sessions = KiloCLI::scan(ctx, {}).summaries().size();
    if (sessions != size_t(kSessions)) state.SkipWithError("the generated sessions were not all found");
    state.counters["sessions"] = double(sessions);
    reportPeak(state);
}
BENCHMARK(KiloColdScan)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(KiloOneSessionChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void KiloNothingChanged(benchmark::State& state) {
    const ProviderContext& ctx = context();
    const auto cache = bench_opencode::cacheOf(KiloCLI::scan(ctx, {}));
    for (auto _ : state) benchmark::DoNotOptimize(KiloCLI::scan(ctx, cache));
    reportPeak(state);
}
BENCHMARK(KiloNothingChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
