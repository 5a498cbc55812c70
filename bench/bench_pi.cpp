// The Pi reader on a generated home of 2,000 session logs and about 500 MB (one in ten a sub-agent's
// log beside its parent, every entry with its id as Pi writes it, so each call takes its place in the
// session's call ledger): a cold scan on all cores (target: 1 GB/s on 8 cores, peak under 400 MB), a
// rescan after one line was appended to one log (only that line is read), and a rescan with nothing
// changed. Generated once into /tmp/ludrel-bench-pi (or $LUDREL_BENCH_PI) and reused.

#include <cstdint>
#include <cstdio>
#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Pi/PiProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(500) << 20);

std::string stamp(int64_t ms) {
    return "\"timestamp\":\"2025-06-0" + std::to_string(1 + (ms / 86400000) % 9) + "T10:00:00.000Z\"";
}

// An entry's own id and its parent's, as Pi writes them on every entry of a log of version 3 (eight
// hex digits): the n-th entry of the session's log.
std::string entryIDs(int session, int n) {
    auto hex = [](uint32_t v) {
        char out[9];
        std::snprintf(out, sizeof out, "%08x", v * 2654435761u);
        return std::string(out);
    };
    const uint32_t at = static_cast<uint32_t>(session) * 100000u + static_cast<uint32_t>(n);
    return R"("id":")" + hex(at + 1) + R"(","parentId":")" + hex(at) + R"(",)";
}

// One turn as Pi writes it: a prompt, a reply with thinking and a write call, its result, and a
// closing reply with usage and cost, each entry with its id.
std::string turn(int session, int n, int64_t ms) {
    const std::string id = "toolu_" + std::to_string(session) + "_" + std::to_string(n);
    auto entry = [&](int k) { return R"({"type":"message",)" + entryIDs(session, n * 4 + k); };
    const std::string usage =
        R"("usage":{"input":1200,"output":85,"cacheRead":3000,"cacheWrite":0,"totalTokens":4285,"cost":{"input":0.0036,"output":0.0013,"cacheRead":0.0009,"cacheWrite":0,"total":0.0058}})";
    return entry(0) + stamp(ms) + R"(,"message":{"role":"user","content":[{"type":"text","text":"fix bug )" +
           std::to_string(n) + R"( in module )" + std::to_string(session) + R"("}],"timestamp":)" + std::to_string(ms) + "}}\n" +
           entry(1) + stamp(ms) + R"(,"message":{"role":"assistant","content":[{"type":"thinking","thinking":")" +
           bench::filler().substr(0, 300) + R"("},{"type":"toolCall","id":")" + id + R"(","name":"write","arguments":{"path":"src/m)" +
           std::to_string(n) + R"(.py","content":")" + bench::filler() + R"("}}],"provider":"anthropic","model":"claude-sonnet-4-5",)" + usage +
           R"(,"stopReason":"toolUse","timestamp":)" + std::to_string(ms + 10) + "}}\n" + entry(2) + stamp(ms) +
           R"(,"message":{"role":"toolResult","toolCallId":")" + id + R"(","toolName":"write","content":[{"type":"text","text":")" +
           bench::filler() + R"("}],"isError":false,"timestamp":)" + std::to_string(ms + 20) + "}}\n" + entry(3) + stamp(ms) +
           R"(,"message":{"role":"assistant","content":[{"type":"text","text":")" + bench::filler().substr(0, 400) +
           R"("}],"provider":"anthropic","model":"claude-sonnet-4-5",)" + usage + R"(,"stopReason":"stop","timestamp":)" +
           std::to_string(ms + 30) + "}}\n";
}

void writeLog(const std::string& path, int session, size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string head = R"({"type":"session","version":3,"id":"s)" + std::to_string(session) +
                       R"(","timestamp":"2025-06-01T10:00:00.000Z","cwd":"/home/dev/p)" + std::to_string(session % 40) + "\"}\n";
    out << head;
    size_t written = head.size();
    for (int n = 0; written < bytes; ++n) {
        const std::string t = turn(session, n, int64_t(1.75e12) + session * 1000000 + n * 20000);
        out << t;
        written += t.size();
    }
}

std::string logPath(const std::string& root, int s) {
    const std::string folder = root + "/.pi/agent/sessions/--home-dev-p" + std::to_string(s % 40) + "--/";
    // One log in ten is a sub-agent's, in the folder named after its parent's log.
    if (s % 10 == 9) return folder + "2025-06-01T10-00-00-000Z_s" + std::to_string(s - 1) + "/task-" + std::to_string(s) + ".jsonl";
    return folder + "2025-06-01T10-00-00-000Z_s" + std::to_string(s) + ".jsonl";
}

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_PI", bench::tmp() + "/ludrel-bench-pi", [](const std::string& r) {
        const size_t perSession = kTargetBytes / kSessions;
        // Sizes from a fifth to nine fifths of the mean.
        for (int s = 0; s < kSessions; ++s) writeLog(logPath(r, s), s, perSession * (1 + (s % 9)) / 5);
    });
    return bench::contextAt(root);
}

void BM_PiColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, PiProvider(), ctx, ctx.home);
}
BENCHMARK(BM_PiColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One line appended to one log: the reader reads that line, not the log.
void BM_PiAppendedLine(benchmark::State& state) {
    auto ctx = context();
    bench::appendedRescan(state, PiProvider(), ctx, logPath(ctx.home, 6), [](int n) {
        return R"({"type":"session_info","timestamp":"2025-06-09T10:00:00.000Z","name":"Renamed )" + std::to_string(n) + "\"}\n";
    });
}
BENCHMARK(BM_PiAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_PiUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, PiProvider(), context()); }
BENCHMARK(BM_PiUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
