// The database readers racing their agent: a writer thread commits rows while scans run through one
// cache, in write-ahead-log and in rollback-journal mode. Once the writer stops, the kept index must
// reach what a fresh scan reads, and no scan on the way may lose what the store held at the start
// or list a session twice. Readers whose stores the fixture homes hold start from those, and their
// agent's writes are rows like the ones already there.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Support/HomeWithStores.h"

namespace concurrent_writer_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

struct Totals {
    size_t sessions = 0;
    int64_t messages = 0, input = 0, output = 0;
    std::map<std::string, std::string> figures;  // id: what its card shows
    size_t listed = 0;                           // summaries, one per session unless one is doubled
    bool operator==(const Totals&) const = default;
    bool atLeast(const Totals& o) const {
        if (sessions < o.sessions || messages < o.messages || input < o.input || output < o.output) return false;
        for (const auto& [id, _] : o.figures)
            if (!figures.count(id)) return false;
        return true;
    }
};

Totals totalsOf(const ScanOutput& out) {
    Totals t;
    for (const SessionSummary& s : out.summaries()) {
        ++t.listed;
        t.messages += s.messageCount;
        t.input += s.tokens.input;
        t.output += s.tokens.output;
        std::ostringstream shown;
        shown << s.title << " | " << s.messageCount << " messages | " << s.tokens.input << "/" << s.tokens.output << "/"
              << s.tokens.cacheRead << "/" << s.tokens.cacheWrite << " | " << s.updatedAt.value_or(-1);
        t.figures[s.id()] = shown.str();
    }
    t.sessions = t.figures.size();
    return t;
}

std::ostream& operator<<(std::ostream& os, const Totals& t) {
    return os << t.sessions << " sessions (listed " << t.listed << " times), " << t.messages << " messages, " << t.input
              << " in, " << t.output << " out";
}

std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache.emplace(s.key, s);
    return cache;
}

// One agent's store: where it lies under the home, how it starts, and one round of the agent's
// writes (each statement its own commit, as the agents write).
struct Agent {
    const char* name;
    AgentID id;
    std::string database;
    std::function<void(OpenCodeWriter&)> seed;
    std::function<void(OpenCodeWriter&, int round)> write;
    int rounds = 600;
    // The messages each round adds, where a round adds exactly that many.
    int messagesPerRound = 0;
    // The fixture home the store comes from (its SQL text made the store), else an empty home.
    const char* fixture = nullptr;
};

// A round of an agent whose rows the fixture's store shows: the statements, "{n}" the round's number.
std::function<void(OpenCodeWriter&, int)> statements(std::vector<std::string> sqls) {
    return [sqls = std::move(sqls)](OpenCodeWriter& w, int round) {
        for (std::string sql : sqls) {
            for (size_t at; (at = sql.find("{n}")) != std::string::npos;) sql.replace(at, 3, std::to_string(round));
            w.exec(sql);
        }
    };
}

const std::vector<Agent>& agents();

constexpr int64_t kStart = 1'800'000'000'000;

void seedOpenCode(OpenCodeWriter& w) {
    w.v1(false);
    w.session("ses_a", kStart, "Fix the cart");
    w.message("ses_a", "msg_0", kStart, userMessage(kStart));
    // Enough parts that later builds go on from the kept rows rather than reading the session whole.
    w.exec("BEGIN");
    for (int i = 0; i < 320; ++i)
        w.part("ses_a", "msg_0", "prt_0_" + std::to_string(1000 + i), kStart, textPart("line " + std::to_string(i)));
    w.exec("COMMIT");
}

// A message, then its step-finish part with the tokens, then the session's update time.
void writeOpenCode(OpenCodeWriter& w, int round) {
    const int64_t t = kStart + 10 + int64_t{round} * 20;
    const std::string id = std::to_string(100000 + round);
    w.message("ses_a", "msg_" + id, t,
              R"({"role":"assistant","modelID":"claude-sonnet-4-5","providerID":"anthropic","time":{"created":)" +
                  std::to_string(t) + "}}");
    w.part("ses_a", "msg_" + id, "prt_" + id, t,
           R"({"type":"step-finish","tokens":{"input":1204,"output":304,"reasoning":0,"cache":{"read":0,"write":0}},"cost":0})");
    w.exec("UPDATE session SET time_updated = " + std::to_string(t) + " WHERE id = 'ses_a'");
}

