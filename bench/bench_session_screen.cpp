// The session screen's derived lists, as its tabs make them on each keystroke or redraw:
//   BM_PromptFilter    the Prompts tab's list over 10,000 prompts of about 2 KB for one filter
//                      (target < 16 ms a keystroke)
//   BM_ArtifactLists   the Artifacts tab's lists over 500 files and 100 pages for one query (< 5 ms)
//   BM_ContextSeries   the Insights chart's series over 100,000 transcript items (< 10 ms)
#include <benchmark/benchmark.h>

#include <string>

#include "Corvane/Store/ArtifactList.h"
#include "Corvane/Store/PromptList.h"
#include "Corvane/Store/SessionInsights.h"

using namespace corvane;
using Kind = ludrel::TranscriptItem::Kind;

namespace {

const ludrel::Transcript& prompts() {
    static const ludrel::Transcript t = [] {
        ludrel::TranscriptBuilder b;
        for (int i = 0; i < 10000; ++i) {
            std::string text;
            while (text.size() < 2000) text += "Please look at the importer module " + std::to_string(i) + " and its broken rows. ";
            b.add(Kind::user, text);
        }
        return b.build();
    }();
    return t;
}

void BM_PromptFilter(benchmark::State& state) {
    const PromptList list(prompts());
    for (auto _ : state) benchmark::DoNotOptimize(list.shown(QStringLiteral("module 9999 and"), false));
}
BENCHMARK(BM_PromptFilter)->Unit(benchmark::kMillisecond);

void BM_ArtifactLists(benchmark::State& state) {
    ludrel::ArtifactReport report;
    for (int i = 0; i < 500; ++i) {
        ludrel::Artifact a;
        a.path = "/home/user/src/project/module" + std::to_string(i % 40) + "/file" + std::to_string(i) + (i % 3 ? ".ts" : ".md");
        report.artifacts.push_back(a);
    }
    for (int i = 0; i < 100; ++i) {
        ludrel::HostedArtifact p;
        p.id = std::to_string(i);
        p.url = "https://claude.ai/public/artifacts/" + std::to_string(i);
        p.title = "Report " + std::to_string(i);
        p.source = report.artifacts[size_t(i * 5)].path;
        report.hosted.push_back(p);
    }
    ArtifactList::Filters filters;
    filters.query = QStringLiteral("module3");
    for (auto _ : state) benchmark::DoNotOptimize(ArtifactList::lists(report, filters));
}
BENCHMARK(BM_ArtifactLists)->Unit(benchmark::kMillisecond);

void BM_ContextSeries(benchmark::State& state) {
    ludrel::TranscriptBuilder b;
    for (int i = 0; i < 100000; ++i)
        b.add(i % 2 ? Kind::assistant : Kind::toolResult, "x", {.at = 1'750'000'000.0 + i, .tokens = ludrel::TokenUsage{i, 10, 1000, 0, 0}});
    const ludrel::Transcript t = b.build();
    for (auto _ : state) benchmark::DoNotOptimize(SessionInsights::contextSeries(t));
}
BENCHMARK(BM_ContextSeries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
