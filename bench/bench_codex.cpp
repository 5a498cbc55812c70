// The Codex reader on a generated Codex home of 2,000 rollouts and about 1 GB: a cold scan (no
// cached sources: every file read from byte 0), a rescan after one line was appended to one
// rollout, and the peak resident memory of the process.
//
// The home is generated once into /tmp/ludrel-bench-codex-mix (or $LUDREL_BENCH_CODEX) and reused by
// later runs; delete the folder to generate it again.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

// Measures full scans of a generated Codex home and rescans from cached sources. home() builds or
// reuses the folder on its first call and holds the result for the process, and context() points a
// reader at it. The benchmarks make that call before their timed loops, so generation is never
// timed. These two constants count only while a home is being written: a home already marked
// complete is used as it stands. The one-line rescan really appends to a rollout, so the folder
// grows from run to run.
const int kSessions = bench::scaled(2000);
const size_t kTargetBytes = bench::scaledBytes(size_t(1) << 30);

// A variable that is set but empty counts as unset, so the default folder is used.
std::string homeFolder() {
    if (const char* p = std::getenv("LUDREL_BENCH_CODEX"); p && *p) return p;
    return bench::tmp() + "/ludrel-bench-codex-mix";
}

std::string uuid(std::mt19937_64& rng) {
    char buf[40];
    // Two draws fill the 8-4-4-4-12 layout. The literal 7 and 8 fix the first digit of the third
    // and fourth groups, so those groups take only 12 random bits. The text is 36 characters plus
    // the terminator, which fits the buffer.
    uint64_t a = rng(), b = rng();
    std::snprintf(buf, sizeof buf, "%08x-%04x-7%03x-8%03x-%012llx", unsigned(a >> 32), unsigned(a >> 16) & 0xffff,
                  unsigned(a) & 0xfff, unsigned(b >> 48) & 0xfff, static_cast<unsigned long long>(b & 0xffffffffffffULL));
    return buf;
}

// Turns an offset in seconds into a UTC timestamp. The milliseconds come from the same offset,
// only to vary the text: 7200 ends in ".200Z" and 7205 in ".205Z".
std::string ts(int64_t s) {
    time_t t = static_cast<time_t>(1757930400 + s);
    tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, static_cast<int>(s % 1000));
    return buf;
}