void seedGoose(OpenCodeWriter& w) {
    w.exec("CREATE TABLE sessions (id TEXT PRIMARY KEY, name TEXT, working_dir TEXT, updated_at TEXT,"
           " accumulated_input_tokens INTEGER, accumulated_output_tokens INTEGER);"
           "CREATE TABLE messages (id INTEGER PRIMARY KEY, session_id TEXT, role TEXT, content_json TEXT,"
           " created_timestamp INTEGER, metadata_json TEXT);"
           "INSERT INTO sessions VALUES ('g1', 'Fix the cart', '/home/dev/shop', '2025-01-02 03:04:05', 0, 0);");
    w.run("INSERT INTO messages(session_id, role, content_json, created_timestamp) VALUES ('g1', 'user', ?, 1735787045)",
          std::string(R"([{"type":"text","text":"Fix the cart total"}])"));
}

// An answer, then the session's figures.
void writeGoose(OpenCodeWriter& w, int round) {
    w.run("INSERT INTO messages(session_id, role, content_json, created_timestamp) VALUES ('g1', 'assistant', ?, ?)",
          std::string(R"([{"type":"text","text":"Working on it"}])"), int64_t{1735787046} + round);
    w.exec("UPDATE sessions SET accumulated_input_tokens = accumulated_input_tokens + 1204, accumulated_output_tokens = "
           "accumulated_output_tokens + 304, updated_at = datetime(1735787046 + " + std::to_string(round) +
           ", 'unixepoch') WHERE id = 'g1'");
}

void seedCrush(OpenCodeWriter& w) {
    w.exec("CREATE TABLE sessions (id TEXT PRIMARY KEY, parent_session_id TEXT, title TEXT, message_count INTEGER,"
           " prompt_tokens INTEGER, completion_tokens INTEGER, cost REAL, created_at INTEGER, updated_at INTEGER);"
           "CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT, role TEXT, parts TEXT, model TEXT,"
           " created_at INTEGER, updated_at INTEGER, finished_at INTEGER);"
           "INSERT INTO sessions VALUES ('c1', NULL, 'Fix the cart', 1, 0, 0, 0, 1735787045, 1735787045);");
    w.run("INSERT INTO messages VALUES ('m0', 'c1', 'user', ?, NULL, 1735787045, 1735787045, 1735787045)",
          std::string(R"([{"type":"text","data":{"text":"Fix the cart total"}}])"));
}

// An answer, then the session's figures.
void writeCrush(OpenCodeWriter& w, int round) {
    const std::string at = std::to_string(int64_t{1735787046} + round);
    w.run("INSERT INTO messages VALUES (?, 'c1', 'assistant', ?, 'claude-sonnet-4-5', " + at + ", " + at + ", " + at + ")",
          "m" + std::to_string(round + 1), std::string(R"([{"type":"text","data":{"text":"Working on it"}}])"));
    w.exec("UPDATE sessions SET message_count = message_count + 1, prompt_tokens = prompt_tokens + 1204,"
           " completion_tokens = completion_tokens + 304, updated_at = " + at + " WHERE id = 'c1'");
}

