// Cost of storing and reading back an agent's index-sized list of session summaries as a binary
// property list (the session index writes one per agent).
#include "Ludrel/Model/SessionSummary.h"

#include <benchmark/benchmark.h>
#include "BenchSmoke.h"

using namespace ludrel;

namespace {
// The figures in a summary agree with each other: tool counts of 9, 5 and 4 make the 18 calls, and
// the two usage buckets add up to the token totals (6000 + 6000 = 12000) and the 20 requests.
// Change them together.
std::vector<SessionSummary> makeSummaries(size_t n) {
    std::vector<SessionSummary> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        SessionSummary s(AgentID::claude, "session-" + std::to_string(i),
                         StorageRef::file("/home/me/.claude/projects/-home-me-app/session-" + std::to_string(i) + ".jsonl"));
        s.cwd = "/home/me/app";
        s.gitBranch = "main";
        s.firstPrompt = "Please fix the failing login test and explain what went wrong";
        s.lastPrompt = "Thanks, now commit it";
        // Starts are 600 seconds apart and each session lasts 1800, so session 3 starts just as
        // session 0 ends.
        s.createdAt = 1714557600.0 + static_cast<double>(i) * 600;
        s.updatedAt = *s.createdAt + 1800;
        s.promptCount = 4;
        s.messageCount = 40;
        s.toolCallCount = 18;
        s.toolCounts = {{"Bash", 9}, {"Edit", 5}, {"Read", 4}};
        s.models = {{"claude-opus-4", 20}};
        s.tokens = {12000, 8000, 400000, 30000, 0};
        s.requests = 20;
        const int32_t slot = Slot::of(*s.createdAt);
        s.usage = {{slot, "claude-opus-4", {6000, 4000, 200000, 15000, 0}, 10, std::nullopt},
                   {slot + 1, "claude-opus-4", {6000, 4000, 200000, 15000, 0}, 10, std::nullopt}};
        s.activity = {{slot, 600, 2}, {slot + 1, 540, 2}};
        // Over 20,000 summaries this filler alone is 40 MB, so its length weighs on both the times
        // and fileBytes.
        s.searchText = std::string(2000, 'x');
        s.sizeBytes = 250000;
        // Comes after the fields above are set, so whatever it reads is already filled in.
        s.resolveTitle();
        out.push_back(std::move(s));
    }
    return out;
}

void BM_EncodeSummaries(benchmark::State& state) {
    const auto summaries = makeSummaries(static_cast<size_t>(bench::scaled(static_cast<int>(state.range(0)))));
    size_t bytes = 0;
    for (auto _ : state) {
        // Times both steps, building the property list and writing it as bytes; the summaries were
        // made before the loop.
        std::string bin = Plist::toBinary(encodeRecord(summaries));
        bytes = bin.size();
        benchmark::DoNotOptimize(bin);
    }
    state.counters["fileBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSummaries)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DecodeSummaries(benchmark::State& state) {
    const std::string bin = Plist::toBinary(encodeRecord(makeSummaries(static_cast<size_t>(bench::scaled(static_cast<int>(state.range(0)))))));
    for (auto _ : state) {
        // Parsing the bytes and decoding the records are timed together, as is freeing the
        // previous result.
        auto back = decodeEach<SessionSummary>(Plist::fromBinary(bin));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_DecodeSummaries)->Arg(20000)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
