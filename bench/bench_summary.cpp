// The session digest and the AI requests: a digest is rebuilt at every reload of an open session,
// so it must stay linear in the transcript (target: 20,000 items under 5 ms); the brief request of
// a long session grows its stretches without rewriting them (3,000 turns under 50 ms); the Markdown
// preview reads at least 50 MB/s.
#include <benchmark/benchmark.h>

#include <string>

#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Summary/SessionDigest.h"
#include "Ludrel/Summary/SummaryPrompts.h"

using namespace ludrel;
using Kind = TranscriptItem::Kind;

namespace {

const std::string kReply =
    "## Done\n\nI changed **three** files:\n\n- `src/parser.c`: the tokenizer\n- `tests/parser_test.c`\n\n"
    "| file | lines |\n|---|---|\n| parser.c | 120 |\n\n```c\nint main(void) { return 0; }\n```\n"
    "All tests pass now. Next I would look at the error messages.\n";

// Turns of a prompt, a shell call with its result, a file edit and a Markdown reply.
Transcript transcript(int items) {
    TranscriptBuilder b;
    int i = 0;
    while (static_cast<int>(b.items().size()) < items) {
        const std::string id = "call" + std::to_string(i++);
        b.add(Kind::user, "Please fix the failing parser test number " + std::to_string(i) + " and run the suite again");
        // A few dozen commands, run again and again, as sessions do.
        const std::string command = i % 3 ? "cd app && npm test -- --grep case" + std::to_string(i % 40)
                                          : "ls -la src/module" + std::to_string(i % 20);
        b.add(Kind::toolCall, "", {.toolName = "Bash", .toolCallID = id, .toolInput = command, .toolSummary = "$ " + command});
        b.add(Kind::toolResult, "Tests: 2 failed, 40 passed\n" + std::string(2000, 'x'), {.toolCallID = id});
        b.add(Kind::toolCall, "", {.toolName = "Edit", .toolCallID = id + "e", .toolInput = "{\"file_path\": \"src/parser.c\"}",
                                   .toolSummary = "Edit src/parser.c"});
        b.add(Kind::assistant, kReply);
    }
    return std::move(b).build();
}

void BM_DigestOf20000Items(benchmark::State& state) {
    const Transcript t = transcript(20000);
    SessionSummary s;
    s.promptCount = 4000;
    for (auto _ : state) benchmark::DoNotOptimize(SessionDigest::build(s, &t, nullptr, std::nullopt));
}
BENCHMARK(BM_DigestOf20000Items)->Unit(benchmark::kMillisecond);

void BM_BriefRequestOf3000Turns(benchmark::State& state) {
    const Transcript t = transcript(3000 * 5);
    SessionSummary s;
    const auto d = SessionDigest::build(s, &t, nullptr, std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(SummaryPrompts::briefPrompt(s, t, d, "Claude Code", SummaryPrompts::briefLimit));
}
BENCHMARK(BM_BriefRequestOf3000Turns)->Unit(benchmark::kMillisecond);

void BM_MarkdownPreview(benchmark::State& state) {
    std::string text;
    while (text.size() < (1 << 20)) text += kReply;
    for (auto _ : state) benchmark::DoNotOptimize(MarkdownPreview::plain(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MarkdownPreview);

}  // namespace

BENCHMARK_MAIN();
