// The Copilot reader on two generated homes of about 1 GB each: 2,000 command-line sessions, each
// the real "long" run's log with its records repeated (ids made unique per copy) beside its
// workspace file, and 2,000 VS Code chat change logs of requests, tool rounds and answers. For
// each: a cold scan on all cores, a rescan after one line was appended to one log (only that line
// is read), a rescan with nothing changed, and the peak memory. Beside them the pruning of a 50 MB
// chat document, and the quota search over 200 command-line logs of 50 MiB with no quota record
// (the worst case: every log is read); those 200 logs are hard links of one file, so the search
// reads 10 GB of paths while the disk holds 50 MiB.
//
// Homes are generated once into /tmp/ludrel-bench-copilot-{cli,vscode,quota} (or the folders
// $LUDREL_BENCH_COPILOT_{CLI,VSCODE,QUOTA} name) and reused.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "GeneratedHome.h"
#include "WholeFileBench.h"
#include "Ludrel/Providers/Copilot/CopilotJSONPrune.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Copilot/CopilotQuota.h"
#include "Ludrel/Providers/Copilot/CopilotVSCode.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(1) << 30);
const int kQuotaLogs = bench::scaled(200);
const size_t kQuotaLogBytes = bench::scaledBytes(size_t(50) << 20);

ProviderContext contextAt(const std::string& root) {
    return bench::contextAt(root);
}

std::string realLog() {
    return bench::onlyFile(bench::fs::path(TOVARIN_REALFILES) / "copilot/long/home/.copilot/session-state", ".jsonl").string();
}

// Command-line sessions: the real log and its workspace file, the session id and folder replaced.
void writeCLIHome(const std::string& root, size_t targetBytes, int sessions) {
    const bench::fs::path log = realLog();
    const std::string text = bench::readFile(log), workspace = bench::readFile(log.parent_path() / "workspace.yaml");
    const std::string sid = log.parent_path().filename().string();
    const size_t at = text.find("\"cwd\":\"") + 7;
    const std::string cwd = text.substr(at, text.find('"', at) - at);
    const bench::Template events(text, sid, cwd, 1);
    const size_t perSession = targetBytes / sessions;
    for (int s = 0; s < sessions; ++s) {
        const std::string id = bench::sessionID(5, s), project = "/home/dev/p" + std::to_string(s % 40);
        const std::string folder = root + "/.copilot/session-state/" + id;
        bench::fs::create_directories(folder);
        // Sizes from a fifth to nine fifths of the mean.
        const size_t copies = std::max<size_t>(1, perSession * (1 + s % 9) / 5 / events.bodyBytes());
        std::ofstream out(folder + "/events.jsonl", std::ios::binary);
        events.write(out, id, project, static_cast<uint64_t>(s), copies);
        std::string ws = workspace;
        for (size_t p; (p = ws.find(sid)) != std::string::npos;) ws.replace(p, sid.size(), id);
        for (size_t p; (p = ws.find(cwd)) != std::string::npos;) ws.replace(p, cwd.size(), project);
        std::ofstream(folder + "/workspace.yaml", std::ios::binary) << ws;
    }
}

ProviderContext cliContext() {
    static const std::string root =
        bench::generatedHome("LUDREL_BENCH_COPILOT_CLI", bench::tmp() + "/ludrel-bench-copilot-cli", [](const std::string& r) { writeCLIHome(r, kTargetBytes, kSessions); });
    return contextAt(root);
}

