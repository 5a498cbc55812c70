// The Goose reader on a generated sessions.db of 2,000 sessions and 100,000 messages (prompts,
// replies with thinking, editor and shell calls and their results, usage on the session rows and
// in the ledger): a cold scan, a rescan with nothing changed (the database is not opened), a
// rescan after one session gained a message (only that session is built again), and the peak
// memory. Generated once into /tmp/ludrel-bench-goose (or $LUDREL_BENCH_GOOSE) and reused.

#include <string>

#include "DatabaseBench.h"
#include "Ludrel/Providers/Goose/GooseProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
// Not scaled, unlike the session count: 2,000 sessions of 50 give the 100,000 messages.
constexpr int kMessagesPerSession = 50;

// Generation and the changed-row benchmark both take the path from here, so they work on the same
// file.
std::string database(const std::string& home) { return home + "/.local/share/goose/sessions/sessions.db"; }

// Returns two SQL literals, role and content_json, which the INSERT in context() pastes between
// its own values. They must stay in that order, and the text may hold no single quote, since
// nothing here escapes one. Four kinds rotate: prompt, tool request, tool result, closing reply.
// With 50 messages the last, n = 49, is a request, so each session ends on a call without a
// result.
std::string message(int session, int n) {
    const std::string id = "toolu_" + std::to_string(session) + "_" + std::to_string(n);
    switch (n % 4) {
        case 0:
            return "'user', '[{\"type\":\"text\",\"text\":\"Fix the parser case " + std::to_string(n) + " of module " + std::to_string(session) + "\"}]'";
        // The path includes n, so every edit within a session touches a different file: m1.py,
        // m5.py and so on up to m49.py.
        case 1:
            return "'assistant', '[{\"type\":\"thinking\",\"thinking\":\"Look at the test first.\",\"signature\":\"x\"},"
                   "{\"type\":\"toolRequest\",\"id\":\"" + id + "\",\"toolCall\":{\"status\":\"success\",\"value\":{\"name\":"
                   "\"developer__text_editor\",\"arguments\":{\"command\":\"str_replace\",\"path\":\"/home/dev/p/src/m" + std::to_string(n) +
                   ".py\",\"old_str\":\"a = 1\",\"new_str\":\"a = 2\"}}}}]'";
        // Answers the request just before it, hence n - 1: message 6 of session 3 names toolu_3_5.
        case 2:
            return "'user', '[{\"type\":\"toolResponse\",\"id\":\"toolu_" + std::to_string(session) + "_" + std::to_string(n - 1) +
                   "\",\"toolResult\":{\"status\":\"success\",\"value\":[{\"type\":\"text\",\"text\":\"The file was edited.\"}]}}]'";
        default:
            return "'assistant', '[{\"type\":\"text\",\"text\":\"Done: the case now passes and the rest of the suite is green.\"}]'";
    }
}

// The tables as the agent creates them.
constexpr const char* kSchema =
    "CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '', "
    "user_set_name BOOLEAN DEFAULT FALSE, session_type TEXT NOT NULL DEFAULT 'user', working_dir TEXT NOT NULL, "
    "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, extension_data TEXT DEFAULT '{}', "
    "total_tokens INTEGER, input_tokens INTEGER, output_tokens INTEGER, accumulated_total_tokens INTEGER, accumulated_input_tokens INTEGER, "
    "accumulated_output_tokens INTEGER, accumulated_cache_read_tokens INTEGER, accumulated_cache_write_tokens INTEGER, accumulated_cost REAL, "
    "schedule_id TEXT, recipe_json TEXT, provider_name TEXT, model_config_json TEXT, archived_at TIMESTAMP, parent_session_id TEXT);"
    "CREATE TABLE messages (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL, role TEXT NOT NULL, content_json TEXT NOT NULL, "
    "created_timestamp INTEGER NOT NULL, timestamp TIMESTAMP DEFAULT CURRENT_TIMESTAMP, metadata_json TEXT);"
    "CREATE INDEX idx_messages_session ON messages(session_id);"
    "CREATE TABLE usage_ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL, created_timestamp INTEGER NOT NULL, "
    "model TEXT, input_tokens INTEGER, output_tokens INTEGER, cache_read_tokens INTEGER, cache_write_tokens INTEGER, cost REAL);"
    "CREATE INDEX idx_ledger_session ON usage_ledger(session_id);";

