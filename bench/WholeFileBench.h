/*
 * Times AgentProvider::scan under Google Benchmark and reports the figures as counters. The cold
 * scan passes an empty cache on every iteration; the rescans first fill a map from source key to
 * CachedSource, then hand it to scan, and fail the benchmark when parsedCount is not what the
 * change on disk calls for. Rescans that change a file do so with the clock paused and merge the
 * result into the map, so that an iteration starts from what the previous one left.
 */
#pragma once
// The scan benchmarks the file readers share: a cold scan, a rescan after one file was rewritten,
// and a rescan with nothing changed.

#include <benchmark/benchmark.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "BenchSupport.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace bench {

// Counts regular files at any depth. The iterator's throwing form is used, so a missing folder
// ends in an exception, not in 0.
inline int64_t folderBytes(const std::string& folder) {
    int64_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) n += static_cast<int64_t>(e.file_size());
    return n;
}

inline void coldScan(benchmark::State& state, const ludrel::AgentProvider& reader, const ludrel::ProviderContext& ctx, const std::string& folder) {
    // Measured ahead of the loop, so that the walk over the folder is in neither the time nor the
    // CPU figure.
    const int64_t bytes = folderBytes(folder);
    size_t sources = 0;
    const double cpuBefore = processCPUSeconds();
    for (auto _ : state) {
        auto out = reader.scan(ctx, {});
        sources = out.sources.size();
        benchmark::DoNotOptimize(out);
    }
    const double cpu = processCPUSeconds() - cpuBefore;
    // The library wants the total over all iterations: 3 scans of 500 MB are 1,500 MB, and if they
    // took 10 CPU seconds, MBperCPUs is 150.
    state.SetBytesProcessed(state.iterations() * bytes);
    // MB read per CPU second over all threads: the cost per byte, whatever the load.
    if (cpu > 0) state.counters["MBperCPUs"] = static_cast<double>(state.iterations() * bytes) / 1e6 / cpu;
    state.counters["sources"] = static_cast<double>(sources);
    state.counters["GB"] = static_cast<double>(bytes) / 1e9;
    state.counters["peakMB"] = peakMB();
    state.counters["load1"] = loadAverage();
    state.counters["threads"] = ludrel::FileScanner::defaultConcurrency();
}

inline std::map<std::string, ludrel::CachedSource> scanned(const ludrel::AgentProvider& reader, const ludrel::ProviderContext& ctx) {
    std::map<std::string, ludrel::CachedSource> cache;
    // The pair builds its key before its value, so s.key is copied before s is moved from. Of two
    // sources with one key, emplace keeps the first.
    for (auto& s : reader.scan(ctx, {}).sources) cache.emplace(s.key, std::move(s));
    return cache;
}

// `target` is rewritten (its own bytes again, so it changes stamp but not size) before each rescan.
inline void rewrittenRescan(benchmark::State& state, const ludrel::AgentProvider& reader, const ludrel::ProviderContext& ctx,
                            const std::string& target) {
    auto cache = scanned(reader, ctx);
    std::string bytes;
    {
        std::ifstream in(target, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The temporary stream closes at the end of this statement. The stamp must be set after
        // that, as a later flush would overwrite it.
        std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
        // The growing offset keeps stamps apart even when rounds follow within one clock tick: now
        // + 1 s, then now + 2 s.
        std::filesystem::last_write_time(target, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++n));
        state.ResumeTiming();
        auto out = reader.scan(ctx, cache);
        state.PauseTiming();
        // A count of 0, the rewrite having gone unnoticed, fails here too.
        if (out.parsedCount != 1) {
            state.SkipWithError("more than the rewritten file was read");
            break;
        }
        for (auto& s : out.sources) cache[s.key] = std::move(s);
        state.ResumeTiming();
    }
    state.counters["peakMB"] = peakMB();
    state.counters["load1"] = loadAverage();
}

// `line(n)` (n = 0, 1, ...) is appended to `target` before each rescan, with a later modification
// time: only that file may be read again.
inline void appendedRescan(benchmark::State& state, const ludrel::AgentProvider& reader, const ludrel::ProviderContext& ctx,
                           const std::string& target, const std::function<std::string(int)>& line) {
    auto cache = scanned(reader, ctx);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The first round appends line(0) and leaves n at 1, so its stamp is one second ahead.
        std::ofstream(target, std::ios::binary | std::ios::app) << line(n++);
        std::filesystem::last_write_time(target, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(n));
        state.ResumeTiming();
        auto out = reader.scan(ctx, cache);
        state.PauseTiming();
        if (out.parsedCount != 1) {
            state.SkipWithError("more than the grown log was read");
            break;
        }
        for (auto& s : out.sources) cache[s.key] = std::move(s);
        state.ResumeTiming();
    }
    state.counters["peakMB"] = peakMB();
    state.counters["load1"] = loadAverage();
}

inline void unchangedRescan(benchmark::State& state, const ludrel::AgentProvider& reader, const ludrel::ProviderContext& ctx) {
    settleRecentWrites();
    auto cache = scanned(reader, ctx);
    // Taken after the cache is filled, so that the first full scan is not charged to the
    // iterations.
    const double cpuBefore = processCPUSeconds();
    for (auto _ : state) {
        auto out = reader.scan(ctx, cache);
        if (out.parsedCount != 0) state.SkipWithError("an unchanged file was read");
        benchmark::DoNotOptimize(out);
    }
    reportCPUPerIteration(state, cpuBefore);
    state.counters["peakMB"] = peakMB();
}

}  // namespace bench
