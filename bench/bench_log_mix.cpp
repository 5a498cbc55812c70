// The two line-log readers side by side on one core, per byte, over the logs of GeneratedHome (the
// record mix of the agents' real files): every Claude Code log and every Codex rollout of the
// 2,000-session home read in full, summary and resume record included, one after the other; the
// same logs only split into lines, the floor of reading them from the page cache that both readers
// pay alike (subtracting it leaves what each reader's own work costs per byte); and the same logs
// split and parsed whole, the floor under a reader that parses every line (a Codex rollout holds
// about twice the JSON tokens per byte of a Claude Code log, so the Codex reader reads most records
// from their first members only and runs below that floor). The logs come from the page cache
// after the first iteration; the figures to compare are bytes per second. Each runs over the home's
// normal mode (dense = 0) and its mode of token-dense logs (dense = 1).
//
//   bench_log_mix [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GeneratedHome.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexResume.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

struct Logs {
    std::vector<std::string> paths;
    int64_t bytes = 0;
};

const Logs& logsOf(std::string_view agentFolder, const benchmark::State& state) {
    static std::map<std::pair<std::string, bool>, Logs> all;
    const bool dense = state.range(0) != 0;
    auto it = all.find({std::string(agentFolder), dense});
    if (it != all.end()) return it->second;
    const bench::Home& home = bench::homeWith(2000, dense ? bench::Mode::dense : bench::Mode::normal);
    Logs logs;
    for (const auto& e : fs::recursive_directory_iterator(home.root / agentFolder))
        if (e.is_regular_file() && e.path().extension() == ".jsonl") {
            logs.paths.push_back(e.path().string());
            logs.bytes += static_cast<int64_t>(e.file_size());
        }
    return all.emplace(std::pair(std::string(agentFolder), dense), std::move(logs)).first->second;
}

double loadAverage() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

template <class Parse>
void readAll(benchmark::State& state, const Logs& logs, Parse parse) {
    for (auto _ : state)
        for (const std::string& path : logs.paths) {
            auto outcome = parse(path);
            benchmark::DoNotOptimize(outcome);
        }
    state.SetBytesProcessed(state.iterations() * logs.bytes);
    state.counters["logs"] = static_cast<double>(logs.paths.size());
    state.counters["MB"] = static_cast<double>(logs.bytes) / 1e6;
    state.counters["load1"] = loadAverage();
}

void BM_ClaudeLogsOneCore(benchmark::State& state) {
    readAll(state, logsOf(".claude/projects", state), [](const std::string& path) { return ClaudeProvider::parse(path, "fp", nullptr); });
}
BENCHMARK(BM_ClaudeLogsOneCore)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CodexLogsOneCore(benchmark::State& state) {
    readAll(state, logsOf(".codex/sessions", state), [](const std::string& path) { return parseRollout(path, "fp", nullptr, false); });
}
BENCHMARK(BM_CodexLogsOneCore)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// Lines split only: the floor of reading a file from the page cache, which both readers pay alike.
int64_t splitLines(const std::string& path) {
    int64_t lines = 0;
    JSONL::forEachLine(path, 0, [&](std::string_view) {
        ++lines;
        return true;
    });
    return lines;
}

void BM_ClaudeLinesSplitOnly(benchmark::State& state) { readAll(state, logsOf(".claude/projects", state), splitLines); }
BENCHMARK(BM_ClaudeLinesSplitOnly)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CodexLinesSplitOnly(benchmark::State& state) { readAll(state, logsOf(".codex/sessions", state), splitLines); }
BENCHMARK(BM_CodexLinesSplitOnly)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// Lines split and parsed, nothing read out of them.
int64_t parseLines(const std::string& path) {
    int64_t objects = 0;
    JSONL::forEachLine(path, 0, [&](std::string_view line) {
        objects += JSONLine::parse(line, true) ? 1 : 0;
        return true;
    });
    return objects;
}

void BM_ClaudeLinesParsedOnly(benchmark::State& state) { readAll(state, logsOf(".claude/projects", state), parseLines); }
BENCHMARK(BM_ClaudeLinesParsedOnly)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CodexLinesParsedOnly(benchmark::State& state) { readAll(state, logsOf(".codex/sessions", state), parseLines); }
BENCHMARK(BM_CodexLinesParsedOnly)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
