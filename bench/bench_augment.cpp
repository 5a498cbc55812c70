// The Augment (Auggie) reader on a generated sessions folder of 2,000 sessions and about 500 MB: a
// cold scan, a rescan after one session file was rewritten, a rescan with nothing changed, and the
// peak memory. Generated once into /tmp/ludrel-bench-augment (or $LUDREL_BENCH_AUGMENT) and reused.

#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Augment/AugmentProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(500) << 20);

// Appends turns until the text reaches `bytes`. The size is checked only before a turn, so a file
// overshoots by up to about one 4 KB turn.
std::string session(int index, size_t bytes) {
    std::string out = "{\"sessionId\":\"s-" + std::to_string(index) +
                      "\",\"created\":\"2025-09-21T14:00:00.000Z\",\"modified\":\"2025-09-21T15:00:00.000Z\",\"agentState\":{\"modelId\":\"\"},"
                      "\"chatHistory\":[";
    const std::string filler(2500, 'x');
    for (int turn = 0; out.size() < bytes; ++turn) {
        const std::string n = std::to_string(turn);
        if (turn) out += ",";
        // Each tool result answers the turn before: turn 3 carries the result of p2 and calls p3,
        // while turn 0 names p-1, which no turn calls. The patch is JSON inside a JSON string,
        // hence its doubly escaped newlines.
        out += "{\"completed\":true,\"finishedAt\":\"2025-09-21T14:00:20.000Z\",\"exchange\":{\"request_message\":\"Fix " + n +
               "\",\"request_nodes\":[{\"type\":4,\"ide_state_node\":{\"workspace_folders\":[{\"folder_root\":\"/home/dev/lib\"}]}},"
               "{\"type\":1,\"tool_result_node\":{\"tool_use_id\":\"p" + std::to_string(turn - 1) + "\",\"content\":\"" + filler +
               "\",\"is_error\":false}}],\"response_text\":\"On it.\",\"response_nodes\":[{\"type\":0,\"content\":\"On it.\"},"
               "{\"type\":5,\"tool_use\":{\"tool_name\":\"apply_patch\",\"tool_use_id\":\"p" + n +
               "\",\"input_json\":\"{\\\"input\\\": \\\"*** Begin Patch\\\\n*** Add File: f" + n + ".md\\\\n+" + filler.substr(0, 800) +
               "\\\\n*** End Patch\\\\n\\\"}\"}},{\"type\":10,\"token_usage\":{\"input_tokens\":5000,\"output_tokens\":200,"
               "\"cache_read_input_tokens\":100,\"cache_creation_input_tokens\":40}}]}}";
    }
    return out + "]}";
}

ProviderContext context() {
    // Being static, the root is resolved once a process, on the first call, before that
    // benchmark's helper starts.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_AUGMENT", bench::tmp() + "/ludrel-bench-augment", [](const std::string& r) {
        std::filesystem::create_directories(r + "/sessions");
        // Sizes run from 1/5 to 9/5 of the mean, keeping the total near the target. Unscaled, the
        // mean is 262,144 bytes: i = 0 gives 52,428 and i = 8 gives 471,859. Multiplying before
        // dividing by 5 keeps the small factors from truncating to zero.
        for (int i = 0; i < kSessions; ++i)
            std::ofstream(r + "/sessions/s-" + std::to_string(100000 + i) + ".json", std::ios::binary)
                << session(i, (kTargetBytes / kSessions) * (1 + (i % 9)) / 5);
    });
    ProviderContext ctx;
    // A home that should not exist, so the override below supplies the sessions.
    ctx.home = "/nonexistent-home";
    ctx.overrides[AgentID::augment] = root;
    return ctx;
}

void BM_AugmentColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, AugmentProvider(), ctx, AugmentProvider::folder(ctx));
}
// Wall time is reported, so waiting on files counts too.
BENCHMARK(BM_AugmentColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_AugmentRewrittenRescan(benchmark::State& state) {
    auto ctx = context();
    // This is the file of i = 7, so kSessions must be at least 8 for the generator to write it.
    bench::rewrittenRescan(state, AugmentProvider(), ctx, AugmentProvider::folder(ctx) + "/s-100007.json");
}
BENCHMARK(BM_AugmentRewrittenRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_AugmentUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, AugmentProvider(), context()); }
BENCHMARK(BM_AugmentUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
