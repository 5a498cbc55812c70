// Prices and costs: a warm look-up (the name remembered), cold look-ups of 5,000 distinct names
// (candidate names derived and tried), and the costs of 2,000 sessions holding 130,000 usage buckets
// over 50 models, on one thread and on eight threads sharing the table.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Ludrel/Usage/Pricing.h"

using namespace ludrel;

namespace {

// The table is built on the first call and then shared. Initialising a local static is
// thread-safe, so the eight threads of BM_SessionCosts all get this one instance. It is handed out
// const because a change to it would reach the other benchmarks too.
const PricingTable& table() {
    static const PricingTable t(PricingTable::bundledRows());
    return t;
}

// Names as agents record them: dated, region-prefixed, routed, tagged, and some unknown.
std::vector<std::string> distinctNames(size_t count) {
    const char* bases[] = {"claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5", "gpt-5", "gpt-4o-mini",
                           "gemini-2.5-pro", "o4-mini", "deepseek-chat", "qwen3-coder", "mystery-model"};
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; out.size() < count; ++i) {
        const std::string base = bases[i % 10];
        // Only a number counting up, not a calendar date: i = 31 gives 20240132.
        const std::string day = std::to_string(20240101 + i);
        switch (i % 5) {
            case 0: out.push_back(base + "-" + day); break;
            case 1: out.push_back("us.anthropic." + base + "-" + day + "-v1:0"); break;
            case 2: out.push_back("openrouter/vendor" + std::to_string(i) + "/" + base); break;
            case 3: out.push_back(base + "-preview-" + std::to_string(10 + i % 80) + "-" + std::to_string(10 + i % 17) + "[1m]"); break;
            default: out.push_back(base + "-x" + std::to_string(i)); break;
        }
    }
    return out;
}

void BM_PriceWarm(benchmark::State& state) {
    const PricingTable& t = table();
    // Looked up once before the loop, so that the first timed iteration already finds the name
    // remembered.
    t.price("claude-sonnet-4-5-20250929");
    for (auto _ : state) benchmark::DoNotOptimize(t.price("claude-sonnet-4-5-20250929"));
}
BENCHMARK(BM_PriceWarm);

void BM_PriceCold5000(benchmark::State& state) {
    const auto names = distinctNames(5000);
    // A table of its own, since setOverrides below changes it and the shared one is const.
    PricingTable t(PricingTable::bundledRows());
    for (auto _ : state) {
        // The clock stands still while the table is reset, so an iteration times just the
        // look-ups.
        state.PauseTiming();
        t.setOverrides({});  // forgets every remembered look-up
        state.ResumeTiming();
        for (const auto& n : names) benchmark::DoNotOptimize(t.price(n));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}
BENCHMARK(BM_PriceCold5000)->Unit(benchmark::kMillisecond);

std::vector<SessionSummary> sessions() {
    std::vector<std::string> models;
    // Multiples of 3 give 15 names such as gpt-5.3, the rest 30 dated ones: i = 1 gives
    // claude-sonnet-4-5-20251001.
    for (int i = 0; i < 45; ++i) models.push_back(i % 3 ? "claude-sonnet-4-5-2025" + std::to_string(1000 + i) : "gpt-5." + std::to_string(i));
    for (int i = 0; i < 5; ++i) models.push_back("unpriced-" + std::to_string(i));
    // The fixed seed gives the same token counts in every run, so timings stay comparable.
    std::mt19937 rng(7);
    std::vector<SessionSummary> out(2000);
    for (size_t s = 0; s < out.size(); ++s) {
        const size_t buckets = 65;  // 130,000 in all
        for (size_t b = 0; b < buckets; ++b) {
            UsageBucket u;
            u.slot = int32_t(b);
            // Each session uses four neighbouring models, wrapping at the end of the list: session
            // 7 starts at 49 and goes on with 0, 1 and 2.
            u.model = models[(s * 7 + b % 4) % models.size()];
            u.tokens.input = rng() % 10000;
            u.tokens.output = rng() % 5000;
            u.tokens.cacheRead = rng() % 50000;
            u.tokens.cacheWrite = rng() % 2000;
            // True for buckets 0 and 50, so two of a session's 65 carry a recorded cost.
            if (b % 50 == 0) u.recordedCost = 0.01;
            out[s].usage.push_back(std::move(u));
        }
    }
    return out;
}

void BM_SessionCosts(benchmark::State& state) {
    static const std::vector<SessionSummary> list = sessions();
    const PricingTable& t = table();
    // The sessions are not divided among the threads: each one goes through all 2,000 per
    // iteration.
    for (auto _ : state) {
        double sum = 0;
        for (const auto& s : list)
            if (auto c = sessionCost(s, t)) sum += c->usd;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SessionCosts)->Unit(benchmark::kMillisecond)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
