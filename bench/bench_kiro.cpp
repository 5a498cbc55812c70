// The Kiro reader on two generated homes. One holds the command-line tool's conversation database
// (data.sqlite3) with 2,000 conversations and 100,000 messages (25 exchanges of a prompt or tool
// results and a reply with tool uses each); the other 2,000 flat sessions ("<id>.jsonl" events
// beside "<id>.json" metadata) of 50 lines each, sized as the tool writes them: files read whole,
// command output and files written travel in the lines, about 150 KB a session and 300 MB in all.
// For each: a cold scan, a rescan with nothing changed, a rescan after one conversation changed (a
// row rewritten, a log appended to) and the peak memory; the flat cold scan also gives its bytes
// per CPU-second. Generated once into /tmp/ludrel-bench-kiro-3 (or $LUDREL_BENCH_KIRO) and reused.

#include <fstream>
#include <string>

#include "DatabaseBench.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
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

// A number from 0 to n - 1 that stays the same for the same (a, b).
uint64_t pick(uint64_t a, uint64_t b, uint64_t n) {
    uint64_t h = (a * 0x9E3779B97F4A7C15ULL) ^ (b + 0x632BE59BD9B4E019ULL);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h % n;
}

// About `bytes` of TypeScript, as a JSON string's content (line feeds, quotes and tabs escaped).
std::string code(size_t bytes, uint64_t seed) {
    std::string out;
    for (uint64_t i = 0; out.size() < bytes; ++i) {
        const std::string n = std::to_string(seed % 97 + i);
        out += "export function handleRoute" + n + R"((req: Request, res: Response): void {\n\tconst id = req.params[\"id\"] ?? \"none\";\n)"
               R"(\tif (!routes.has(id)) {\n\t\tres.status(404).json({ error: \"no route )" + n + R"( — check the table\" });\n\t\treturn;\n\t}\n)"
               R"(\tres.json({ ok: true, id, at: Date.now() });\n}\n\n)";
    }
    return out;
}

// Output of a test run, as a JSON string's content.
std::string testOutput(size_t bytes, uint64_t seed) {
    std::string out = R"(\u001b[1m> api@1.4.0 test\u001b[22m\n\n)";
    for (uint64_t i = 0; out.size() < bytes; ++i)
        out += (pick(seed, i, 9) ? R"( \u001b[32m✓\u001b[39m src/routes.test.ts > handles route )" : R"( \u001b[31m×\u001b[39m src/routes.test.ts > handles route )") +
               std::to_string(i) + " (" + std::to_string(pick(seed, i, 40) + 1) + R"(ms)\n)";
    return out;
}

// One flat event line of session `s`; `n` counts the session's lines. Every third line is a
// prompt, a reply with one tool use, or that tool's result: a file read whole, a test run, a file
// written or one edit.
std::string flatLine(int s, int n) {
    const std::string t = std::to_string(n);
    const uint64_t tool = pick(s, n / 3, 4);
    const std::string stamp = "2025-06-04T09:" + std::to_string(10 + n % 50) + ":" + std::to_string(10 + n % 47) + "Z";
    switch (n % 3) {
        case 0:
            return R"({"version": "v1", "kind": "Prompt", "data": {"message_id": "m)" + t + R"(", "content": [{"kind": "text", "data": ")" +
                   std::string(R"(The health check endpoint should report the database too. Look at src/routes.ts and the tests, )"
                               R"(then change what is needed; keep the old response shape for clients that parse it.)")
                       .substr(0, 80 + pick(s, n, 120)) +
                   R"("}], "meta": {"timestamp": 1749030000}}, "timestamp": ")" + stamp + R"("})" "\n";
        case 1: {
            std::string use;
            if (tool == 0) use = R"("name": "fs_read", "input": {"operations": [{"mode": "Line", "path": "src/routes)" + t + R"(.ts"}]})";
            else if (tool == 1) use = R"("name": "execute_bash", "input": {"command": "npm test -- routes", "summary": "Run the route tests"})";
            else if (tool == 2)
                use = R"("name": "fs_write", "input": {"command": "create", "path": "src/health)" + t + R"(.ts", "file_text": ")" +
                      code(2000 + pick(s, n, 8000), s + n) + R"("})";
            else
                use = R"("name": "fs_write", "input": {"command": "str_replace", "path": "src/routes.ts", "old_str": ")" + code(200, n) +
                      R"(", "new_str": ")" + code(400 + pick(s, n, 600), s) + R"("})";
            return R"({"version": "v1", "kind": "AssistantMessage", "data": {"message_id": "m)" + t + R"(", "timestamp": ")" + stamp +
                   R"(", "content": [{"kind": "text", "data": ")" +
                   std::string(R"(I'll look at how the routes are registered first. The health handler returns a fixed body, )"
                               R"(so it cannot tell a dead database from a live one; I will add a ping with a short time-out )"
                               R"(and report it beside the old fields, so nothing that reads the response breaks.)")
                       .substr(0, 120 + pick(s, n, 170)) +
                   R"("}, {"kind": "toolUse", "data": {"toolUseId": "tu)" + t + R"(", )" + use + "}}]}}\n";
        }
        default: {
            std::string result;
            if (tool == 0) result = code(4000 + pick(s, n, 36000), s * 7 + n);
            else if (tool == 1) result = testOutput(1000 + pick(s, n, 5000), s + n);
            else result = "Successfully wrote the file";
            return R"({"version": "v1", "kind": "ToolResults", "data": {"timestamp": ")" + stamp +
                   R"(", "content": [{"kind": "toolResult", "data": {"toolUseId": "tu)" + std::to_string(n - 1) +
                   R"(", "status": "Success", "content": [{"Text": ")" + result + R"("}]}}]}})" "\n";
        }
    }
}

