// The OpenCode reader on a generated database of 2,000 sessions and 100,000 messages (about 250,000
// parts): a cold scan, a rescan after one session changed, a rescan with nothing changed, and the
// peak resident memory; then one session of 5,000 parts rebuilt from its resume record after one
// appended message versus loaded in full.
//
// The databases are generated once into /tmp/ludrel-bench-opencode (or $LUDREL_BENCH_OPENCODE).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"
#include "BenchSupport.h"
#include "opencode_bench_data.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// Only the session count goes through bench::scaled; the messages per session stay at 50, so 2,000
// sessions give 100,000 messages.
const int kSessions = bench::scaled(2000);
constexpr int kMessages = 50;

std::string folder() {
    // A variable that is set but empty counts as unset, so the databases then go under the
    // temporary folder.
    if (const char* p = std::getenv("LUDREL_BENCH_OPENCODE"); p && *p) return p;
    return bench::tmp() + "/ludrel-bench-opencode";
}

const std::string& database() {
    // The static runs the generator on the first call only; later benchmarks in the process get
    // the same path, and so the same file.
    static const std::string path = bench_opencode::generate(folder(), "opencode.db", kSessions, kMessages);
    return path;
}

// With an empty cache every session has to be built, which is the cold scan; with the cache of an
// earlier scan, that scan's results can be reused.
ScanOutput scanOnce(const std::string& db, const SQLiteSessionScan::Cache& cache) {
    return SQLiteSessionScan::scan(db, cache, OpenCodeDB::list,
                                   [&db](SQLiteDB& h, const std::vector<SQLiteSessionScan::Listed>& changed,
                                         const SQLiteSessionScan::Cache& previous) {
                                       return OpenCodeDB::build(h, db, changed, previous);
                                   });
}


void reportPeak(benchmark::State& state) { state.counters["peakRSS_MB"] = bench::peakMB(); }

void ColdScan(benchmark::State& state) {
    const std::string& db = database();
    size_t sessions = 0;
    for (auto _ : state) sessions = scanOnce(db, {}).summaries().size();
    state.counters["sessions"] = double(sessions);
    reportPeak(state);
}
BENCHMARK(ColdScan)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

void OneSessionChanged(benchmark::State& state) {
    const std::string& db = database();
    // The starting cache comes from a full scan made before the loop, so its cost stays out of the
    // timing.
    SQLiteSessionScan::Cache cache = bench_opencode::cacheOf(scanOnce(db, {}));
    int next = kMessages;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner scope destroys the writer before timing resumes, so the scan never runs
            // beside an open writer. With next = 50 the last argument is 1760000050000, and each
            // further message adds 1000.
            bench_opencode::Writer w(db);
            bench_opencode::addMessage(w, 7, next, 1760000000000 + next * 1000LL);
            ++next;
        }
        state.ResumeTiming();
        ScanOutput out = scanOnce(db, cache);
        state.PauseTiming();
        // Without this the second scan would compare against the state before the first append and
        // find two new messages in session 7, then three, and so on.
        cache = bench_opencode::cacheOf(out);
        state.ResumeTiming();
    }
    reportPeak(state);
}
BENCHMARK(OneSessionChanged)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void NothingChanged(benchmark::State& state) {
    const std::string& db = database();
    const SQLiteSessionScan::Cache cache = bench_opencode::cacheOf(scanOnce(db, {}));
    for (auto _ : state) benchmark::DoNotOptimize(scanOnce(db, cache));
    reportPeak(state);
}
BENCHMARK(NothingChanged)->Unit(benchmark::kMillisecond);

// One session of 5,000 parts: merged from its resume record after one appended message, or
// loaded in full.
struct Large {
    // Its own file, so growing this session leaves the database of the scan benchmarks alone.
    std::string db = bench_opencode::generate(folder(), "opencode-large.db", 1, 2500);
    std::vector<SQLiteSessionScan::Listed> listed;
    SQLiteSessionScan::Cache previous;
    int next = 2500;
    Large() {
        SQLiteDB h = SQLiteDB::openForReading(db);
        listed = OpenCodeDB::list(h);
        // An empty previous cache forces a full build, whose resume record seeds the merges. The
        // file holds one session, so front() and begin() both refer to it.
        auto built = OpenCodeDB::build(h, db, listed, {});
        CachedSource source("", listed.front().fingerprint, {}, built.begin()->second.resume);
        previous.emplace(listed.front().id, source);
    }
    void grow() {
        bench_opencode::Writer w(db);
        bench_opencode::addMessage(w, 0, next, 1760000000000 + next * 1000LL);
        ++next;
    }
};

void LargeSessionMerge(benchmark::State& state) {
    Large large;
    for (auto _ : state) {
        state.PauseTiming();
        large.grow();
        state.ResumeTiming();
        SQLiteDB h = SQLiteDB::openForReading(large.db);
        auto listed = OpenCodeDB::list(h);
        auto built = OpenCodeDB::build(h, large.db, listed, large.previous);
        state.PauseTiming();
        // Carries the new fingerprint and resume record forward, so each iteration merges one
        // message and not all those appended so far.
        large.previous.begin()->second = CachedSource("", listed.front().fingerprint, {}, built.begin()->second.resume);
        state.ResumeTiming();
    }
}
BENCHMARK(LargeSessionMerge)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void LargeSessionFullLoad(benchmark::State& state) {
    Large large;
    for (auto _ : state) {
        SQLiteDB h = SQLiteDB::openForReading(large.db);
        auto listed = OpenCodeDB::list(h);
        // Opening and listing are timed here as in the merge, so the two differ only in the empty
        // cache passed to build.
        benchmark::DoNotOptimize(OpenCodeDB::build(h, large.db, listed, {}));
    }
}
BENCHMARK(LargeSessionFullLoad)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

}  // namespace

BENCHMARK_MAIN();