// One rollout shaped like a session of a recent CLI (the record mix of Codex 0.177's own files):
// header, world state, and turns of turn context, prompt, reasoning, shell calls with long outputs,
// patches, answers, each item also as a completed-item event, token usage records and token counts
// with rate limits.
std::string rollout(const std::string& id, int index, size_t bytes, std::mt19937_64& rng) {
    std::string out;
    out.reserve(bytes + 8192);
    // Starts two hours after the rollout with the previous index.
    int64_t t = index * 7200;
    // Appends one JSONL record. The payload must already be valid JSON, since nothing is escaped
    // here. The clock then moves 1 to 20 seconds, so times rise strictly within a rollout. That
    // step draws from the shared generator, so adding or removing a record also changes the ids of
    // the rollouts that follow.
    auto line = [&](std::string_view type, const std::string& payload) {
        out += "{\"timestamp\":\"" + ts(t) + "\",\"type\":\"" + std::string(type) + "\",\"payload\":" + payload + "}\n";
        t += 1 + static_cast<int64_t>(rng() % 20);
    };
    line("session_meta", "{\"id\":\"" + id + "\",\"cwd\":\"/home/dev/project" + std::to_string(index % 40) +
                             "\",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.40.0\",\"source\":\"cli\",\"model_provider\":\"openai\","
                             "\"git\":{\"branch\":\"main\",\"repository_url\":\"git@example.com:dev/p.git\"}}");
    // A plain letter needs no escaping at any nesting depth, so slices of this string can go
    // straight into JSON and into JSON held inside a string.
    const std::string filler(3000, 'x');
    // A fragment without braces, to be spliced into a larger object. The rollout's id serves as
    // both thread and turn id.
    const std::string thread = "\"thread_id\":\"" + id + "\",\"turn_id\":\"" + id + "\"";
    line("world_state", "{\"full\":true,\"state\":{\"agents_md\":{},\"collaboration_mode\":{\"mode\":\"default\",\"model\":\"gpt-5.5\"},"
                        "\"environments\":{\"local\":{\"cwd\":\"/home/dev/project\",\"shell\":\"bash\"}},\"instructions\":\"" +
                            filler + "\"}}");
    line("event_msg", R"({"type":"thread_settings_applied","thread_settings":{"model":"gpt-5.5","cwd":"/home/dev/project","reasoning_effort":"medium"}})");
    auto completed = [&](const std::string& item) {
        line("event_msg", "{\"type\":\"item_completed\"," + thread + ",\"item\":" + item +
                              ",\"started_at_ms\":1797391834932,\"completed_at_ms\":1797391834932}");
    };
    // The three usage objects carry the same fixed figures; the running total only makes the
    // response id differ from turn to turn.
    auto usageRecord = [&](int64_t total) {
        const std::string usage = "{\"input_tokens\":20000,\"cached_input_tokens\":10000,\"cache_write_input_tokens\":0,"
                                  "\"output_tokens\":1000,\"reasoning_output_tokens\":500,\"total_tokens\":21000}";
        line("token_usage_record", "{" + thread + ",\"response_id\":\"resp_" + std::to_string(total) + "\",\"model\":\"gpt-5.5\","
                                   "\"usage\":" + usage + ",\"turn_token_usage\":" + usage + ",\"thread_token_usage\":" + usage + "}");
    };
    int64_t total = 0;
    int turn = 0;
    // The size is checked between turns, so a turn is never cut and the result usually ends
    // somewhat above the target. A target smaller than the records already written gives a rollout
    // with no turns.
    while (out.size() < bytes) {
        ++turn;
        line("turn_context", "{\"turn_id\":\"" + id + "\",\"cwd\":\"/home/dev/project\",\"approval_policy\":\"on-request\","
                             "\"sandbox_policy\":{\"type\":\"workspace-write\"},\"model\":\"gpt-5.5\",\"effort\":\"medium\",\"summary\":\"none\"}");
        line("event_msg", R"({"type":"task_started"})");
        completed("{\"type\":\"UserMessage\",\"id\":\"u" + std::to_string(turn) + "\",\"content\":[{\"type\":\"text\",\"text\":\"Please fix issue " +
                  std::to_string(turn) + " in the parser module and add tests\",\"text_elements\":[]}]}");
        line("response_item", "{\"type\":\"reasoning\",\"summary\":[{\"type\":\"summary_text\",\"text\":\"**Looking at the parser**\"}],"
                              "\"content\":null,\"encrypted_content\":\"gAAAA" + filler.substr(0, 1500) + "\"}");
        completed(R"({"type":"Reasoning","id":"rs_1","summary_text":["**Looking at the parser**"],"raw_content":[]})");
        for (int c = 0; c < 3; ++c) {
            // Ties the call, its output and the completed item together; the second call of turn 2
            // is "call_2_1".
            const std::string call = "call_" + std::to_string(turn) + "_" + std::to_string(c);
            line("response_item", "{\"type\":\"function_call\",\"name\":\"shell\",\"arguments\":\"{\\\"command\\\":[\\\"bash\\\",\\\"-lc\\\","
                                  "\\\"rg -n parse src\\\"],\\\"workdir\\\":\\\"/home/dev/project\\\"}\",\"call_id\":\"" + call + "\"}");
            // The output is itself JSON inside a JSON string, hence the double escaping: the four
            // backslashes before the n reach the file as two, and become a newline only after both
            // levels are decoded.
            line("response_item", "{\"type\":\"function_call_output\",\"call_id\":\"" + call +
                                  "\",\"output\":\"{\\\"output\\\":\\\"src/parser.rs:12: fn parse()\\\\n" + filler +
                                  "\\\",\\\"metadata\\\":{\\\"exit_code\\\":0,\\\"duration_seconds\\\":0.1}}\"}");
            completed("{\"type\":\"CommandExecution\",\"id\":\"" + call + "\",\"command\":[\"/bin/bash\",\"-lc\",\"rg -n parse src\"],"
                      "\"status\":\"completed\",\"aggregated_output\":\"src/parser.rs:12: fn parse()\\n" + filler.substr(0, 1000) +
                      "\",\"exit_code\":0}");
        }
        const std::string pcall = "patch_" + std::to_string(turn);
        line("response_item", "{\"type\":\"custom_tool_call\",\"name\":\"apply_patch\",\"call_id\":\"" + pcall +
                              "\",\"input\":\"*** Begin Patch\\n*** Update File: src/parser" + std::to_string(turn % 7) +
                              ".rs\\n@@\\n-old\\n+new\\n*** End Patch\\n\"}");
        line("response_item", "{\"type\":\"custom_tool_call_output\",\"call_id\":\"" + pcall +
                              "\",\"output\":\"{\\\"output\\\":\\\"Success. Updated the following files:\\\\nM src/parser.rs\\\\n\\\",\\\"metadata\\\":{\\\"exit_code\\\":0}}\"}");
        completed("{\"type\":\"FileChange\",\"id\":\"" + pcall + "\",\"changes\":{\"/home/dev/project/src/parser" + std::to_string(turn % 7) +
                  ".rs\":{\"type\":\"update\",\"unified_diff\":\"@@\\n-old\\n+new\\n\"}},\"status\":\"completed\"}");
        line("response_item", "{\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"Fixed the parser; " +
                              filler.substr(0, 400) + "\"}]}");
        completed("{\"type\":\"AgentMessage\",\"id\":\"msg\",\"content\":[{\"type\":\"Text\",\"text\":\"Fixed the parser; " +
                  filler.substr(0, 400) + "\"}]}");
        // Raised before the two usage reports below, so the totals include this turn. At turn 3 it
        // is 60000, which gives 30000 cached, 3000 output, 1500 reasoning and 63000 in all: three
        // times the last-turn figures.
        total += 20000;
        usageRecord(total);
        line("event_msg", "{\"type\":\"token_count\",\"info\":{\"total_token_usage\":{\"input_tokens\":" + std::to_string(total) +
                              ",\"cached_input_tokens\":" + std::to_string(total / 2) + ",\"output_tokens\":" + std::to_string(total / 20) +
                              ",\"reasoning_output_tokens\":" + std::to_string(total / 40) + ",\"total_tokens\":" + std::to_string(total + total / 20) +
                              "},\"last_token_usage\":{\"input_tokens\":20000,\"cached_input_tokens\":10000,\"output_tokens\":1000,"
                              "\"reasoning_output_tokens\":500,\"total_tokens\":21000}},\"rate_limits\":{\"primary\":{\"used_percent\":12.0,"
                              "\"window_minutes\":300,\"resets_in_seconds\":3600},\"secondary\":{\"used_percent\":40.0,\"window_minutes\":10080,"
                              "\"resets_in_seconds\":400000},\"plan_type\":\"pro\"}}");
        line("event_msg", R"({"type":"task_complete"})");
    }
    return out;
}

