// The Warp reader on a generated warp.sqlite of 2,000 agent conversations and 100,000 messages
// (25 queries and 25 terminal blocks the agent ran per conversation, with usage JSON and coloured
// output): a cold scan, a rescan with nothing changed (the database is not opened), a rescan after
// one conversation gained a query (only that conversation is built again), and the peak memory.
// Generated once into /tmp/ludrel-bench-warp (or $LUDREL_BENCH_WARP) and reused.

#include <string>

#include "DatabaseBench.h"
#include "Ludrel/Providers/Warp/WarpProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kConversations = bench::scaled(2000);
// Queries are numbered 0 to 24 here; the benchmark that adds rows counts on from this value, so
// its exchange IDs (ex-7-25 and up) do not meet a generated one.
constexpr int kQueriesPerConversation = 25;

std::string database(const std::string& home) { return home + "/.local/state/warp-terminal/warp.sqlite"; }

// The base keeps the last group at twelve digits whatever the conversation, as a UUID needs:
// conversation 7 ends in 100000000007.
std::string conversationID(int c) { return "6f1c2a4e-9b1d-4c3e-8a2f-" + std::to_string(100000000000LL + c); }

// Formats seconds since 1970 as UTC, so 1748772900 gives 2025-06-01 10:15:00. Every field has a
// fixed width, so comparing two stamps as text orders them by time; the clean-up of added rows
// relies on this.
std::string stamp(int64_t seconds) {
    char text[32];
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The statement is joined from text, not bound, so no value put into it may hold a single quote;
// here they are numbers and fixed words. The status is stored with its JSON double quotes. Of
// queries 0 to 24, 9 and 19 fail, and every third one from 0 names a model instead of "auto".
void addQuery(bench::SQLiteWriter& db, int c, int q, int64_t at) {
    const std::string id = conversationID(c);
    db.exec("INSERT INTO ai_queries (exchange_id, conversation_id, start_ts, input, working_directory, output_status, model_id) VALUES ('ex-" +
                 std::to_string(c) + "-" + std::to_string(q) + "', '" + id + "', '" + stamp(at) +
                 "', '[{\"Query\": {\"text\": \"Why does case " + std::to_string(q) +
                 " of the cart tests fail?\", \"context\": [{\"Directory\": {\"pwd\": \"/home/dev/shop\"}}], \"referenced_attachments\": {}}}]', "
                 "'/home/dev/shop" + std::to_string(c % 40) + "', '\"" + (q % 10 == 9 ? "Failed" : "Completed") + "\"', '" +
                 (q % 3 ? "auto" : "claude-4-sonnet") + "')");
}

// The tables as the agent creates them.
constexpr const char* kSchema =
    "CREATE TABLE agent_conversations (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, conversation_id TEXT NOT NULL, "
    "conversation_data TEXT NOT NULL, last_modified_at TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP);"
    "CREATE TABLE ai_queries (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, exchange_id TEXT NOT NULL, conversation_id TEXT NOT NULL, "
    "start_ts DATETIME NOT NULL, input TEXT NOT NULL, working_directory TEXT, output_status TEXT NOT NULL, model_id TEXT NOT NULL DEFAULT '', "
    "planning_model_id TEXT NOT NULL DEFAULT '', coding_model_id TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE blocks (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, pane_leaf_uuid BLOB NOT NULL, stylized_command BLOB NOT NULL, "
    "stylized_output BLOB NOT NULL, pwd TEXT, git_branch TEXT, virtual_env TEXT, conda_env TEXT, exit_code INTEGER NOT NULL, "
    "did_execute BOOLEAN NOT NULL, completed_ts DATETIME, start_ts DATETIME, ps1 TEXT, rprompt TEXT, honor_ps1 BOOLEAN NOT NULL DEFAULT 0, "
    "is_background BOOLEAN NOT NULL DEFAULT 0, block_id TEXT NOT NULL DEFAULT '', ai_metadata TEXT);";

// One terminal block the agent ran for query `q`, with coloured command and output.
void addBlock(bench::SQLiteWriter& db, int c, int q, int64_t at) {
    // The table has no conversation column: the conversation_id inside ai_metadata is what ties a
    // block to its conversation. The command starts 60 s after its query and ends at 70 s, before
    // the next generated query at 120 s. Every fourth block, from query 3 on, exits with 1.
    db.exec("INSERT INTO blocks (pane_leaf_uuid, stylized_command, stylized_output, pwd, exit_code, did_execute, completed_ts, "
            "start_ts, block_id, ai_metadata) VALUES (X'01', CAST(X'1B5B313B33326D6E706D1B5B306D2074657374202D2D20636172742E74657374' AS BLOB), "
            "CAST(X'1B5B33316D4641494C1B5B306D20636172742E7465737420E280942065787065637465642031302E3031' AS BLOB), '/home/dev/shop', " +
            std::to_string(q % 4 == 3 ? 1 : 0) + ", 1, '" + stamp(at + 70) + "', '" + stamp(at + 60) + "', 'b" + std::to_string(c) + "-" +
            std::to_string(q) + "', '{\"conversation_id\":\"" + conversationID(c) + "\",\"action_id\":\"a" + std::to_string(q) + "\"}')");
}

ProviderContext context() {
    // A function-local static, so the home is looked up or generated on the first call and the
    // benchmarks in this process share it.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_WARP", bench::tmp() + "/ludrel-bench-warp", [](const std::string& r) {
        bench::generateDatabase(database(r), kSchema, [](bench::SQLiteWriter& db) {
            for (int c = 0; c < kConversations; ++c) {
                const std::string id = conversationID(c);
                // Conversations start an hour apart. The last query comes at 24 * 120 = 2880 s and
                // its block ends at 2950 s, so the modification time at 3000 s follows all of them
                // and precedes the next conversation. Generated times must stay below the added
                // rows' 1800000000, or the clean-up would delete them too; that holds for up to
                // 14,229 conversations.
                const int64_t start = 1748772900 + int64_t(c) * 3600;
                db.exec("INSERT INTO agent_conversations (conversation_id, conversation_data, last_modified_at) VALUES ('" + id +
                             "', '{\"title\": \"Cart tests " + std::to_string(c) +
                             "\", \"conversation_usage_metadata\": {\"token_usage\": [{\"model_id\": \"Claude Sonnet 4 (thinking)\", "
                             "\"warp_tokens\": 9000, \"byok_tokens\": 0}, {\"model_id\": \"gpt-4.1\", \"warp_tokens\": 1000, \"byok_tokens\": 0}], "
                             "\"total_charged_usage\": {\"input_cost_in_cents\": 31, \"output_cost_in_cents\": 29}, \"credits_spent\": 3.5, "
                             "\"tool_usage_metadata\": {\"run_command_stats\": {\"count\": 25}, \"read_files_stats\": {\"count\": 4}}}}', '" +
                             stamp(start + 3000) + "')");
                for (int q = 0; q < kQueriesPerConversation; ++q) {
                    const int64_t at = start + q * 120;
                    addQuery(db, c, q, at);
                    addBlock(db, c, q, at);
                }
            }
        });
    });
    return bench::contextAt(root);
}