const std::vector<Agent>& agents() {
    static const std::vector<Agent> all = {
        {"opencode", AgentID::opencode, ".local/share/opencode/opencode.db", seedOpenCode, writeOpenCode, 600, 1},
        {"kilo", AgentID::kilo, ".local/share/kilo/kilo.db", seedOpenCode, writeOpenCode, 600, 1},
        {"goose", AgentID::goose, ".local/share/goose/sessions/sessions.db", seedGoose, writeGoose, 600, 1},
        {"crush", AgentID::crush, ".crush/crush.db", seedCrush, writeCrush, 600, 1},
        // A new thread a round, as Zed saves one.
        {"zed", AgentID::zed, ".local/share/zed/threads/threads.db", {},
         statements({"INSERT INTO threads SELECT 'zed-{n}', summary || ' {n}', strftime('%Y-%m-%dT%H:%M:%SZ', 1760000000 + {n}, "
                     "'unixepoch'), data_type, data, parent_id, folder_paths, folder_paths_order, created_at FROM threads "
                     "WHERE id = '0f9a5c1e-2b7d-4c1a-9d3e-5a6b7c8d9e01'"}),
         200, 0, "kiro-warp-zed"},
        // A new conversation, then its queries.
        {"warp", AgentID::warp, ".local/state/warp-terminal/warp.sqlite", {},
         statements({"INSERT INTO agent_conversations(conversation_id, conversation_data, last_modified_at) SELECT 'warp-{n}', "
                     "conversation_data, datetime(1760000000 + {n}, 'unixepoch') FROM agent_conversations WHERE id = 1",
                     "INSERT INTO ai_queries(exchange_id, conversation_id, start_ts, input, working_directory, output_status, "
                     "model_id, planning_model_id, coding_model_id) SELECT exchange_id || '-{n}', 'warp-{n}', "
                     "datetime(1760000000 + {n}, 'unixepoch'), input, working_directory, output_status, model_id, "
                     "planning_model_id, coding_model_id FROM ai_queries WHERE conversation_id = "
                     "'6f1c2a4e-9b1d-4c3e-8a2f-1d2e3f4a5b60'"}),
         200, 0, "kiro-warp-zed"},
        // A new conversation a round, and the first one grown by an exchange.
        {"kiro", AgentID::kiro, ".local/share/kiro-cli/data.sqlite3", {},
         statements({"INSERT INTO conversations_v2 SELECT key, 'kiro-{n}', replace(value, '\"a1\"', '\"kiro-{n}\"'), "
                     "created_at, 1760000000000 + {n} FROM conversations_v2 WHERE conversation_id = 'a1'",
                     "UPDATE conversations_v2 SET value = json_set(value, '$.history[#]', json_extract(value, '$.history[0]')), "
                     "updated_at = 1760000000000 + {n} WHERE conversation_id = 'b2'"}),
         200, 0, "kiro-warp-zed"},
        // A model call a round.
        {"copilot", AgentID::copilot, ".copilot/session-store.db", {},
         statements({"INSERT INTO assistant_usage_events(session_id, turn_index, model, input_tokens, output_tokens, "
                     "cache_read_tokens, cache_write_tokens, reasoning_tokens, request_multiplier, initiator, created_at) "
                     "SELECT session_id, turn_index, model, input_tokens, output_tokens, cache_read_tokens, cache_write_tokens, "
                     "reasoning_tokens, request_multiplier, initiator, created_at FROM assistant_usage_events WHERE id = 1"}),
         200, 0, "copilot"},
        // The chat renamed a round (its blobs are addressed by their hashes).
        {"cursor", AgentID::cursor,
         ".cursor/chats/5e2a9c7d1b3f4e6a8c0d2f4b6a8c0e1f/c2a9e4b1-store-only/store.db", {},
         statements({"UPDATE meta SET value = json_set(value, '$.name', 'Fix the header {n}') WHERE key = '0'"}), 200, 0, "cursor"},
        // A reply a round, a copy of the conversation's first.
        {"windsurf", AgentID::windsurf, ".codeium/windsurf/cascade/w1.db", {},
         statements({"INSERT INTO steps(step_type, status, metadata, step_payload) SELECT step_type, status, metadata, "
                     "step_payload FROM steps WHERE idx = 2"}),
         200, 0, "antigravity-windsurf"},
        {"antigravity", AgentID::antigravity, ".gemini/antigravity/conversations/a1.db", {},
         statements({"INSERT INTO steps(step_type, status, metadata, step_payload) SELECT step_type, status, metadata, "
                     "step_payload FROM steps WHERE idx = 2"}),
         200, 0, "antigravity-windsurf"},
        {"agy", AgentID::antigravity, ".gemini/antigravity-cli/conversations/c1.db", {},
         statements({"INSERT INTO steps(step_type, status, metadata, step_payload) SELECT step_type, status, metadata, "
                     "step_payload FROM steps WHERE idx = 2"}),
         200, 0, "antigravity-windsurf"},
    };
    return all;
}

