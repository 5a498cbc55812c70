// The Amp reader on a generated threads folder of 2,000 threads and about 500 MB: a cold scan, a
// rescan after one thread file was rewritten, a rescan with nothing changed, and the peak memory.
// Generated once into /tmp/ludrel-bench-amp (or $LUDREL_BENCH_AMP) and reused.

#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kThreads = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(500) << 20);

// Adds whole turns until `bytes` is reached, so the result runs over by up to one turn (roughly 4
// KB) plus the closing brackets. A size below the header's own length gives a thread with no
// messages.
std::string thread(int index, size_t bytes) {
    std::string out = "{\"v\":3,\"id\":\"T-" + std::to_string(index) + "\",\"created\":1758362400000,\"title\":\"Thread " +
                      std::to_string(index) + "\",\"env\":{\"initial\":{\"trees\":[{\"uri\":\"file:///home/dev/p" + std::to_string(index % 30) +
                      "\"}]}},\"messages\":[";
    const std::string filler(2500, 'x');
    for (int turn = 0; out.size() < bytes; ++turn) {
        const std::string n = std::to_string(turn);
        // Separates turns; the commas between a turn's four messages are in the literals below, so
        // the array never ends in one.
        if (turn) out += ",";
        // The tool_use id and the later tool_use_id are both "t" + n, which pairs call and result.
        // They are unique within a thread only.
        out += "{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"Fix bug " + n + "\"}]},"
               "{\"role\":\"assistant\",\"content\":[{\"type\":\"thinking\",\"thinking\":\"" + filler.substr(0, 400) +
               "\"},{\"type\":\"tool_use\",\"id\":\"t" + n + "\",\"name\":\"edit_file\",\"input\":{\"path\":\"src/f" + n +
               ".js\",\"old_str\":\"" + filler.substr(0, 600) + "\",\"new_str\":\"y\"}}],\"usage\":{\"model\":\"claude-sonnet-4\","
               "\"timestamp\":\"2025-09-20T10:00:08.000Z\",\"inputTokens\":2400,\"outputTokens\":120,\"cacheReadInputTokens\":800}},"
               "{\"role\":\"user\",\"content\":[{\"type\":\"tool_result\",\"tool_use_id\":\"t" + n + "\",\"run\":{\"status\":\"done\",\"result\":{\"output\":\"" +
               filler + "\"}}}]},"
               "{\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"Fixed.\"}]}";
    }
    return out + "]}";
}

ProviderContext context() {
    // The static runs this at most once per process, so the benchmarks here share one folder.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_AMP", bench::tmp() + "/ludrel-bench-amp", [](const std::string& r) {
        std::filesystem::create_directories(r + "/threads");
        // Sizes cycle through 1/5 to 9/5 of the mean, which average to the mean over nine threads.
        // With 2,000 threads and 500 MiB the mean is 262,144 bytes, the smallest target 52,428 and
        // the largest 471,859. Starting at 100000 keeps the file names equally long.
        for (int i = 0; i < kThreads; ++i)
            std::ofstream(r + "/threads/T-" + std::to_string(100000 + i) + ".json", std::ios::binary)
                << thread(i, (kTargetBytes / kThreads) * (1 + (i % 9)) / 5);
    });
    ProviderContext ctx;
    // The generated folder is reached through the override below; this home is a placeholder path,
    // so that no real home stands in for it.
    ctx.home = "/nonexistent-home";
    ctx.overrides[AgentID::amp] = root;
    return ctx;
}

void BM_AmpColdScan(benchmark::State& state) {
    auto ctx = context();
    // The folder comes from the provider's own lookup on the same ctx, so the bytes counted follow
    // the override as well.
    bench::coldScan(state, AmpProvider(), ctx, AmpProvider::folder(ctx));
}
// Wall time is used because a scan may spread over threads, whose work the main thread's CPU time
// would miss.
BENCHMARK(BM_AmpColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_AmpRewrittenRescan(benchmark::State& state) {
    auto ctx = context();
    // This is thread i = 7, so at least 8 threads must have been generated. Its target is 8/5 of
    // the mean, 419,430 bytes at full size. It gets its own bytes back, so the reused folder keeps
    // its content and only the stamp moves.
    bench::rewrittenRescan(state, AmpProvider(), ctx, AmpProvider::folder(ctx) + "/T-100007.json");
}
BENCHMARK(BM_AmpRewrittenRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// Both temporaries live until the call returns, so the references unchangedRescan takes stay valid
// throughout its loop.
void BM_AmpUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, AmpProvider(), context()); }
BENCHMARK(BM_AmpUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