// One request of a chat change log as the chat extension appends it, with its answer, a tool round
// and its result metadata; `n` is the request's index in the session.
std::string request(int n, int64_t at, const std::string& folder) {
    const std::string i = std::to_string(n), t = std::to_string(at);
    std::string answer;
    for (int k = 0; k < 24; ++k)
        answer += "Step " + std::to_string(k) + " of the change keeps the helper's contract and updates its callers in `" + folder +
                  "/src/util.ts`. ";
    return R"({"kind":2,"k":["requests"],"v":[{"requestId":"request_)" + i + R"(","timestamp":)" + t +
           R"(,"message":{"text":"Rename the helper in util.ts and update every caller, then run the tests, request )" + i +
           R"(","parts":[]},"variableData":{"variables":[{"id":"file","name":"util.ts"}]},"modelId":"copilot/claude-sonnet-4.5","response":[],"modelState":{"value":0}}]})"
           "\n"
           R"({"kind":2,"k":["requests",)" + i + R"(,"response"],"v":[{"value":")" + answer +
           R"(","supportThemeIcons":false},{"kind":"toolInvocationSerialized","toolId":"copilot_readFile","toolCallId":"tc)" + i +
           R"(","invocationMessage":{"value":"Reading [](file://)" + folder + R"x(/src/util.ts)"},"isComplete":true},{"kind":"textEditGroup","uri":{"$mid":1,"fsPath":")x" +
           folder + R"(/src/util.ts","path":")" + folder +
           R"(/src/util.ts","scheme":"file"},"edits":[[{"text":"export function tidy() {}","range":{"startLineNumber":1,"startColumn":1,"endLineNumber":1,"endColumn":30}}]],"done":true}]})"
           "\n"
           R"({"kind":1,"k":["requests",)" + i +
           R"(,"result"],"v":{"timings":{"firstProgress":900,"totalElapsed":6000},"metadata":{"promptTokens":5400,"outputTokens":210,"resolvedModel":"claude-sonnet-4.5","toolCallRounds":[{"response":"","toolCalls":[{"name":"copilot_readFile","arguments":"{\"filePath\":\")" +
           folder + R"(/src/util.ts\"}","id":"toolu_)" + i + R"("}]},{"response":"Renamed.","toolCalls":[]}]}}})"
           "\n"
           R"({"kind":1,"k":["requests",)" + i + R"(,"modelState"],"v":{"value":1,"completedAt":)" + std::to_string(at + 6000) + "}}\n";
}

ProviderContext vscodeContext() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_COPILOT_VSCODE", bench::tmp() + "/ludrel-bench-copilot-vscode", [](const std::string& r) {
        const std::string user = r + "/.config/Code/User";
        bench::fs::create_directories(user + "/globalStorage/github.copilot-chat");
        const size_t perRequest = request(0, 1765000000000, "/home/dev/p0").size();
        const size_t perSession = kTargetBytes / kSessions;
        for (int s = 0; s < kSessions; ++s) {
            const std::string id = bench::sessionID(6, s), project = "/home/dev/p" + std::to_string(s % 40);
            const std::string ws = user + "/workspaceStorage/ws" + std::to_string(s % 40);
            if (s < 40) {
                bench::fs::create_directories(ws + "/chatSessions");
                std::ofstream(ws + "/workspace.json") << R"({"folder":"file://)" << project << "\"}";
            }
            const size_t requests = std::max<size_t>(1, perSession * (1 + s % 9) / 5 / perRequest);
            std::ofstream out(ws + "/chatSessions/" + id + ".jsonl", std::ios::binary);
            out << R"({"kind":0,"v":{"version":3,"sessionId":")" << id
                << R"(","creationDate":1765000000000,"initialLocation":"panel","requests":[],"inputState":{"text":""}}})" "\n";
            for (size_t n = 0; n < requests; ++n) out << request(int(n), 1765000000000 + int64_t(n) * 60000, project);
        }
    });
    return contextAt(root);
}

