// The Kiro reader on two generated homes. One holds the command-line tool's conversation database
// (data.sqlite3) with 2,000 conversations and 100,000 messages (25 exchanges of a prompt or tool
// results and a reply with tool uses each); the other 2,000 flat sessions ("<id>.jsonl" events
// beside "<id>.json" metadata) of the same shape. For each: a cold scan, a rescan with nothing
// changed, a rescan after one conversation changed (a row rewritten, a log appended to) and the
// peak memory; the flat cold scan also gives its bytes per CPU-second. Generated once into
// /tmp/ludrel-bench-kiro (or $LUDREL_BENCH_KIRO) and reused.

#include <fstream>
#include <string>

#include "DatabaseBench.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"

using namespace ludrel;

namespace {

constexpr int kSessions = 2000;
constexpr int kExchanges = 25;  // two messages each

std::string database(const std::string& root) { return root + "/db/.local/share/kiro-cli/data.sqlite3"; }
std::string flatLog(const std::string& root, int s) { return root + "/flat/.kiro/sessions/cli/s" + std::to_string(s) + ".jsonl"; }

std::string conversation(int s, int exchanges) {
    std::string d = R"({"conversation_id": "c)" + std::to_string(s) + R"(", "model_info": {"model_id": "claude-sonnet-4"}, "history": [)";
    for (int e = 0; e < exchanges; ++e) {
        const std::string t = std::to_string(e);
        const int64_t at = 1749030000000LL + s * 3600000LL + e * 60000LL;
        if (e) d += ", ";
        const std::string user =
            e % 2 == 0 ? R"({"Prompt": {"prompt": "Add check )" + t + R"( to the router"}})"
                       : R"({"ToolUseResults": {"tool_use_results": [{"tool_use_id": "tu)" + std::to_string(e - 1) +
                             R"(", "status": "Success", "content": [{"Text": "export const routes = ["}]}]}})";
        d += R"({"user": {"content": )" + user + R"(, "timestamp": "2025-06-04T09:40:00Z", "env_context": {"env_state": )"
             R"({"current_working_directory": "/home/dev/api", "operating_system": "linux"}}},)"
             R"( "assistant": {"ToolUse": {"message_id": "m)" + t + R"(", "content": "I'll add it to the router.", "tool_uses": [)"
             R"({"id": "tu)" + t + R"(", "name": "fs_write", "orig_name": "fs_write", "args": {"command": "str_replace", "path": "src/r)" + t +
             R"(.ts", "old_str": "export const routes = [", "new_str": "export const routes = [\n  health,"}}]}},)"
             R"( "request_metadata": {"request_start_timestamp_ms": )" + std::to_string(at) +
             R"(, "stream_end_timestamp_ms": )" + std::to_string(at + 20000) + R"(, "model_id": "claude-sonnet-4"}})";
    }
    return d + R"(], "latest_summary": null})";
}

void putConversation(bench::SQLiteWriter& db, int s, int exchanges, int64_t updated) {
    db.run("INSERT OR REPLACE INTO conversations_v2 VALUES (?, ?, ?, ?, ?)", "/home/dev/api" + std::to_string(s % 40),
           "c" + std::to_string(s), conversation(s, exchanges), 1749030000000LL + s * 3600000LL, updated);
}

