// The shared summary builder over a long generated session: events per second.
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace ludrel;

namespace {

// A session shaped like the agents' own: a prompt, some thinking, replies carrying usage and tool
// calls (reads, writes, edits, shell commands, web searches) on a few hundred project files.
std::vector<TesselEvent> makeEvents(size_t count) {
    // Each pass of the loop adds exactly one event, so i is also the event's index. Ten events
    // hold one prompt, one thinking block, three file or shell calls, one failed search and four
    // replies. The result depends on count alone, so runs are comparable.
    std::vector<TesselEvent> events;
    events.reserve(count);
    double t = 1736157600;
    const char* models[] = {"model-a", "model-b"};
    for (size_t i = 0; events.size() < count; ++i) {
        // Time only moves forward, seven seconds an event: 100,000 events span 700,000 seconds,
        // about eight days.
        t += 7;
        switch (i % 10) {
            case 0:
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::user,
                                             .text = "Please fix the failing test number " + std::to_string(i) +
                                                     " in the parser and explain what went wrong.",
                                             .at = t});
                break;
            case 1:
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = "Looking at the parser.",
                                             .at = t, .model = models[i % 2]});
                break;
            case 2:
            case 5:
            case 8: {
                TesselEvent e{.kind = TesselEvent::Kind::tool, .at = t, .model = models[i % 2],
                              .tokens = TokenUsage{1200, 80, 30000, 500, 0}};
                // 300 is a multiple of 30, the period of the tool choice, so a path keeps its
                // operation: module12 is edited and module22 is read every time they come round.
                const std::string path = "/srv/project/src/module" + std::to_string(i % 300) + ".cpp";
                // The three tool events of one group of ten share a kind, as 2, 5 and 8 leave the
                // same remainder by 3: events 2, 5 and 8 are Bash, 12, 15 and 18 Edit, 22, 25 and
                // 28 Read, then Bash again from 32.
                if (i % 3 == 0) {
                    e.toolName = "Edit";
                    e.file = TesselFileOp{.op = TesselFileOp::Op::edit, .path = path, .hunks = {{"old", "new"}}};
                } else if (i % 3 == 1) {
                    e.toolName = "Read";
                    e.file = TesselFileOp{.op = TesselFileOp::Op::read, .path = path};
                } else {
                    e.toolName = "Bash";
                    e.toolArgs = JSONObject{{"command", "make test"}};
                    e.toolResult = "ok";
                }
                events.push_back(std::move(e));
                break;
            }
            case 6:
                // The failed search carries no model, tokens, file or result, so the readers of
                // these events also meet a sparse one.
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::tool, .at = t, .toolName = "WebSearch",
                                             .toolStatus = TesselEvent::ToolStatus::error});
                break;
            default:
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant,
                                             .text = "I changed the parser so that it handles the case.", .at = t,
                                             .model = models[i % 2], .tokens = TokenUsage{900, 200, 25000, 0, 50}});
                break;
        }
    }
    return events;
}

void BM_TesselSummaryBuilder(benchmark::State& state) {
    const auto events = makeEvents(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The builder gathers state as it ingests, so each iteration needs a new one, and apply
        // comes after the last event. Construction and apply are part of the time.
        TesselSummaryBuilder builder("model-a");
        for (const auto& e : events) builder.ingest(e);
        SessionSummary summary(AgentID::amp, "bench", StorageRef{});
        builder.apply(summary);
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    // The library multiplies this counter by the iterations and divides by the time, so it takes
    // the count of one pass: 100,000 events in 50 ms show as 2,000,000 a second. SetItemsProcessed
    // needs the total instead.
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TesselSummaryBuilder)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TesselRenderTranscript(benchmark::State& state) {
    // Made once outside the loop and const, so every iteration renders the same events and their
    // generation is not timed.
    const auto events = makeEvents(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        auto transcript = TesselRender::transcript(events);
        benchmark::DoNotOptimize(transcript);
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TesselRenderTranscript)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
