#pragma once
// The scan benchmarks of the readers of an agent's SQLite store: the store generated through the
// tests' writer, and a rescan after one session's rows changed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "Support/SQLiteWriter.h"
#include "WholeFileBench.h"

namespace bench {

using ludrel::testing::SQLiteWriter;

// Makes the store at `path`, and its folder: `schema`, then the rows `fill` writes, in one transaction.
inline void generateDatabase(const std::string& path, const std::string& schema, const std::function<void(SQLiteWriter&)>& fill) {
    SQLiteWriter db(path, true);
    db.exec(schema);
    db.exec("BEGIN");
    fill(db);
    db.exec("COMMIT");
}

// Before each rescan `change(db, n)` (n = 1, 2, ...) writes one session's rows as its agent does after
// a turn, and the store's time moves on by whole seconds, as a later write would: that session alone
// may be built again. `restore(db)` puts the store back as generated, so the next run starts alike.
inline void changedRowsRescan(benchmark::State& state, const ludrel::AgentProvider& reader, const ludrel::ProviderContext& ctx,
                              const std::string& path, const std::function<void(SQLiteWriter&, int)>& change,
                              const std::function<void(SQLiteWriter&)>& restore) {
    auto cache = scanned(reader, ctx);
    SQLiteWriter db(path);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change(db, ++n);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(n));
        state.ResumeTiming();
        auto out = reader.scan(ctx, cache);
        state.PauseTiming();
        if (out.parsedCount != 1) {
            state.SkipWithError("more than the changed session was built");
            break;
        }
        for (auto& s : out.sources) cache[s.key] = std::move(s);
        state.ResumeTiming();
    }
    restore(db);
    state.counters["peakMB"] = peakMB();
    state.counters["load1"] = loadAverage();
}

}  // namespace bench
