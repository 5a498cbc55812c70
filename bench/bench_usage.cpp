// The usage figures the screens ask for: the Overview and the 30-day Usage range over 2,000 sessions
// holding 130,000 usage buckets (a heavy user's month), the 365-day range over 20,000 sessions, and
// the calendar work per slot with and without the per-call memo, in a zone with daylight saving.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Ludrel/Usage/UsageAggregates.h"
#include "Ludrel/Usage/UsageEngine.h"

using namespace ludrel;

namespace {

const PricingTable& table() {
    static const PricingTable t(PricingTable::bundledRows());
    return t;
}

const Calendar& berlin() {
    static const Calendar c = Calendar::named("Europe/Berlin").value();
    return c;
}

constexpr double kNow = 1765900000;  // mid-December 2025

// `sessions` sessions over the last `days` days, `buckets` usage buckets in all, a model of ten each,
// an activity slot beside each bucket.
std::vector<SessionSummary> corpus(int sessions, int buckets, int days) {
    const char* models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5", "gpt-5",
                            "gpt-5-codex", "gemini-2.5-pro", "o4-mini", "deepseek-chat", "qwen3-coder", "mystery-model"};
    const AgentID agents[] = {AgentID::claude, AgentID::codex, AgentID::gemini, AgentID::aider};
    std::mt19937 rng(7);
    std::vector<SessionSummary> out;
    out.reserve(static_cast<size_t>(sessions));
    const int per = std::max(1, buckets / sessions);
    for (int i = 0; i < sessions; ++i) {
        SessionSummary s(agents[i % 4], "s" + std::to_string(i), StorageRef{});
        s.cwd = Interned("/work/project" + std::to_string(i % 40));
        const double start = kNow - double(rng() % (unsigned(days) * 86400u));
        for (int b = 0; b < per; ++b) {
            UsageBucket u;
            u.slot = Slot::of(start + b * 900.0);
            u.model = models[(i + b) % 10];
            u.tokens = {int64_t(rng() % 5000), int64_t(rng() % 2000), int64_t(rng() % 50000), int64_t(rng() % 3000), 0};
            u.requests = 1;
            s.usage.push_back(std::move(u));
            s.activity.push_back(ActivitySlot{u.slot, int32_t(rng() % 900), int32_t(rng() % 3)});
        }
        s.promptCount = 3;
        s.updatedAt = start;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<const SessionSummary*> pointers(const std::vector<SessionSummary>& all) {
    std::vector<const SessionSummary*> out;
    for (const auto& s : all) out.push_back(&s);
    return out;
}

void BM_Overview_2000(benchmark::State& state) {
    static const auto all = corpus(2000, 130000, 30);
    const auto list = pointers(all);
    for (auto _ : state) benchmark::DoNotOptimize(UsageAggregates::overview({list}, kNow, berlin(), table()));
}
BENCHMARK(BM_Overview_2000)->Unit(benchmark::kMillisecond);

void BM_Usage30Days_2000(benchmark::State& state) {
    static const auto all = corpus(2000, 130000, 30);
    const auto list = pointers(all);
    for (auto _ : state)
        benchmark::DoNotOptimize(UsageAggregates::usage({list}, UsageAggregates::UsageRange::days(30), kNow, berlin(), table()));
}
// The usage figures run their passes side by side: CPU is the whole process's, time is wall time.
BENCHMARK(BM_Usage30Days_2000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Usage365Days_20000(benchmark::State& state) {
    static const auto all = corpus(20000, 2000000, 365);
    const auto list = pointers(all);
    for (auto _ : state)
        benchmark::DoNotOptimize(UsageAggregates::usage({list}, UsageAggregates::UsageRange::days(365), kNow, berlin(), table()));
}
BENCHMARK(BM_Usage365Days_20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The day of each of 130,000 bucket slots: through the memo, and asking the calendar every time.
void BM_SlotDays(benchmark::State& state) {
    static const auto all = corpus(2000, 130000, 30);
    const bool memo = state.range(0) != 0;
    for (auto _ : state) {
        UsageEngine::SlotCalendar cal(berlin());
        double sum = 0;
        for (const auto& s : all)
            for (const auto& b : s.usage) sum += memo ? cal.day(b.slot) : berlin().startOfDay(Slot::start(b.slot));
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(memo ? "memo" : "no memo");
}
BENCHMARK(BM_SlotDays)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
