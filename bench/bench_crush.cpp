// The Crush reader over a generated home of 20 project databases holding 2,000 sessions and 100,000
// messages (about 300,000 parts): a cold scan, a rescan with nothing changed, a rescan after one
// message was added to one session, and the peak resident memory; then the line diff of two
// 500-line versions.
//
// The home is generated once into /tmp/ludrel-bench-crush (or $LUDREL_BENCH_CRUSH).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "Ludrel/Providers/Crush/CrushProvider.h"
#include "Ludrel/Providers/Crush/LineDiff.h"
#include "BenchSupport.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// These counts shape the stored home, which is generated once, so a changed value shows only after
// the home is generated anew. OneSessionChanged writes to project 7, session 3, so at least 8
// projects with 4 sessions each must remain.
constexpr int kProjects = 20;
constexpr int kSessionsPerProject = 100;
// The session INSERT in generate() spells out message_count as 50, so the two have to change
// together.
constexpr int kMessages = 50;
// Base of the generated timestamps. Sessions start 3600 apart in one sequence across the projects:
// project 7, session 3 is number 703 and starts at 1760000000 + 703 * 3600 = 1762530800.
constexpr long long kStart = 1760000000;

// Runs SQL that needs no bound values and aborts on an error, so a failed statement here ends the
// run instead of yielding a timing. SQLite may leave the message null, hence the "?".
void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench_crush: %s\n", err ? err : "?");
        sqlite3_free(err);
        std::abort();
    }
}

std::string projectDB(const std::string& home, int p) { return home + "/work/p" + std::to_string(p) + "/.crush/crush.db"; }