// The metadata beside a flat session: one turn for every prompt, each metered.
std::string flatMetadata(int s) {
    std::string turns;
    for (int k = 0; k < 2 * kExchanges / 3 + 1; ++k)
        turns += std::string(k ? ", " : "") + R"({"model": "claude-sonnet-4", "total_request_count": )" + std::to_string(1 + pick(s, k, 4)) +
                 R"(, "metering_usage": [{"value": )" + std::to_string(0.25 * static_cast<double>(1 + pick(s, k, 6))) +
                 R"(, "unit": "credit", "unitPlural": "credits"}]})";
    return R"({"session_id": "s)" + std::to_string(s) + R"(", "cwd": "/home/dev/api)" + std::to_string(s % 40) +
           R"(", "title": "", "created_at": "2025-06-04T09:09:58Z", "updated_at": "2025-06-04T09:59:01Z", "session_state": )"
           R"({"conversation_metadata": {"user_turn_metadatas": [)" + turns + "]}}}";
}

const std::string& root() {
    static const std::string r = bench::generatedHome("LUDREL_BENCH_KIRO", bench::tmp() + "/ludrel-bench-kiro-3", [](const std::string& r) {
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
            for (int n = 0; n < 2 * kExchanges; ++n) log << flatLine(s, n);
            std::ofstream(r + "/flat/.kiro/sessions/cli/s" + std::to_string(s) + ".json", std::ios::binary) << flatMetadata(s);
        }
    });
    return r;
}

ProviderContext context(const char* which) {
    return bench::contextAt(root() + "/" + which);
}

void BM_KiroDatabaseColdScan(benchmark::State& state) {
    auto ctx = context("db");
    bench::coldScan(state, KiroProvider(), ctx, ctx.home + "/.local/share/kiro-cli");
}
BENCHMARK(BM_KiroDatabaseColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_KiroDatabaseUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, KiroProvider(), context("db")); }
BENCHMARK(BM_KiroDatabaseUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// One conversation's row rewritten with one more exchange, as the tool saves after each turn.
void BM_KiroDatabaseOneChanged(benchmark::State& state) {
    const ProviderContext ctx = context("db");
    bench::changedRowsRescan(
        state, KiroProvider(), ctx, database(root()),
        [](bench::SQLiteWriter& db, int n) { putConversation(db, 7, kExchanges + n % 2 + 1, 1800000000000LL + n); },
        [](bench::SQLiteWriter& db) { putConversation(db, 7, kExchanges, 1749030000000LL + 7 * 3600000LL + 1800000); });
}
BENCHMARK(BM_KiroDatabaseOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_KiroFlatColdScan(benchmark::State& state) {
    auto ctx = context("flat");
    bench::coldScan(state, KiroProvider(), ctx, ctx.home + "/.kiro/sessions");
}
BENCHMARK(BM_KiroFlatColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_KiroFlatUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, KiroProvider(), context("flat")); }
BENCHMARK(BM_KiroFlatUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// Lines appended to one flat log; the grown log is cut back to its generated size at the end.
void BM_KiroFlatOneAppended(benchmark::State& state) {
    const std::string log = flatLog(root(), 7);
    const auto size = std::filesystem::file_size(log);
    bench::appendedRescan(state, KiroProvider(), context("flat"), log, [](int n) { return flatLine(7, 2 * kExchanges + n); });
    std::filesystem::resize_file(log, size);
}
BENCHMARK(BM_KiroFlatOneAppended)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