void BM_CopilotCLIColdScan(benchmark::State& state) {
    auto ctx = cliContext();
    bench::coldScan(state, CopilotProvider(), ctx, ctx.home);
}
BENCHMARK(BM_CopilotCLIColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CopilotCLIAppendedLine(benchmark::State& state) {
    auto ctx = cliContext();
    bench::appendedRescan(state, CopilotProvider(), ctx, ctx.home + "/.copilot/session-state/" + bench::sessionID(5, 6) + "/events.jsonl", [](int n) {
        return R"({"type":"assistant.message","data":{"messageId":"m)" + std::to_string(n) +
               R"(","content":"One more.","toolRequests":[]},"id":"e)" + std::to_string(n) + R"(","timestamp":"2026-12-17T10:00:00.000Z","parentId":null})" "\n";
    });
}
BENCHMARK(BM_CopilotCLIAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_CopilotCLIUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, CopilotProvider(), cliContext()); }
BENCHMARK(BM_CopilotCLIUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_CopilotVSCodeColdScan(benchmark::State& state) {
    auto ctx = vscodeContext();
    bench::coldScan(state, CopilotProvider(), ctx, ctx.home + "/.config");
}
BENCHMARK(BM_CopilotVSCodeColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CopilotVSCodeAppendedLine(benchmark::State& state) {
    auto ctx = vscodeContext();
    bench::appendedRescan(state, CopilotProvider(), ctx,
                          ctx.home + "/.config/Code/User/workspaceStorage/ws6/chatSessions/" + bench::sessionID(6, 6) + ".jsonl",
                          [](int n) { return R"({"kind":1,"k":["customTitle"],"v":"Title )" + std::to_string(n) + "\"}\n"; });
}
BENCHMARK(BM_CopilotVSCodeAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_CopilotVSCodeUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, CopilotProvider(), vscodeContext()); }
BENCHMARK(BM_CopilotVSCodeUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// A 50 MB chat document whose requests carry the heavy members the summary never reads.
void BM_CopilotPrune(benchmark::State& state) {
    std::string doc = R"({"version":3,"sessionId":"big","requests":[)";
    for (int n = 0; doc.size() < (size_t(50) << 20); ++n) {
        if (n) doc += ',';
        doc += R"({"requestId":"r)" + std::to_string(n) + R"(","message":{"text":"Explain the parser","parts":[]},"variableData":{"variables":[{"id":"f","value":")" +
               std::string(4000, 'v') + R"("}]},"response":[{"value":")" + std::string(2000, 'a') +
               R"("}],"result":{"metadata":{"renderedUserMessage":[{"text":")" + std::string(6000, 'm') + R"("}],"promptTokens":10}}})";
    }
    doc += "]}";
    size_t out = 0;
    for (auto _ : state) {
        out = CopilotVSCode::prunedForSummary(doc).size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
    state.counters["keptMB"] = double(out) / 1e6;
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_CopilotPrune)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(10));

// The quota search when no log holds a quota record: all 200 newest logs are read to their end.
void BM_CopilotQuotaSearch(benchmark::State& state) {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_COPILOT_QUOTA", bench::tmp() + "/ludrel-bench-copilot-quota", [](const std::string& r) {
        const std::string text = bench::readFile(realLog());
        const std::string first = r + "/.copilot/session-state/" + bench::sessionID(8, 0);
        bench::fs::create_directories(first);
        {
            std::ofstream out(first + "/events.jsonl", std::ios::binary);
            for (size_t written = 0; written < kQuotaLogBytes; written += text.size()) out << text;
        }
        for (int s = 1; s < kQuotaLogs; ++s) {
            const std::string folder = r + "/.copilot/session-state/" + bench::sessionID(8, s);
            bench::fs::create_directories(folder);
            bench::fs::create_hard_link(first + "/events.jsonl", folder + "/events.jsonl");
        }
    });
    const std::string log = root + "/.copilot/session-state/" + bench::sessionID(8, 0) + "/events.jsonl";
    ProviderContext ctx = contextAt(root);
    ctx.now = double(::time(nullptr));
    const double cpuBefore = bench::processCPUSeconds();
    int n = 0;
    for (auto _ : state) {
        // A fresh time each round, so the remembered readings do not answer.
        state.PauseTiming();
        const struct timespec times[2] = {{::time(nullptr) - ++n, 0}, {::time(nullptr) - n, 0}};
        ::utimensat(AT_FDCWD, log.c_str(), times, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(CopilotQuota::latest(ctx));
    }
    const double cpu = bench::processCPUSeconds() - cpuBefore;
    const int64_t bytes = int64_t(kQuotaLogs) * int64_t(bench::fs::file_size(log));
    state.SetBytesProcessed(state.iterations() * bytes);
    if (cpu > 0) state.counters["MBperCPUs"] = double(state.iterations() * bytes) / 1e6 / cpu;
    state.counters["peakMB"] = bench::peakMB();
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_CopilotQuotaSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
