// The transcript viewer's core work: Markdown parsing (at least 50 MB/s), the incremental row
// builder (ten items appended to a 50,000-item transcript in under 1 ms) and the find search over
// 20,000 rows (under 50 ms, run off the GUI thread).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Ludrel/Util/MarkdownParser.h"
#include "Ludrel/Util/TextFold.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// A reply as agents write them: headings, prose with inline marks, lists, a table, a fence.
std::string replyText(std::size_t bytes) {
    const std::string unit =
        "## Plan for the parser\n\nThe **reader** keeps `state` between calls; see [docs](https://e.org).\n"
        "Second line of the paragraph, caf\u00E9 included.\n\n"
        "1. First step\n2. Second step\n   continued here\n- [x] done\n  - nested item\n\n"
        "| file | lines |\n|---|---:|\n| a.cpp | 120 |\n| b.cpp | 80 |\n\n"
        "```cpp\nint main() {\n  return 0;\n}\n```\n\n> a quoted remark\n\n---\n\n";
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
}

void BM_MarkdownParse(benchmark::State& state) {
    const std::string text = replyText(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MarkdownParser::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkdownParse)->Arg(24000)->Arg(1 << 20);

Transcript bigTranscript(int items) {
    TranscriptBuilder b;
    for (int i = 0; i < items; ++i) {
        switch (i % 4) {
        case 0: b.add(TranscriptItem::Kind::user, "Please fix the failing test number " + std::to_string(i)); break;
        case 1: b.add(TranscriptItem::Kind::assistant, "Looking at the parser now.", {.model = "model-a"}); break;
        case 2:
            b.add(TranscriptItem::Kind::toolCall, "", {.toolName = "Bash", .toolCallID = "c" + std::to_string(i),
                                                       .toolInput = "{\"command\": \"make test\"}"});
            break;
        default:
            b.add(TranscriptItem::Kind::toolResult, "ok " + std::to_string(i) + " tests passed",
                  {.toolCallID = "c" + std::to_string(i - 1)});
        }
    }
    return b.build();
}

void BM_RowsFirstBuild(benchmark::State& state) {
    const Transcript t = bigTranscript(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ConvRowsBuilder b;
        b.update(t);
        benchmark::DoNotOptimize(b.rows().size());
    }
}
BENCHMARK(BM_RowsFirstBuild)->Arg(50000)->Unit(benchmark::kMillisecond);

// Ten items appended to a 50,000-item transcript, and the rows published as the session document
// publishes them (a snapshot the view keeps while the next read builds on). The builders are made
// and destroyed outside the timing.
void BM_RowsAppendTen(benchmark::State& state) {
    const Transcript before = bigTranscript(50000);
    const Transcript after = bigTranscript(50010);
    std::vector<ConvRowsBuilder> builders(static_cast<std::size_t>(state.max_iterations));
    std::vector<std::shared_ptr<const ConvRowList>> published(builders.size());
    for (ConvRowsBuilder& b : builders) b.update(before);
    std::size_t i = 0;
    for (auto _ : state) {
        ConvRowsBuilder& b = builders[i];
        b.update(after);
        published[i++] = std::make_shared<const ConvRowList>(b.rows());
    }
}
BENCHMARK(BM_RowsAppendTen)->Unit(benchmark::kMicrosecond)->Iterations(bench::iterations(5));

void BM_FindOverRows(benchmark::State& state) {
    ConvRowsBuilder b;
    b.update(bigTranscript(static_cast<int>(state.range(0)) * 4 / 3));
    const std::string term = TextFold::fold("Tests Passed 19");
    for (auto _ : state) benchmark::DoNotOptimize(ConvRowsBuilder::find(b.rows(), true, true, false, term).size());
    state.counters["rows"] = static_cast<double>(b.rows().size());
}
BENCHMARK(BM_FindOverRows)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
