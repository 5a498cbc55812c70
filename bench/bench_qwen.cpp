// The Qwen Code reader on a generated home of 2,000 chat logs and about 500 MB (one in ten a
// subagent's log with its description beside it, one in twenty archived): a cold scan on all cores
// (target: 1 GB/s on 8 cores, peak under 400 MB), a rescan after one record was appended to one chat
// (only that record is read), and a rescan with nothing changed. Generated once into
// /tmp/ludrel-bench-qwen (or $LUDREL_BENCH_QWEN) and reused.

#include <cstdio>
#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Qwen/QwenProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(500) << 20);

// A chat id as Qwen Code names its logs.
std::string chatID(int s) {
    char out[40];
    std::snprintf(out, sizeof out, "%08x-0000-4000-8000-%012x", static_cast<unsigned>(s), static_cast<unsigned>(s) * 7919u);
    return out;
}

class Chat {
public:
    Chat(std::string sid, int session) : sid_(std::move(sid)), cwd_("/home/dev/p" + std::to_string(session % 40)) {}

    std::string record(const std::string& type, const std::string& rest) {
        const std::string uuid = "u" + std::to_string(++n_);
        std::string out = R"({"uuid":")" + uuid + R"(","parentUuid":)" + (last_.empty() ? "null" : "\"" + last_ + "\"") +
                          R"(,"sessionId":")" + sid_ + R"(","timestamp":"2025-08-14T07:)" + two(n_ / 60 % 60) + ":" + two(n_ % 60) +
                          R"(.000Z","type":")" + type + R"(","cwd":")" + cwd_ + R"(","version":"0.0.14",)" + rest + "}\n";
        last_ = uuid;
        return out;
    }

    // A prompt, a call writing a file, its result, and a reply, each with the usage Qwen Code records.
    std::string turn(int n) {
        const std::string id = "call_" + std::to_string(n);
        const std::string usage =
            R"("usageMetadata":{"promptTokenCount":4200,"candidatesTokenCount":60,"thoughtsTokenCount":20,"totalTokenCount":4280,"cachedContentTokenCount":3000})";
        return record("user", R"("message":{"role":"user","parts":[{"text":"fix bug )" + std::to_string(n) + R"("}]})") +
               record("assistant", R"("model":"qwen3-coder-plus","message":{"role":"model","parts":[{"text":")" + bench::filler().substr(0, 300) +
                                       R"(","thought":true},{"functionCall":{"id":")" + id +
                                       R"(","name":"write_file","args":{"file_path":"src/m)" + std::to_string(n) + R"(.py","content":")" +
                                       bench::filler() + R"("}}}]},)" + usage) +
               record("tool_result", R"("message":{"role":"user","parts":[{"functionResponse":{"id":")" + id +
                                         R"(","name":"write_file","response":{"output":")" + bench::filler() + R"("}}}]},"toolCallResult":{"callId":")" +
                                         id + R"(","status":"success"})") +
               record("assistant", R"("model":"qwen3-coder-plus","message":{"role":"model","parts":[{"text":")" + bench::filler().substr(0, 400) +
                                       R"("}]},)" + usage);
    }

private:
    static std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
    std::string sid_, cwd_, last_;
    int n_ = 0;
};

std::string logPath(const std::string& root, int s) {
    const std::string project = root + "/.qwen/projects/-home-dev-p" + std::to_string(s % 40);
    if (s % 10 == 9) return project + "/subagents/" + chatID(s - 1) + "/agent-" + std::to_string(s) + ".jsonl";
    if (s % 20 == 3) return project + "/chats/archive/" + chatID(s) + ".jsonl";
    return project + "/chats/" + chatID(s) + ".jsonl";
}

void writeLog(const std::string& path, int s, size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    Chat chat(chatID(s % 10 == 9 ? s - 1 : s), s);
    size_t written = 0;
    for (int n = 0; written < bytes; ++n) {
        const std::string t = chat.turn(n);
        out << t;
        written += t.size();
    }
    if (s % 10 == 9) std::ofstream(path.substr(0, path.size() - 6) + ".meta.json") << R"({"description":"Check module )" << s << "\"}";
}

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_QWEN", bench::tmp() + "/ludrel-bench-qwen", [](const std::string& r) {
        const size_t perSession = kTargetBytes / kSessions;
        // Sizes from a fifth to nine fifths of the mean.
        for (int s = 0; s < kSessions; ++s) writeLog(logPath(r, s), s, perSession * (1 + (s % 9)) / 5);
    });
    return bench::contextAt(root);
}

void BM_QwenColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, QwenProvider(), ctx, ctx.home);
}
BENCHMARK(BM_QwenColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One record appended to one chat: the reader reads that record, not the log.
void BM_QwenAppendedLine(benchmark::State& state) {
    auto ctx = context();
    const std::string target = logPath(ctx.home, 6);
    bench::appendedRescan(state, QwenProvider(), ctx, target, [](int n) {
        return R"({"uuid":"t)" + std::to_string(n) + R"(","sessionId":")" + chatID(6) +
               R"(","timestamp":"2025-08-20T12:00:00.000Z","type":"system","subtype":"custom_title","systemPayload":{"customTitle":"Name )" +
               std::to_string(n) + "\"}}\n";
    });
}
BENCHMARK(BM_QwenAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_QwenUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, QwenProvider(), context()); }
BENCHMARK(BM_QwenUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