ProviderContext context() {
    // Static, so the home is set up on the first call and the benchmarks that follow share its
    // path.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_GOOSE", bench::tmp() + "/ludrel-bench-goose", [](const std::string& r) {
        bench::generateDatabase(database(r), kSchema, [](bench::SQLiteWriter& db) {
            for (int s = 0; s < kSessions; ++s) {
                // Adding 100000 keeps the number at six digits, so the ids are unique and of one
                // length. Session 6 becomes 2025100006_120000, which BM_GooseOneSessionChanged
                // names literally; a change of this format has to be made there too.
                const std::string id = "2025" + std::to_string(100000 + s) + "_120000";
                // Sessions start an hour apart. The last message comes 49 * 30 = 1,470 seconds in,
                // before updated_at at 1,800. The session row stores its times as UTC text through
                // datetime(), while the created_timestamp columns keep integer seconds.
                const int64_t start = 1748772900 + int64_t(s) * 3600;
                db.exec("INSERT INTO sessions (id, name, working_dir, created_at, updated_at, accumulated_input_tokens, accumulated_output_tokens, "
                         "provider_name, model_config_json) VALUES ('" + id + "', 'Session " + std::to_string(s) + "', '/home/dev/p" +
                             std::to_string(s % 40) + "', datetime(" + std::to_string(start) + ", 'unixepoch'), datetime(" +
                             std::to_string(start + 1800) + ", 'unixepoch'), 52000, 3100, 'anthropic', '{\"model_name\":\"claude-sonnet-4\"}')");
                for (int n = 0; n < kMessagesPerSession; ++n)
                    db.exec("INSERT INTO messages (session_id, role, content_json, created_timestamp, metadata_json) VALUES ('" + id + "', " +
                                 message(s, n) + ", " + std::to_string(start + n * 30) + ", '{\"userVisible\":true,\"agentVisible\":true}')");
                // Only even sessions get a ledger row; odd ones have their usage on the session
                // row alone, so the reader meets both cases.
                if (s % 2 == 0)
                    db.exec("INSERT INTO usage_ledger (session_id, created_timestamp, model, input_tokens, output_tokens, cache_read_tokens, "
                             "cache_write_tokens, cost) VALUES ('" + id + "', " + std::to_string(start + 60) +
                                 ", 'claude-sonnet-4', 5200, 310, 4000, 800, 0.0241)");
            }
        });
    });
    return bench::contextAt(root);
}

void BM_GooseColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, GooseProvider(), ctx, ctx.home + "/.local/share/goose");
}
BENCHMARK(BM_GooseColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_GooseUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, GooseProvider(), context()); }
BENCHMARK(BM_GooseUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// One message added to one session between scans: the database is read again, that session alone
// built. The added messages, the only ones after 2027, are taken out at the end.
void BM_GooseOneSessionChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    // Lies above every generated time, the latest of which is below 1,756,000,000 at 2,000
    // sessions, so the DELETE can pick out the added rows by time alone, including any left behind
    // by a run that ended early.
    constexpr int64_t kAdded = 1800000000;
    // Deleting the rows does not turn back the AUTOINCREMENT counter, so in a reused home the ids
    // of added messages keep growing from run to run.
    bench::changedRowsRescan(
        state, GooseProvider(), ctx, database(ctx.home),
        [](bench::SQLiteWriter& db, int n) {
            // Only the messages table changes: the row of session 6 keeps its old updated_at.
            // metadata_json stays NULL here, unlike in the generated messages.
            db.run("INSERT INTO messages (session_id, role, content_json, created_timestamp) VALUES ('2025100006_120000', "
                   "'assistant', '[{\"type\":\"text\",\"text\":\"One more.\"}]', ?)",
                   kAdded + n);
        },
        [](bench::SQLiteWriter& db) { db.run("DELETE FROM messages WHERE created_timestamp >= ?", int64_t{kAdded}); });
}
BENCHMARK(BM_GooseOneSessionChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
