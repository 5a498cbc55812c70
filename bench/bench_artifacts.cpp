// Path classification (memo hit and miss), a session's worth of collector operations, and the
// cost of keeping a transcript parser in a cursor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Model/Transcript.h"

using namespace ludrel;

static void BM_ClassifyMemoHit(benchmark::State& state) {
    const std::string path = "/home/u/projects/app/src/components/Button.tsx";
    ArtifactClassifier::classify(path);
    for (auto _ : state) benchmark::DoNotOptimize(ArtifactClassifier::classify(path));
}
BENCHMARK(BM_ClassifyMemoHit);

static void BM_ClassifyUncached(benchmark::State& state) {
    const std::vector<std::string> paths{
        "/home/u/projects/app/src/components/Button.tsx", "/home/u/.claude/projects/p/memory/notes.md",
        "/home/u/.codex/sessions/2025/01/r.jsonl", "/tmp/x/y.txt", "/home/u/app/.git/HEAD",
        "/home/u/app/.roo/rules/r.md"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ArtifactClassifier::classifyUncached(paths[i++ % paths.size()]));
}
BENCHMARK(BM_ClassifyUncached);

// A long session: 2000 operations over 200 files, with diffs and whole-file writes.
static void BM_CollectorSession(benchmark::State& state) {
    const std::string diff = "--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@\n ctx\n-old line\n+new line\n ctx\n";
    const std::string body(4000, 'x');
    for (auto _ : state) {
        ArtifactCollector c;
        for (int i = 0; i < 2000; ++i) {
            const std::string path = "/home/u/app/src/f" + std::to_string(i % 200) + ".c";
            if (i % 3 == 0) c.write(path, body, i);
            else if (i % 3 == 1) c.patch(path, diff, i);
            else c.edit(path, {{"a", "b"}}, i);
        }
        benchmark::DoNotOptimize(c.build(false));
    }
}
BENCHMARK(BM_CollectorSession);

// Copying a builder of N items of 2 KB, as each transcript refresh does twice.
static void BM_TranscriptBuilderCopy(benchmark::State& state) {
    TranscriptBuilder b;
    const std::string text(2000, 'x');
    for (int64_t i = 0; i < state.range(0); ++i) b.add(TranscriptItem::Kind::assistant, text);
    for (auto _ : state) {
        TranscriptBuilder copy = b;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_TranscriptBuilderCopy)->Arg(1000)->Arg(50000);

BENCHMARK_MAIN();
