// Text and date helpers on the hot paths of every reader: previews and caps of large texts must
// cost what the limit costs, not what the text costs; timestamps must parse without the fall-back.
#include <benchmark/benchmark.h>

#include <string>

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

using namespace ludrel;

namespace {

std::string mixedText(std::size_t bytes) {
    const std::string unit = "Refactor the parser \u00E9t\u00E9 \U0001F44D\U0001F3FD\n\t  next line ";
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
}

void BM_OneLine160(benchmark::State& state) {
    std::string text = mixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TextClean::oneLine(text, 160));
}
BENCHMARK(BM_OneLine160)->Arg(1 << 10)->Arg(1 << 20);

void BM_Cap24000(benchmark::State& state) {
    std::string text = mixedText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TextClean::cap(text, 24000));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 24000);
}
BENCHMARK(BM_Cap24000)->Arg(1 << 16)->Arg(1 << 20);

void BM_CharacterCount(benchmark::State& state) {
    std::string text = mixedText(1 << 20);
    for (auto _ : state) benchmark::DoNotOptimize(TextClean::characterCount(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CharacterCount);

void BM_ISOFast(benchmark::State& state) {
    std::string_view text = "2024-01-02T03:04:05.123Z";
    for (auto _ : state) benchmark::DoNotOptimize(DateParse::iso(text));
}
BENCHMARK(BM_ISOFast);

void BM_EpochText(benchmark::State& state) {
    std::string_view text = "1700000000123";
    for (auto _ : state) benchmark::DoNotOptimize(DateParse::epoch(text));
}
BENCHMARK(BM_EpochText);

}  // namespace

BENCHMARK_MAIN();
