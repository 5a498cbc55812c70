// The Antigravity reader on 2,000 generated conversation databases holding 100,000 steps in all
// (prompts, planner replies with tool calls and tokens, tool steps with results), with history and
// cache files beside them: a cold scan, a rescan with nothing changed (no database opened), a
// rescan after one database was rewritten, and the peak memory; and the light (scan) and full
// (transcript) read of one 5,000-step database. Generated once into /tmp/ludrel-bench-trajectory
// (or $LUDREL_BENCH_TRAJECTORY) and reused.

#include <sqlite3.h>

#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "WholeFileBench.h"
#include "Ludrel/Providers/Antigravity/AntigravityProvider.h"
#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Providers/Kit/ProtobufWriter.h"
#include "BenchSmoke.h"

using namespace ludrel;
using ludrel::testing::Pb;

namespace {

// The one-database rescan names conv-7.db, so the scaled count must stay at eight or more for that
// file to be generated.
const int kConversations = bench::scaled(2000);
constexpr int kStepsPerConversation = 50;
// BM_TrajectoryRead compares the steps it reads with this number, so a kept home made with another
// value is reported as an error.
const int kLongSteps = bench::scaled(5000);

// Runs every statement in the string and drops any rows. A failure ends the process with status 2,
// so no benchmark runs over a half-made database.
void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench_trajectory: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

void conversation(const std::string& path, int c, int steps) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(2);
    exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
             "CREATE TABLE steps(idx INTEGER PRIMARY KEY, step_type INTEGER, status INTEGER, metadata BLOB, step_payload BLOB);"
             "CREATE TABLE trajectory_metadata_blob(id INTEGER PRIMARY KEY, data BLOB);"
             "CREATE TABLE executor_metadata(idx INTEGER PRIMARY KEY, data BLOB);"
             "CREATE TABLE gen_metadata(idx INTEGER PRIMARY KEY, data BLOB);");
    // Conversations start an hour apart, so number 7 starts 25,200 seconds after number 0. With
    // steps seven seconds apart, fifty of them last 350 seconds and do not reach the next start.
    const int64_t t0 = 1'760'000'000 + int64_t{c} * 3600;
    // Serves two shapes of statement. With meta it binds the five columns of steps in table order;
    // without it, the blob is the only parameter and idx, type and status are ignored.
    auto insert = [&](const char* sql, const std::string& blob, int idx = 0, int type = 0, int status = 0, const std::string* meta = nullptr) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (meta) {
            sqlite3_bind_int(st, 1, idx);
            sqlite3_bind_int(st, 2, type);
            sqlite3_bind_int(st, 3, status);
            sqlite3_bind_blob(st, 4, meta->data(), static_cast<int>(meta->size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 5, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        }
        // An insert that worked returns SQLITE_DONE. A repeated idx ends the process here, and so
        // does a statement that failed to prepare, because stepping a null statement is an error
        // too.
        if (sqlite3_step(st) != SQLITE_DONE) std::exit(2);
        sqlite3_finalize(st);
    };
    // Forty projects are shared among the conversations: 7 and 47 both lie in project7. The
    // history line uses the same remainder, so the two sources agree.
    insert("INSERT INTO trajectory_metadata_blob(data) VALUES(?)",
           Pb().msg(1, Pb().text(1, "file:///home/dev/project" + std::to_string(c % 40)).text(4, "main")).time(2, t0).bytes());
    insert("INSERT INTO executor_metadata(data) VALUES(?)",
           Pb().varint(3, 1'000'000).msg(10, Pb().msg(1, Pb().text(28, "gemini-3-pro-high"))).bytes());
    // Counting from 1 makes each group of three a prompt, a reply and the tool step that answers
    // it. Fifty steps give 17 prompts, 17 replies and 16 tool steps, so the last call has no
    // result.
    for (int i = 1; i <= steps; ++i) {
        const int64_t at = t0 + i * 7;
        const std::string id = "call-" + std::to_string(i);
        std::string meta, payload;
        int type = 0, status = 0;
        switch (i % 3) {
            case 1:
                type = 14;
                meta = Pb().time(1, at).bytes();
                payload = Pb().msg(19, Pb().text(2, "Fix the failing test number " + std::to_string(i) + " in the cart module")).bytes();
                break;
            case 2:
                type = 15;
                meta = Pb().time(1, at).msg(9, Pb().varint(2, 1200).varint(3, 240).varint(5, 900)).bytes();
                // The arguments are JSON pasted together by hand; the filler must stay free of
                // quotes, backslashes and line breaks to keep it valid.
                payload = Pb().msg(20, Pb().text(1, std::string(600, 'r'))
                                           .text(3, std::string(900, 't'))
                                           .msg(7, Pb().text(1, id).text(2, "replace_file_content")
                                                       .text(3, R"({"TargetFile":"src/cart.ts","TargetContent":")" + std::string(300, 'a') +
                                                                    R"(","ReplacementContent":")" + std::string(300, 'b') + R"("})")))
                              .bytes();
                break;
            default:
                type = 21;
                status = 3;
                // Names the call made by the step before: step 3 carries call-2, the id that step
                // 2 wrote in its payload. This link breaks if the order of the three cases
                // changes.
                meta = Pb().time(1, at).msg(4, Pb().text(1, "call-" + std::to_string(i - 1))).bytes();
                payload = Pb().msg(140, Pb().msg(2, Pb().text(1, std::string(1500, 'o')))).bytes();
        }
        insert("INSERT INTO steps VALUES(?, ?, ?, ?, ?)", payload, i, type, status, &meta);
    }
    // Each statement was finalized by insert, so nothing is pending when the connection closes.
    exec(db, "COMMIT");
    sqlite3_close(db);
}