struct Race {
    const Agent* agent;
    bool wal;
};

class ConcurrentWriter : public ::testing::TestWithParam<Race> {};

void PrintTo(const Race& r, std::ostream* out) { *out << r.agent->name << (r.wal ? " (write-ahead log)" : " (rollback journal)"); }

}  // namespace

TEST_P(ConcurrentWriter, ScansRacingTheAgentReachAFreshScansTotals) {
    const Agent& agent = *GetParam().agent;
    const bool wal = GetParam().wal;
    const AgentProvider* reader = ProviderRegistry::provider(agent.id);
    TempDir home;
    if (agent.fixture) copyHomeWithStores(std::string(TOVARIN_FIXTURES) + "/" + agent.fixture + "/home", home.path());
    const std::string db = home.path() + "/" + agent.database;
    std::filesystem::create_directories(std::filesystem::path(db).parent_path());
    {
        OpenCodeWriter w(db);
        w.exec(wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
        if (agent.seed) agent.seed(w);
    }
    const ProviderContext ctx = homeContext(home.path());
    // The scans race the writes as the app's do: a store read within a tick of the clock of a write
    // is read again at the next scan.
    const RecentWrites::Window asTheAppRuns(RecentWrites::defaultWindowNanos());
    const ScanOutput first = reader->scan(ctx, {});
    ASSERT_TRUE(first.errors.empty()) << first.errors.front();
    const Totals start = totalsOf(first);
    ASSERT_GE(start.sessions, 1u);
    auto cache = cacheOf(first);

    // The agent writes a few hundred rounds; a small checkpoint interval makes its log move
    // into the store (and start over) many times while the scans read.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        OpenCodeWriter w(db);
        w.exec("PRAGMA busy_timeout = 5000; PRAGMA synchronous = OFF; PRAGMA wal_autocheckpoint = 8");
        // A pause between rounds, as an agent between its steps: readers of the rollback
        // journal get their turn at the lock instead of reading past it.
        for (int round = 0; round < agent.rounds; ++round) {
            agent.write(w, round);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        done = true;
    });
    int scans = 0;
    while (!done) {
        const ScanOutput mid = reader->scan(ctx, cache);
        const Totals seen = totalsOf(mid);
        EXPECT_TRUE(seen.atLeast(start)) << "scan " << scans << ": " << seen;
        EXPECT_EQ(seen.listed, seen.sessions) << "scan " << scans << " lists a session twice";
        cache = cacheOf(mid);
        ++scans;
    }
    writer.join();

    const Totals truth = totalsOf(reader->scan(ctx, {}));
    EXPECT_NE(truth, start) << "the writes do not show";
    if (agent.messagesPerRound) {
        EXPECT_EQ(truth.messages, start.messages + int64_t{agent.messagesPerRound} * agent.rounds);
    }
    // The writes have ended: once the last one is older than the window, the next scans settle,
    // after which nothing is read again.
    std::this_thread::sleep_for(std::chrono::nanoseconds(2 * RecentWrites::windowNanos()));
    ScanOutput settled;
    for (int i = 0; i < 4; ++i) {
        settled = reader->scan(ctx, cache);
        cache = cacheOf(settled);
        if (settled.parsedCount == 0) break;
    }
    EXPECT_TRUE(settled.errors.empty()) << settled.errors.front();
    EXPECT_EQ(settled.parsedCount, 0);
    EXPECT_EQ(totalsOf(settled), truth) << "after " << scans << " scans during the writes";
}

INSTANTIATE_TEST_SUITE_P(Stores, ConcurrentWriter, ::testing::ValuesIn([] {
                             std::vector<Race> out;
                             for (const Agent& a : agents())
                                 for (const bool wal : {true, false}) out.push_back({&a, wal});
                             return out;
                         }()),
                         [](const ::testing::TestParamInfo<Race>& info) {
                             return std::string(info.param.agent->name) + (info.param.wal ? "_WAL" : "_Rollback");
                         });

}  // namespace concurrent_writer_tests
