// The Zed reader on a generated threads.db of 2,000 threads and 100,000 messages (prompts, replies
// with thinking, edit and terminal calls with their results), half stored as JSON and half
// compressed with zstd: a cold scan, a rescan with nothing changed (the database is not opened), a
// rescan after one thread gained a message (only that thread is built again), and the peak memory.
// Generated once into /tmp/ludrel-bench-zed (or $LUDREL_BENCH_ZED) and reused.

#include <zstd.h>

#include <string>

#include "DatabaseBench.h"
#include "Ludrel/Providers/Zed/ZedProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kThreads = bench::scaled(2000);
constexpr int kMessagesPerThread = 50;

std::string database(const std::string& home) { return home + "/.local/share/zed/threads/threads.db"; }

std::string message(int thread, int n) {
    const std::string id = "toolu_" + std::to_string(thread) + "_" + std::to_string(n);
    if (n % 2 == 0)
        return R"({"User": {"content": [{"Text": "Fix the parser case )" + std::to_string(n) + " of module " +
               std::to_string(thread) + R"("}, {"Mention": {"uri": "file:///home/dev/p/src/m.rs"}}]}})";
    return R"({"Agent": {"content": [{"Thinking": {"text": "Look at the test first, then the parser."}},)"
           R"( {"Text": "Let me change the parser."},)"
           R"( {"ToolUse": {"id": ")" + id + R"(", "name": "edit_file", "input": {"path": "p/src/m)" + std::to_string(n) +
           R"(.rs", "display_description": "Fix case", "edits": [{"old_text": "a = 1", "new_text": "a = 2"}]}}},)"
           R"( {"ToolUse": {"id": ")" + id + R"(t", "name": "terminal", "input": {"command": "cargo test", "cd": "p"}}}],)"
           R"( "tool_results": {")" + id + R"(": {"tool_use_id": ")" + id + R"(", "tool_name": "edit_file", "is_error": false,)"
           R"( "content": {"Text": "Edited p/src/m.rs"}, "output": null}, ")" + id + R"(t": {"tool_use_id": ")" + id +
           R"(t", "tool_name": "terminal", "is_error": false, "content": {"Text": "test result: ok. 41 passed"}, "output": null}}}})";
}

std::string document(int thread, int messages) {
    std::string d = R"({"model": {"provider": "zed.dev", "model": "claude-sonnet-4"}, "cumulative_token_usage":)"
                    R"( {"input_tokens": 52000, "output_tokens": 3100, "cache_read_input_tokens": 40000}, "messages": [)";
    for (int n = 0; n < messages; ++n) {
        if (n) d += ", ";
        d += message(thread, n);
    }
    return d + "]}";
}

std::string compressed(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

// Thread `t`'s row with `messages` messages, inserted or replaced.
void put(bench::SQLiteWriter& db, int t, int messages, const std::string& updated) {
    const bool zstd = t % 2 == 1;
    const std::string data = zstd ? compressed(document(t, messages)) : document(t, messages);
    db.run("INSERT OR REPLACE INTO threads VALUES (?, ?, ?, ?, ?, NULL, ?, NULL, ?)", "thread-" + std::to_string(t),
           "Thread " + std::to_string(t), updated, zstd ? "zstd" : "json", bench::SQLiteWriter::Blob{data},
           "/home/dev/p" + std::to_string(t % 40), "2025-06-01T10:00:00Z");
}

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_ZED", bench::tmp() + "/ludrel-bench-zed", [](const std::string& r) {
        bench::generateDatabase(database(r),
                                "CREATE TABLE threads (id TEXT PRIMARY KEY, summary TEXT NOT NULL, updated_at TEXT NOT NULL, data_type TEXT NOT NULL,"
                                " data BLOB NOT NULL, parent_id TEXT, folder_paths TEXT, folder_paths_order TEXT, created_at TEXT)",
                                [](bench::SQLiteWriter& db) {
                                    for (int t = 0; t < kThreads; ++t) put(db, t, kMessagesPerThread, "2025-06-01T12:00:00Z");
                                });
    });
    return bench::contextAt(root);
}

void BM_ZedColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, ZedProvider(), ctx, ctx.home + "/.local/share/zed");
}
BENCHMARK(BM_ZedColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_ZedUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, ZedProvider(), context()); }
BENCHMARK(BM_ZedUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// One thread (a compressed one) gains a message between scans, as Zed rewrites a thread's row.
void BM_ZedOneThreadChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    bench::changedRowsRescan(
        state, ZedProvider(), ctx, database(ctx.home),
        [](bench::SQLiteWriter& db, int n) { put(db, 7, kMessagesPerThread + n, "2025-06-02T12:00:" + std::to_string(10 + n % 50) + "Z"); },
        [](bench::SQLiteWriter& db) { put(db, 7, kMessagesPerThread, "2025-06-01T12:00:00Z"); });
}
BENCHMARK(BM_ZedOneThreadChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