std::string conversations(const std::string& home) { return home + "/.gemini/antigravity/conversations"; }

// The static root is set on the first call, so the benchmarks of one run share one home, while
// each call builds its own context over it.
ProviderContext context() {
    static const std::string root =
        bench::generatedHome("LUDREL_BENCH_TRAJECTORY", bench::tmp() + "/ludrel-bench-trajectory", [](const std::string& r) {
            std::filesystem::create_directories(conversations(r));
            std::filesystem::create_directories(r + "/.gemini/antigravity/cache");
            std::ofstream history(r + "/.gemini/antigravity/history.jsonl");
            for (int c = 0; c < kConversations; ++c) {
                conversation(conversations(r) + "/conv-" + std::to_string(c) + ".db", c, kStepsPerConversation);
                // The id is the database's file name without .db, and the time is the
                // conversation's start in milliseconds: for number 1, 1760003600000 against
                // 1760003600 seconds inside the database.
                history << R"({"conversationId":"conv-)" << c << R"(","display":"Fix the failing test","timestamp":)"
                        << (1'760'000'000'000 + int64_t{c} * 3'600'000) << R"(,"workspace":"/home/dev/project)" << c % 40 << "\"}\n";
            }
            // Lies at the top of the home, outside .gemini/antigravity, apart from the
            // conversations that the scans are given.
            conversation(r + "/long.db", 0, kLongSteps);
        });
    return bench::contextAt(root);
}

void BM_TrajectoryColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, AntigravityProvider(), ctx, ctx.home + "/.gemini/antigravity");
}
// Wall time also counts waiting for the disk, which CPU time would leave out. The fixed iteration
// count keeps the library from choosing its own.
BENCHMARK(BM_TrajectoryColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_TrajectoryUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, AntigravityProvider(), context()); }
BENCHMARK(BM_TrajectoryUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_TrajectoryOneChanged(benchmark::State& state) {
    const ProviderContext ctx = context();
    bench::rewrittenRescan(state, AntigravityProvider(), ctx, conversations(ctx.home) + "/conv-7.db");
}
BENCHMARK(BM_TrajectoryOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_TrajectoryRead(benchmark::State& state) {
    const std::string path = context().home + "/long.db";
    const bool full = state.range(0) != 0;
    for (auto _ : state) {
        auto info = CortexTrajectory::read(path, full);
        // An empty result is tested before steps is used. The check holds for both modes, so the
        // light read must count every step as well.
        if (!info || info->steps != kLongSteps) state.SkipWithError("the long database was not read whole");
        benchmark::DoNotOptimize(info);
    }
    state.counters["peakMB"] = bench::peakMB();
    state.counters["load1"] = bench::loadAverage();
}
// Argument 0 is the light read and 1 the full one; the name puts full:0 or full:1 in the report.
BENCHMARK(BM_TrajectoryRead)->Arg(0)->Arg(1)->ArgNames({"full"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(10));

}  // namespace

BENCHMARK_MAIN();