// The files and their byte count are read from disk once per process, so lines appended by the
// rescan benchmark later in that process are not in the count.
struct Home {
    std::string root;
    std::vector<std::string> files;
    int64_t bytes = 0;
};

const Home& home() {
    // A function-local static runs its initializer once, on the first call.
    static Home h = [] {
        Home out;
        out.root = homeFolder();
        const std::string sessions = out.root + "/sessions";
        if (!fs::exists(out.root + "/.complete")) {
            // Without the marker the whole folder is removed, so rollouts left by an interrupted
            // generation cannot mix with the new ones.
            fs::remove_all(out.root);
            // A fixed seed gives the same ids and time steps whenever the home is generated with
            // the same constants.
            std::mt19937_64 rng(42);
            for (int i = 0; i < kSessions; ++i) {
                // Sizes spread from a few KB to a few MB, about 1 GB in all.
                const size_t size = (kTargetBytes / kSessions) * (1 + (i % 9)) / 5;
                // Days run from 01 to 28 and then repeat; the zero is added for the first nine, so
                // index 8 gives "09" and index 9 gives "10".
                const std::string day = sessions + "/2025/09/" + (i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28);
                fs::create_directories(day);
                const std::string id = uuid(rng);
                // The id in the file name is also the one in the session header. It keeps names
                // apart within a day folder, as the date part is the same for all.
                std::ofstream(day + "/rollout-2025-09-15T10-00-00-" + id + ".jsonl", std::ios::binary) << rollout(id, i, size, rng);
            }
            // Written last, so the marker exists only after the loop has run to its end.
            std::ofstream(out.root + "/.complete") << "done\n";
        }
        out.files = CodexProvider::rolloutFiles(out.root).files;
        // Sizes come from disk rather than from the target, so they include turn overshoot and
        // lines appended by earlier runs.
        for (const auto& f : out.files) out.bytes += static_cast<int64_t>(fs::file_size(f));
        return out;
    }();
    return h;
}

