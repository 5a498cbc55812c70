// The Gemini CLI reader on a generated home of 2,000 chat record logs and about 1 GB: a cold scan
// (every log read from byte 0), a rescan after one record was appended to one log, a rescan with
// nothing changed, the peak resident memory, and the first walk of the hash index over a home of
// more than 8,000 folders.
//
// Generated once into /tmp/ludrel-bench-gemini (or $LUDREL_BENCH_GEMINI) and reused.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Gemini/GeminiLayout.h"
#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Util/Sha256.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
// At full scale the mean log is 2^30 / 2000 = 536,870 bytes; home() spreads the actual sizes
// around it.
const size_t kTargetBytes = bench::scaledBytes(size_t(1) << 30);

// Turns an offset in seconds into a UTC timestamp, using gmtime_r so that the text does not depend
// on the machine's time zone. ts(0) gives 2025-09-15T10:00:00.000Z; the milliseconds are fixed at
// zero.
std::string ts(int64_t s) {
    time_t t = static_cast<time_t>(1757930400 + s);
    tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

// A record log shaped like Gemini CLI 0.61's: header, prompts, replies written twice (first
// without their tool calls), tool results as user messages, metadata updates.
std::string chat(int index, size_t bytes) {
    std::string out;
    out.reserve(bytes + 8192);
    // Logs start an hour apart and a turn takes four seconds, so even the largest, of roughly a
    // hundred turns, ends before the next begins.
    int64_t t = index * 3600;
    const std::string id = "sess-" + std::to_string(index);
    out += "{\"sessionId\":\"" + id + "\",\"projectHash\":\"x\",\"startTime\":\"" + ts(t) + "\",\"kind\":\"main\"}\n";
    const std::string filler(2500, 'x');
    // The size is tested only between turns, so a log ends on a whole turn and can pass `bytes` by
    // up to one. Filler alone adds 8,100 characters a turn: three times 2,500 and twice 300.
    for (int turn = 0; out.size() < bytes; ++turn) {
        const std::string n = std::to_string(turn);
        out += "{\"id\":\"u" + n + "\",\"timestamp\":\"" + ts(t++) + "\",\"type\":\"user\",\"content\":[{\"text\":\"Please fix bug " + n +
               " in the parser\"}]}\n";
        // Left without its closing brace so that both writes can share it: the first closes it at
        // once, the second adds toolCalls before closing. As t++ runs once here, both lines carry
        // the same id and timestamp, and counting every line would count these tokens twice.
        const std::string reply = "{\"id\":\"g" + n + "\",\"timestamp\":\"" + ts(t++) +
                                  "\",\"type\":\"gemini\",\"content\":\"\",\"thoughts\":[{\"subject\":\"Plan\",\"description\":\"" +
                                  filler.substr(0, 300) + "\"}],\"tokens\":{\"input\":3451,\"output\":521,\"cached\":50,\"thoughts\":3,\"tool\":0,\"total\":3975},\"model\":\"gemini-2.5-pro\"";
        out += reply + "}\n";
        out += reply + ",\"toolCalls\":[{\"id\":\"w" + n + "\",\"name\":\"write_file\",\"args\":{\"file_path\":\"/home/dev/p/f" + n +
               ".txt\",\"content\":\"" + filler + "\"},\"status\":\"success\",\"result\":[{\"functionResponse\":{\"id\":\"w" + n +
               "\",\"name\":\"write_file\",\"response\":{\"output\":\"" + filler + "\"}}}]}]}\n";
        // Repeats the call's id, so that the result pairs with its call; the type is user, but
        // there is no text part as in a prompt.
        out += "{\"id\":\"r" + n + "\",\"timestamp\":\"" + ts(t++) + "\",\"type\":\"user\",\"content\":[{\"functionResponse\":{\"id\":\"w" + n +
               "\",\"name\":\"write_file\",\"response\":{\"output\":\"" + filler + "\"}}}]}\n";
        // The clock is not advanced here, so this update and the closing reply carry the same
        // time.
        out += "{\"$set\":{\"lastUpdated\":\"" + ts(t) + "\"}}\n";
        out += "{\"id\":\"a" + n + "\",\"timestamp\":\"" + ts(t++) +
               "\",\"type\":\"gemini\",\"content\":\"Done: fixed it.\",\"tokens\":{\"input\":3500,\"output\":20},\"model\":\"gemini-2.5-pro\"}\n";
    }
    return out;
}

const std::string& home() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_GEMINI", bench::tmp() + "/ludrel-bench-gemini", [](const std::string& r) {
        for (int i = 0; i < kSessions; ++i) {
            const std::string project = r + "/.gemini/tmp/project" + std::to_string(i % 40);
            fs::create_directories(project + "/chats");
            // For i below 40, i equals i % 40, so each project's root file is written once, with
            // the matching number.
            if (i < 40) std::ofstream(project + "/.project_root") << "/home/dev/project" << i;
            // The factors run from 1/5 to 9/5 and average 1, which keeps the total near the
            // target: at full scale log 0 aims at 107,374 bytes and log 8 at 966,366.
            const size_t size = (kTargetBytes / kSessions) * (1 + (i % 9)) / 5;
            std::ofstream(project + "/chats/session-2025-09-15T10-00-" + std::to_string(10000000 + i) + ".jsonl", std::ios::binary)
                << chat(i, size);
        }
    });
    return root;
}

