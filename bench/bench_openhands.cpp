// The OpenHands reader on a generated home of 2,000 conversation folders of about 50 event files
// each (100,000 files): a cold scan on all cores, a rescan after one event file was added to one
// conversation (only that folder is read again), a rescan with nothing changed, and the peak memory
// (to stay under 400 MB). Files per second is the cold scan's "files" counter over its time.
// Generated once into /tmp/ludrel-bench-openhands (or $LUDREL_BENCH_OPENHANDS) and reused.

#include <chrono>
#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kConversations = bench::scaled(2000);
constexpr int kEvents = 50;

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string stamp(int conversation, int event) {
    return "2025-" + two(1 + conversation % 12) + "-" + two(1 + conversation % 28) + "T" + two(8 + conversation % 10) + ":" +
           two(event % 60) + ":" + two((event * 7) % 60) + ".123456";
}

// The event of position `i` of a conversation: a prompt, then rounds of a call (view, edit, create
// or a terminal run) and its observation, and a closing reply.
std::string event(int c, int i) {
    const std::string at = "\"timestamp\":\"" + stamp(c, i) + "\"";
    const std::string id = "call_" + std::to_string(c) + "_" + std::to_string(i / 2);
    const std::string path = "/srv/project" + std::to_string(c % 40) + "/src/module" + std::to_string(i) + ".py";
    const std::string body(400, 'x');
    if (i == 0)
        return "{\"kind\":\"MessageEvent\"," + at + ",\"source\":\"user\",\"llm_message\":{\"role\":\"user\",\"content\":"
               "[{\"type\":\"text\",\"text\":\"Refactor the cache layer of service " + std::to_string(c) + "\"}]}}";
    if (i == kEvents - 1)
        return "{\"kind\":\"MessageEvent\"," + at + ",\"source\":\"agent\",\"llm_message\":{\"role\":\"assistant\",\"content\":"
               "[{\"type\":\"text\",\"text\":\"The cache layer now clears stale entries on reload.\"}]}}";
    if (i % 2 == 1) {
        static const char* commands[] = {"view", "str_replace", "create", "terminal"};
        const std::string command = commands[(i / 2) % 4];
        std::string action;
        if (command == "terminal")
            action = "\"tool_name\":\"terminal\",\"action\":{\"kind\":\"ExecuteBashAction\",\"command\":\"pytest -q tests/\"}";
        else
            action = "\"tool_name\":\"file_editor\",\"action\":{\"kind\":\"FileEditorAction\",\"command\":\"" + command +
                     "\",\"path\":\"" + path + "\",\"old_str\":\"" + body + "\",\"new_str\":\"" + body + "y\",\"file_text\":\"" +
                     body + "\"}";
        return "{\"kind\":\"ActionEvent\"," + at + ",\"source\":\"agent\",\"thought\":[{\"type\":\"text\",\"text\":\"Next I "
               "look at the module.\"}],\"thinking_blocks\":[{\"type\":\"thinking\",\"thinking\":\"" + body + "\"}]," +
               action + ",\"tool_call_id\":\"" + id + "\",\"llm_response_id\":\"resp-" + id + "\"}";
    }
    return "{\"kind\":\"ObservationEvent\"," + at + ",\"source\":\"environment\",\"tool_call_id\":\"" + id +
           "\",\"observation\":{\"kind\":\"FileEditorObservation\",\"content\":[{\"type\":\"text\",\"text\":\"" + body + body +
           "\"}],\"is_error\":" + (i % 10 == 0 ? "true" : "false") + "}}";
}

std::string baseState(int c) {
    std::string usages;
    for (int i = 1; i < kEvents - 1; i += 2) {
        if (!usages.empty()) usages += ",";
        const std::string id = "call_" + std::to_string(c) + "_" + std::to_string(i / 2);
        usages += "{\"model\":\"anthropic/claude-sonnet-4-5\",\"prompt_tokens\":12000,\"completion_tokens\":300,"
                  "\"cache_read_tokens\":9000,\"cache_write_tokens\":1000,\"response_id\":\"resp-" + id + "\"}";
    }
    return "{\"agent\":{\"llm\":{\"model\":\"anthropic/claude-sonnet-4-5\"}},\"workspace\":{\"working_dir\":\"/srv/project" +
           std::to_string(c % 40) + "\"},\"execution_status\":\"finished\",\"stats\":{\"usage_to_metrics\":{\"agent\":"
           "{\"accumulated_cost\":0.42,\"token_usages\":[" + usages + "],\"costs\":[{\"cost\":0.01,\"timestamp\":1762164000}]}}}}";
}

ProviderContext context() {
    static const std::string root = bench::generatedHome("LUDREL_BENCH_OPENHANDS", bench::tmp() + "/ludrel-bench-openhands", [](const std::string& r) {
        for (int c = 0; c < kConversations; ++c) {
            const std::string dir = r + "/.openhands/conversations/" + std::to_string(100000 + c) + "abcdef0123456789";
            std::filesystem::create_directories(dir + "/events");
            std::ofstream(dir + "/base_state.json", std::ios::binary) << baseState(c);
            for (int i = 0; i < kEvents; ++i) {
                const std::string n = std::to_string(i);
                std::ofstream(dir + "/events/event-" + std::string(5 - n.size(), '0') + n + "-e" + n + ".json", std::ios::binary)
                    << event(c, i);
            }
        }
    });
    return bench::contextAt(root);
}

void BM_OpenHandsColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, OpenHandsProvider(), ctx, ctx.home);
    state.counters["files"] = benchmark::Counter(static_cast<double>(kConversations * (kEvents + 1)),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenHandsColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One event file added to one conversation: that folder alone is read again.
void BM_OpenHandsAddedEvent(benchmark::State& state) {
    auto ctx = context();
    const OpenHandsProvider reader;
    auto cache = bench::scanned(reader, ctx);
    const std::string dir = ctx.home + "/.openhands/conversations/100007abcdef0123456789/events/";
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(dir + "event-" + std::to_string(90000 + n++) + "-added.json", std::ios::binary) << event(7, 2);
        // A later folder time, as a real write seconds later would give (listings are cached by it).
        std::filesystem::last_write_time(dir, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(n));
        state.ResumeTiming();
        auto out = reader.scan(ctx, cache);
        state.PauseTiming();
        if (out.parsedCount != 1) {
            state.SkipWithError("more than the grown conversation was read");
        }
        for (auto& s : out.sources) cache[s.key] = std::move(s);
        state.ResumeTiming();
    }
    // The generated home is reused by later runs: the added files go again.
    for (int k = 0; k < n; ++k) std::filesystem::remove(dir + "event-" + std::to_string(90000 + k) + "-added.json");
    state.counters["peakMB"] = bench::peakMB();
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_OpenHandsAddedEvent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_OpenHandsUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, OpenHandsProvider(), context()); }
BENCHMARK(BM_OpenHandsUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
