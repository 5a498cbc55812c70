// The Junie reader on a generated home of 2,000 command-line sessions and about 1 GB of event logs
// (prompts, streamed answer blocks, tool results, model usage, system messages) with their index:
// a cold scan on all cores, a rescan after one line was appended to one log (only that line is
// read), a rescan with nothing changed, and the peak memory. Generated once into
// /tmp/ludrel-bench-junie (or $LUDREL_BENCH_JUNIE) and reused.

#include <algorithm>
#include <string>

#include "BenchSupport.h"
#include "WholeFileBench.h"
#include "Ludrel/Providers/Junie/JunieProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(1) << 30);

std::string event(int64_t ms, const std::string& rest) { return "{\"timestampMs\":" + std::to_string(ms) + "," + rest + "}\n"; }
std::string agent(int64_t ms, const std::string& body) {
    return event(ms, "\"kind\":\"SessionA2uxEvent\",\"event\":{\"agentEvent\":" + body + "}");
}

// One turn: a prompt committed to history, an answer block streamed in growing pieces, a tool
// result, the model's usage and a system message.
std::string turn(int session, int n, int64_t ms) {
    const std::string req = "req-" + std::to_string(session) + "-" + std::to_string(n), step = "step-" + std::to_string(n);
    std::string out = event(ms, "\"kind\":\"UserPromptEvent\",\"prompt\":\"fix bug " + std::to_string(n) + " in module " +
                                    std::to_string(session) + "\",\"requestId\":\"" + req + "\"") +
                      event(ms + 1, "\"kind\":\"UserMessagesCommittedToHistory\",\"userMessageIds\":[\"" + req + "\"]");
    for (size_t k = 1; k <= 6; ++k)
        out += agent(ms + 10 + int64_t(k), "{\"kind\":\"MarkdownBlockUpdatedEvent\",\"stepId\":\"" + step + "\",\"text\":\"" +
                                               bench::filler().substr(0, k * 120) + "\"}");
    out += agent(ms + 20, "{\"kind\":\"ResultBlockUpdatedEvent\",\"stepId\":\"" + step + "-r\",\"result\":\"" + bench::filler() + "\"}") +
           agent(ms + 30, "{\"kind\":\"LlmResponseMetadataEvent\",\"modelUsage\":[{\"model\":\"claude-sonnet-4\",\"inputTokens\":5200,"
                          "\"outputTokens\":310,\"cacheInputTokens\":4000,\"cacheCreateTokens\":800,\"cost\":0.0241}]}") +
           event(ms + 40, "\"kind\":\"SystemMessageEvent\",\"text\":\"Build started\",\"details\":\"npm run build\"");
    return out;
}

std::string sessionName(int s) { return "session-251101-" + std::to_string(1000 + s % 9000) + "-" + std::to_string(s); }

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_JUNIE", bench::tmp() + "/ludrel-bench-junie", [](const std::string& r) {
        const size_t perSession = kTargetBytes / kSessions;
        std::ofstream index(r + "/.junie/sessions/index.jsonl", std::ios::binary);
        for (int s = 0; s < kSessions; ++s) {
            const std::string id = sessionName(s), folder = r + "/.junie/sessions/" + id;
            std::filesystem::create_directories(folder);
            const int64_t start = int64_t(1.76e12) + int64_t(s) * 3600000;
            index << "{\"sessionId\":\"" << id << "\",\"createdAt\":" << start << ",\"updatedAt\":" << start
                  << ",\"projectDir\":\"/home/dev/p" << s % 40 << "\",\"taskName\":\"Task " << s << "\",\"status\":\"FINISHED\"}\n";
            std::ofstream out(folder + "/events.jsonl", std::ios::binary);
            out << event(start, "\"kind\":\"SessionTitleSetEvent\",\"name\":\"Task " + std::to_string(s) + "\"");
            // Sizes from a fifth to nine fifths of the mean.
            const size_t bytes = perSession * (1 + s % 9) / 5;
            size_t written = 0;
            for (int n = 0; written < bytes; ++n) {
                const std::string t = turn(s, n, start + n * 60000);
                out << t;
                written += t.size();
            }
        }
    });
    return bench::contextAt(root);
}

void BM_JunieColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, JunieProvider(), ctx, ctx.home + "/.junie");
}
BENCHMARK(BM_JunieColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One system message appended to one log: the reader reads that line, not the log.
void BM_JunieAppendedLine(benchmark::State& state) {
    auto ctx = context();
    bench::appendedRescan(state, JunieProvider(), ctx, ctx.home + "/.junie/sessions/" + sessionName(6) + "/events.jsonl", [](int n) {
        return event(int64_t(1.8e12) + n, "\"kind\":\"SystemMessageEvent\",\"text\":\"Build finished\"");
    });
}
BENCHMARK(BM_JunieAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_JunieUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, JunieProvider(), context()); }
BENCHMARK(BM_JunieUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