void BM_WarpColdScan(benchmark::State& state) {
    auto ctx = context();
    // The folder must stay the one that database() puts warp.sqlite in.
    bench::coldScan(state, WarpProvider(), ctx, ctx.home + "/.local/state/warp-terminal");
}
// Wall time is what counts here, and the fixed iteration count keeps the library from choosing its
// own.
BENCHMARK(BM_WarpColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_WarpUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, WarpProvider(), context()); }
BENCHMARK(BM_WarpUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// One query and the command it ran added to one conversation between scans: the database is read
// again, that conversation alone built. The added rows, the only ones after 2027, are taken out at
// the end.
void BM_WarpOneConversationChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    constexpr int64_t kAdded = 1800000000;
    bench::changedRowsRescan(
        state, WarpProvider(), ctx, database(ctx.home),
        [](bench::SQLiteWriter& db, int n) {
            // Conversation 7 has to be among the generated ones, so at least eight are needed. Its
            // agent_conversations row, with last_modified_at, is left as it was: the change shows
            // only in the query and block tables.
            addQuery(db, 7, kQueriesPerConversation + n, kAdded + n);
            addBlock(db, 7, kQueriesPerConversation + n, kAdded + n);
        },
        [](bench::SQLiteWriter& db) {
            // The home is reused by later runs, so rows left behind would make conversation 7 grow
            // from run to run. The bound is compared as text with start_ts; an added block starts
            // 60 s after its query, so the same bound catches both.
            db.run("DELETE FROM ai_queries WHERE start_ts >= ?", stamp(kAdded));
            db.run("DELETE FROM blocks WHERE start_ts >= ?", stamp(kAdded));
        });
}
BENCHMARK(BM_WarpOneConversationChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
