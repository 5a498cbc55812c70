// The database readers racing their agent: a writer thread commits rows while scans run through one
// cache, in write-ahead-log and in rollback-journal mode. Once the writer stops, the kept index must
// reach what a fresh scan reads, and no scan on the way may lose what the store held at the start.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Ludrel/Providers/Crush/CrushProvider.h"
#include "Ludrel/Providers/Goose/GooseProvider.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFixture.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"

using namespace ludrel;
using namespace ludrel::testing;

namespace {

struct Totals {
    size_t sessions = 0;
    int64_t messages = 0, input = 0, output = 0;
    bool operator==(const Totals&) const = default;
    bool atLeast(const Totals& o) const {
        return sessions >= o.sessions && messages >= o.messages && input >= o.input && output >= o.output;
    }
};

Totals totalsOf(const ScanOutput& out) {
    Totals t;
    for (const SessionSummary& s : out.summaries()) {
        ++t.sessions;
        t.messages += s.messageCount;
        t.input += s.tokens.input;
        t.output += s.tokens.output;
    }
    return t;
}

std::ostream& operator<<(std::ostream& os, const Totals& t) {
    return os << t.sessions << " sessions, " << t.messages << " messages, " << t.input << " in, " << t.output << " out";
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
    std::shared_ptr<AgentProvider> reader;
    std::string database;
    std::function<void(OpenCodeWriter&)> seed;
    std::function<void(OpenCodeWriter&, int round)> write;
};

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

}  // namespace

TEST(ConcurrentWriter, ScansRacingTheAgentReachAFreshScansTotals) {
    const std::vector<Agent> agents = {
        {"opencode", std::make_shared<OpenCodeProvider>(), ".local/share/opencode/opencode.db", seedOpenCode, writeOpenCode},
        {"kilo", std::make_shared<KiloProvider>(), ".local/share/kilo/kilo.db", seedOpenCode, writeOpenCode},
        {"goose", std::make_shared<GooseProvider>(), ".local/share/goose/sessions/sessions.db", seedGoose, writeGoose},
        {"crush", std::make_shared<CrushProvider>(), ".crush/crush.db", seedCrush, writeCrush},
    };
    for (const Agent& agent : agents) {
        for (const bool wal : {true, false}) {
            SCOPED_TRACE(std::string(agent.name) + (wal ? " (write-ahead log)" : " (rollback journal)"));
            TempDir home;
            const std::string db = home.path() + "/" + agent.database;
            std::filesystem::create_directories(std::filesystem::path(db).parent_path());
            {
                OpenCodeWriter w(db);
                w.exec(wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE");
                agent.seed(w);
            }
            const ProviderContext ctx = homeContext(home.path());
            const ScanOutput first = agent.reader->scan(ctx, {});
            ASSERT_TRUE(first.errors.empty()) << first.errors.front();
            const Totals start = totalsOf(first);
            ASSERT_EQ(start.sessions, 1u);
            auto cache = cacheOf(first);

            // The agent writes a few hundred rounds; a small checkpoint interval makes its log move
            // into the store (and start over) many times while the scans read.
            std::atomic<bool> done{false};
            std::thread writer([&] {
                OpenCodeWriter w(db);
                w.exec("PRAGMA busy_timeout = 5000; PRAGMA synchronous = OFF; PRAGMA wal_autocheckpoint = 8");
                // A pause between rounds, as an agent between its steps: readers of the rollback
                // journal get their turn at the lock instead of reading past it.
                for (int round = 0; round < 600; ++round) {
                    agent.write(w, round);
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
                done = true;
            });
            int scans = 0;
            while (!done) {
                const ScanOutput mid = agent.reader->scan(ctx, cache);
                EXPECT_TRUE(totalsOf(mid).atLeast(start)) << "scan " << scans << ": " << totalsOf(mid);
                cache = cacheOf(mid);
                ++scans;
            }
            writer.join();

            const Totals truth = totalsOf(agent.reader->scan(ctx, {}));
            EXPECT_EQ(truth.messages, start.messages + 600);
            // The writes have ended: the next scans settle, after which nothing is read again.
            ScanOutput settled;
            for (int i = 0; i < 4; ++i) {
                settled = agent.reader->scan(ctx, cache);
                cache = cacheOf(settled);
                if (settled.parsedCount == 0) break;
            }
            EXPECT_TRUE(settled.errors.empty());
            EXPECT_EQ(settled.parsedCount, 0);
            EXPECT_EQ(totalsOf(settled), truth) << "after " << scans << " scans during the writes";
        }
    }
}