// One flat event line; `n` counts the session's lines.
std::string flatLine(int n) {
    const std::string t = std::to_string(n);
    switch (n % 3) {
        case 0:
            return R"({"version": "v1", "kind": "Prompt", "data": {"message_id": "m)" + t +
                   R"(", "content": [{"kind": "text", "data": "Add a health check endpoint )" + t +
                   R"("}], "meta": {"timestamp": 1749030000}}, "timestamp": "2025-06-04T09:40:00Z"})" "\n";
        case 1:
            return R"({"version": "v1", "kind": "AssistantMessage", "data": {"message_id": "m)" + t +
                   R"(", "timestamp": "2025-06-04T09:40:20Z", "content": [{"kind": "text", "data": "I'll add it to the router."},)"
                   R"( {"kind": "toolUse", "data": {"toolUseId": "tu)" + t + R"(", "name": "fs_write", "input": {"command": "str_replace",)"
                   R"( "path": "src/router.ts", "old_str": "export const routes = [", "new_str": "export const routes = [\n  health,"}}}]}})" "\n";
        default:
            return R"({"version": "v1", "kind": "ToolResults", "data": {"timestamp": "2025-06-04T09:40:30Z", "content": [{"kind": "toolResult",)"
                   R"( "data": {"toolUseId": "tu)" + std::to_string(n - 1) + R"(", "status": "Success", "content": [{"Text": "export const routes = ["}]}}]}})" "\n";
    }
}

const std::string& root() {
    static const std::string r = bench::generatedHome("LUDREL_BENCH_KIRO", "/tmp/ludrel-bench-kiro", [](const std::string& r) {
        std::filesystem::create_directories(r + "/flat/.kiro/sessions/cli");
        bench::generateDatabase(database(r),
                                "CREATE TABLE conversations_v2 (key TEXT NOT NULL, conversation_id TEXT NOT NULL, value TEXT NOT NULL, "
                                "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (key, conversation_id))",
                                [](bench::SQLiteWriter& db) {
                                    for (int s = 0; s < kSessions; ++s)
                                        putConversation(db, s, kExchanges, 1749030000000LL + s * 3600000LL + 1800000);
                                });
        for (int s = 0; s < kSessions; ++s) {
            std::ofstream log(flatLog(r, s), std::ios::binary);
            for (int n = 0; n < 2 * kExchanges; ++n) log << flatLine(n);
            std::ofstream(r + "/flat/.kiro/sessions/cli/s" + std::to_string(s) + ".json", std::ios::binary)
                << R"({"session_id": "s)" << s << R"(", "cwd": "/home/dev/api)" << s % 40
                << R"(", "title": "", "created_at": "2025-06-04T09:39:58Z", "updated_at": "2025-06-04T09:42:01Z", "session_state": )"
                   R"({"conversation_metadata": {"user_turn_metadatas": [{"model": "claude-sonnet-4", "total_request_count": 3,)"
                   R"( "metering_usage": [{"value": 1.5, "unit": "credit", "unitPlural": "credits"}]}]}}})";
        }
    });
    return r;
}

ProviderContext context(const char* which) {
    ProviderContext ctx;
    ctx.home = root() + "/" + which;
    ctx.now = 1.9e9;
    return ctx;
}

void BM_KiroDatabaseColdScan(benchmark::State& state) {
    auto ctx = context("db");
    bench::coldScan(state, KiroProvider(), ctx, ctx.home + "/.local/share/kiro-cli");
}
BENCHMARK(BM_KiroDatabaseColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_KiroDatabaseUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, KiroProvider(), context("db")); }
BENCHMARK(BM_KiroDatabaseUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One conversation's row rewritten with one more exchange, as the tool saves after each turn.
void BM_KiroDatabaseOneChanged(benchmark::State& state) {
    const ProviderContext ctx = context("db");
    bench::changedRowsRescan(
        state, KiroProvider(), ctx, database(root()),
        [](bench::SQLiteWriter& db, int n) { putConversation(db, 7, kExchanges + n % 2 + 1, 1800000000000LL + n); },
        [](bench::SQLiteWriter& db) { putConversation(db, 7, kExchanges, 1749030000000LL + 7 * 3600000LL + 1800000); });
}
BENCHMARK(BM_KiroDatabaseOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_KiroFlatColdScan(benchmark::State& state) {
    auto ctx = context("flat");
    bench::coldScan(state, KiroProvider(), ctx, ctx.home + "/.kiro/sessions");
}
BENCHMARK(BM_KiroFlatColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_KiroFlatUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, KiroProvider(), context("flat")); }
BENCHMARK(BM_KiroFlatUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Lines appended to one flat log; the grown log is cut back to its generated size at the end.
void BM_KiroFlatOneAppended(benchmark::State& state) {
    const std::string log = flatLog(root(), 7);
    const auto size = std::filesystem::file_size(log);
    bench::appendedRescan(state, KiroProvider(), context("flat"), log, [](int n) { return flatLine(n); });
    std::filesystem::resize_file(log, size);
}
BENCHMARK(BM_KiroFlatOneAppended)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