ProviderContext context() {
    ProviderContext ctx;
    ctx.home = home();
    return ctx;
}

void BM_GeminiColdScan(benchmark::State& state) { bench::coldScan(state, GeminiProvider(), context(), home() + "/.gemini"); }
BENCHMARK(BM_GeminiColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_GeminiOneRecordRescan(benchmark::State& state) {
    GeminiProvider reader;
    auto ctx = context();
    // Must follow the naming in home(): i = 7 falls in project7 and ends in 10000007, so the home
    // needs at least eight logs.
    const std::string target = home() + "/.gemini/tmp/project7/chats/session-2025-09-15T10-00-10000007.jsonl";
    bench::appendedRescan(state, reader, ctx, target, [](int n) {
        return "{\"id\":\"more" + std::to_string(n) + "\",\"type\":\"user\",\"content\":\"and one more\"}\n";
    });
}
BENCHMARK(BM_GeminiOneRecordRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_GeminiUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, GeminiProvider(), context()); }
BENCHMARK(BM_GeminiUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// The first search of a hash: home, then a walk that lists up to 8,000 folders.
void BM_GeminiHashIndexFirstWalk(benchmark::State& state) {
    const std::string walkHome = bench::generatedHome("LUDREL_BENCH_GEMINI_WALK", bench::tmp() + "/ludrel-bench-gemini-walk", [](const std::string& r) {
        for (int i = 0; i < 100; ++i)
            for (int j = 0; j < 90; ++j) fs::create_directories(r + "/repo" + std::to_string(i) + "/dir" + std::to_string(j) + "/src");
    });
    // Counted once, outside the timed loop. The tree has 100 + 9,000 + 9,000 = 18,100 folders
    // below its root, so the budget ends the walk before the tree does.
    const size_t listed = GeminiLayout::HashIndex::walk(walkHome, GeminiLayout::HashIndex::walkBudget).size();
    for (auto _ : state) {
        // The index is shared by the process; without this, iterations after the first could be
        // answered from what the first one collected.
        GeminiLayout::HashIndex::shared().clear();
        // The hash is of a path that the generated tree does not hold, so no folder in it can
        // match and cut the search short.
        auto found = GeminiLayout::HashIndex::shared().resolve({Sha256::hex("/not/there")}, {}, walkHome, 0);
        benchmark::DoNotOptimize(found);
    }
    state.counters["folders"] = static_cast<double>(listed);
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_GeminiHashIndexFirstWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