void generate(const std::string& home) {
    std::string projects = "{\"projects\":[";
    for (int p = 0; p < kProjects; ++p) {
        const std::string path = home + "/work/p" + std::to_string(p);
        // SQLite creates a missing database file but not its folder, so the folder has to exist
        // before the open.
        std::filesystem::create_directories(path + "/.crush");
        projects += std::string(p ? "," : "") + "{\"path\":\"" + path + "\",\"data_dir\":\"" + path + "/.crush\"}";
        sqlite3* db = nullptr;
        sqlite3_open(projectDB(home, p).c_str(), &db);
        exec(db,
             "PRAGMA journal_mode=WAL; BEGIN;"
             "CREATE TABLE sessions (id TEXT PRIMARY KEY, parent_session_id TEXT, title TEXT NOT NULL,"
             " message_count INTEGER NOT NULL DEFAULT 0, prompt_tokens INTEGER NOT NULL DEFAULT 0,"
             " completion_tokens INTEGER NOT NULL DEFAULT 0, cost REAL NOT NULL DEFAULT 0.0,"
             " updated_at INTEGER NOT NULL, created_at INTEGER NOT NULL, summary_message_id TEXT);"
             "CREATE TABLE files (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, path TEXT NOT NULL,"
             " content TEXT NOT NULL, version INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,"
             " updated_at INTEGER NOT NULL);"
             "CREATE TABLE messages (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, role TEXT NOT NULL,"
             " parts TEXT NOT NULL DEFAULT '[]', model TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
             " finished_at INTEGER, provider TEXT, is_summary_message INTEGER NOT NULL DEFAULT 0);"
             "CREATE INDEX idx_messages_session_id ON messages (session_id);"
             "CREATE INDEX idx_files_session_id ON files (session_id);");
        sqlite3_stmt* session = nullptr;
        sqlite3_stmt* message = nullptr;
        sqlite3_stmt* file = nullptr;
        // The INSERT names no columns, so its values follow the order of CREATE TABLE. There
        // updated_at comes before created_at, which is why ?3 takes the later time and ?4 the
        // start.
        sqlite3_prepare_v2(db, "INSERT INTO sessions VALUES (?1, NULL, ?2, 50, 12000, 3000, 0.42, ?3, ?4, NULL)", -1,
                           &session, nullptr);
        // ?5 fills created_at, updated_at and finished_at alike, so one bind sets all three.
        sqlite3_prepare_v2(db, "INSERT INTO messages VALUES (?1, ?2, ?3, ?4, 'claude-sonnet-4', ?5, ?5, ?5, 'anthropic', 0)",
                           -1, &message, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO files VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)", -1, &file, nullptr);
        for (int s = 0; s < kSessionsPerProject; ++s) {
            const std::string sid = "s" + std::to_string(p) + "-" + std::to_string(s);
            const long long t0 = kStart + (p * kSessionsPerProject + s) * 3600LL;
            // The strings bound in these loops are locals, so SQLITE_TRANSIENT has SQLite take its
            // own copy. Only the path literal further down outlives the statement and can be bound
            // as SQLITE_STATIC.
            sqlite3_bind_text(session, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
            const std::string title = "Session " + sid;
            sqlite3_bind_text(session, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            // Messages are 30 apart, so the last one falls at t0 + 49 * 30 = t0 + 1470 and the
            // session's update time of t0 + 1500 lies just after it.
            sqlite3_bind_int64(session, 3, t0 + kMessages * 30);
            sqlite3_bind_int64(session, 4, t0);
            sqlite3_step(session);
            // A stepped statement must be reset before it can be bound and run again.
            sqlite3_reset(session);
            for (int m = 0; m < kMessages; ++m) {
                const std::string mid = sid + "-m" + std::to_string(m);
                std::string role, parts;
                const std::string n = std::to_string(m);
                // Messages cycle through prompt, assistant and tool result. With 50 messages that
                // makes 17, 17 and 16: number 49 is an assistant message, so the session ends on a
                // tool call without a result.
                if (m % 3 == 0) {
                    role = "user";
                    parts = "[{\"type\":\"text\",\"data\":{\"text\":\"Please change the handler number " + n +
                            " so that it validates its input and returns early on errors.\"}}]";
                } else if (m % 3 == 1) {
                    role = "assistant";
                    // The tool call's input is a JSON string that itself holds JSON, so its quotes
                    // are escaped once more and its line break needs a doubled backslash to
                    // survive the outer parse.
                    parts = "[{\"type\":\"reasoning\",\"data\":{\"thinking\":\"The handler needs a guard clause.\"}},"
                            "{\"type\":\"text\",\"data\":{\"text\":\"I will edit the handler.\"}},"
                            "{\"type\":\"tool_call\",\"data\":{\"id\":\"call_" + n + "\",\"name\":\"edit\",\"input\":"
                            "\"{\\\"file_path\\\":\\\"src/handler" + n + ".go\\\",\\\"old_string\\\":\\\"return nil\\\","
                            "\\\"new_string\\\":\\\"if err != nil { return err }\\\\nreturn nil\\\"}\"}},"
                            "{\"type\":\"finish\",\"data\":{\"reason\":\"tool_use\",\"time\":" +
                            std::to_string(t0 + m * 30) + "}}]";
                } else {
                    role = "tool";
                    // The result names the call of the message before it: message 4 issues call_4
                    // and message 5 answers call_4. Call ids repeat from session to session;
                    // message ids do not, since they carry the session id.
                    parts = "[{\"type\":\"tool_result\",\"data\":{\"tool_call_id\":\"call_" + std::to_string(m - 1) +
                            "\",\"name\":\"edit\",\"content\":\"<result>edited</result>\",\"is_error\":false}}]";
                }
                sqlite3_bind_text(message, 1, mid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(message, 2, sid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(message, 3, role.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(message, 4, parts.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(message, 5, t0 + m * 30);
                sqlite3_step(message);
                sqlite3_reset(message);
            }
            // Two versions of the same path per session, 0 and 1, stored 60 apart. Version 1 lacks
            // the guard line that version 0 has, so the pair differs by one removed line.
            for (int v = 0; v < 2; ++v) {
                const std::string fid = sid + "-f" + std::to_string(v);
                const std::string content = v ? "package main\n\nfunc h() error {\n\treturn nil\n}\n"
                                              : "package main\n\nfunc h() error {\n\tif err != nil { return err }\n\treturn nil\n}\n";
                sqlite3_bind_text(file, 1, fid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(file, 2, sid.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(file, 3, "src/main.go", -1, SQLITE_STATIC);
                sqlite3_bind_text(file, 4, content.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(file, 5, v);
                sqlite3_bind_int64(file, 6, t0 + v * 60);
                sqlite3_step(file);
                sqlite3_reset(file);
            }
        }
        // sqlite3_close refuses to close a connection that still has unfinalized statements, so
        // these go first.
        sqlite3_finalize(session);
        sqlite3_finalize(message);
        sqlite3_finalize(file);
        // A checkpoint cannot run inside the open write transaction, so COMMIT precedes it.
        // TRUNCATE moves the logged pages into the database file and empties the WAL.
        exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
        sqlite3_close(db);
    }
    projects += "]}";
    std::filesystem::create_directories(home + "/.local/share/crush");
    std::ofstream(home + "/.local/share/crush/projects.json") << projects;
}

const std::string& home() {
    // The static is initialised on the first call only, so the benchmarks in one process share one
    // home and generation stays out of their timed loops.
    static const std::string h = bench::generatedHome("LUDREL_BENCH_CRUSH", bench::tmp() + "/ludrel-bench-crush", generate);
    return h;
}

ProviderContext context() {
    ProviderContext c;
    c.home = home();
    // A fixed time later than the timestamps written here, so a scan's notion of now does not vary
    // between runs.
    c.now = 1.9e9;
    return c;
}

// Turns a scan's sources into the cache the next scan takes, keyed by source key. With a repeated
// key, emplace keeps the first entry.
std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> c;
    for (const CachedSource& s : out.sources) c.emplace(s.key, s);
    return c;
}

void report(benchmark::State& state) {
    state.counters["peakRSS_MB"] = bench::peakMB();
    state.counters["load"] = bench::loadAverage();
}

void ColdScan(benchmark::State& state) {
    const ProviderContext ctx = context();
    const CrushProvider p;
    size_t sessions = 0;
    // The empty cache gives each pass nothing to reuse. The session count is kept and published as
    // a counter, to be held against the 20 * 100 = 2,000 generated.
    for (auto _ : state) sessions = p.scan(ctx, {}).summaries().size();
    state.counters["sessions"] = double(sessions);
    report(state);
}
BENCHMARK(ColdScan)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3));

void NothingChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    const CrushProvider p;
    // The cache comes from a full scan before the loop, so only the rescan is timed.
    const auto cache = cacheOf(p.scan(ctx, {}));
    for (auto _ : state) benchmark::DoNotOptimize(p.scan(ctx, cache));
    report(state);
}
BENCHMARK(NothingChanged)->Unit(benchmark::kMillisecond);

void OneSessionChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    const CrushProvider p;
    auto cache = cacheOf(p.scan(ctx, {}));
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            sqlite3* db = nullptr;
            sqlite3_open(projectDB(home(), 7).c_str(), &db);
            // The added rows stay in the reused home, so a counter alone would clash with an
            // earlier run's primary keys; the process id keeps the runs apart.
            const std::string id = "bench-extra-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
            // The counter has already moved on here, so the first row has id suffix 0 and time
            // kStart + 9000001. Generated messages end at kStart + 1999 * 3600 + 1470 = kStart +
            // 7197870, so each added one is the newest.
            exec(db, "INSERT INTO messages (id, session_id, role, parts, created_at, updated_at) VALUES ('" + id +
                         "', 's7-3', 'user', '[{\"type\":\"text\",\"data\":{\"text\":\"more\"}}]', " +
                         std::to_string(kStart + 9000000 + next) + ", " + std::to_string(kStart + 9000000 + next) + ")");
            // Closing inside the pause keeps the insert, and any checkpoint the close triggers,
            // out of the measured time.
            sqlite3_close(db);
        }
        state.ResumeTiming();
        ScanOutput out = p.scan(ctx, cache);
        state.PauseTiming();
        if (out.parsedCount != 1) state.SkipWithError("the changed session was not the only one rebuilt");
        // The whole cache is replaced, which relies on the scan returning reused sources along
        // with the rebuilt one. The next pass then differs from it by a single message.
        cache = cacheOf(out);
        state.ResumeTiming();
    }
    report(state);
}
BENCHMARK(OneSessionChanged)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void LineDiff500(benchmark::State& state) {
    std::string before, after;
    for (int i = 0; i < 500; ++i) {
        before += "line " + std::to_string(i) + (i % 7 == 0 ? " old" : "") + "\n";
        after += "line " + std::to_string(i) + (i % 11 == 0 ? " new" : "") + "\n";
    }
    size_t hunks = 0;
    for (auto _ : state) hunks = LineDiff::hunks(before, after).size();
    state.counters["hunks"] = double(hunks);
}
BENCHMARK(LineDiff500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