// The generated root is passed only as the codex override; the home path is a placeholder.
ProviderContext context() {
    ProviderContext ctx;
    ctx.home = "/nonexistent-home";
    ctx.overrides[AgentID::codex] = home().root;
    return ctx;
}

double peakMB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux reports this in kilobytes. It is a high-water mark for the whole process, so a later
    // benchmark's figure includes the peaks of those before it.
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

double loadAverage() {
    double l[1] = {0};
    // Returns -1 when no sample is available, which cannot be mistaken for an idle machine's 0.
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

void BM_CodexColdScan(benchmark::State& state) {
    const Home& h = home();
    CodexProvider reader;
    auto ctx = context();
    size_t sessions = 0;
    for (auto _ : state) {
        // The empty cache is what makes each round cold for the reader; the operating system may
        // still hold the files in memory.
        auto out = reader.scan(ctx, {});
        sessions = out.sources.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * h.bytes);
    state.counters["files"] = static_cast<double>(h.files.size());
    state.counters["sources"] = static_cast<double>(sessions);
    state.counters["GB"] = static_cast<double>(h.bytes) / 1e9;
    state.counters["peakMB"] = peakMB();
    state.counters["load1"] = loadAverage();
    state.counters["threads"] = FileScanner::defaultConcurrency();
}
// Wall time is used because CPU time would by default cover only the main thread, not work done on
// others.
BENCHMARK(BM_CodexColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CodexOneLineRescan(benchmark::State& state) {
    const Home& h = home();
    CodexProvider reader;
    auto ctx = context();
    std::map<std::string, CachedSource> cache;
    // Fills the cache before timing starts.
    for (auto& s : reader.scan(ctx, {}).sources) cache.emplace(s.key, std::move(s));
    const std::string& target = h.files[h.files.size() / 2];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The temporary stream closes at the end of the statement, so the line is written out
        // before the scan. The modulo keeps the seconds to one digit: round 12 writes "02".
        std::ofstream(target, std::ios::app) << "{\"timestamp\":\"2025-09-20T10:00:0" << (n++ % 10)
                                             << ".000Z\",\"type\":\"event_msg\",\"payload\":{\"type\":\"agent_message\",\"message\":\"more\"}}\n";
        state.ResumeTiming();
        auto out = reader.scan(ctx, cache);
        state.PauseTiming();
        // Exactly one file must be parsed; zero, meaning the append went unnoticed, is an error
        // too.
        if (out.parsedCount != 1) state.SkipWithError("more than the grown file was read");
        // Puts the new state back so that the next round sees only its own append as a change. The
        // key is still intact when it is looked up, because the move takes place in the
        // assignment.
        for (auto& s : out.sources) cache[s.key] = std::move(s);
        state.ResumeTiming();
    }
    state.counters["peakMB"] = peakMB();
    state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_CodexOneLineRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// The floor under the one-line rescan: nothing changed, every file only examined and its cached
// source handed back.
void BM_CodexUnchangedRescan(benchmark::State& state) {
    CodexProvider reader;
    auto ctx = context();
    // Comes before the scan that fills the cache, as the one-line rescan may just have written to
    // this home.
    bench::settleRecentWrites();
    std::map<std::string, CachedSource> cache;
    for (auto& s : reader.scan(ctx, {}).sources) cache.emplace(s.key, std::move(s));
    int64_t resumeBytes = 0;
    // Adds up the resume state held by the cached sources, to show what the cache costs in memory.
    for (const auto& [k, s] : cache) resumeBytes += static_cast<int64_t>(s.resume.bytes().size());
    for (auto _ : state) {
        // The cache is left as it is between rounds, since no file changes and the same sources
        // stay valid.
        auto out = reader.scan(ctx, cache);
        if (out.parsedCount != 0) state.SkipWithError("an unchanged file was read");
        benchmark::DoNotOptimize(out);
    }
    state.counters["resumeMB"] = static_cast<double>(resumeBytes) / 1e6;
    state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_CodexUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
