// The Kimi reader on a generated home of about 2,000 sessions and 500 MB of event logs (half in the
// share folder's older form, half in Kimi Code's form, with sub-agents): a cold scan on all cores, a
// rescan after one line was appended to one log (only that line is read), a rescan with nothing
// changed, and the peak memory. Also a live transcript of a 50,000-event log followed from its
// cursor after 10 appended lines, against a read of the whole log: the follow must cost about the
// new lines. Generated once into /tmp/ludrel-bench-kimi (or $LUDREL_BENCH_KIMI) and reused.

#include <chrono>
#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Kimi/KimiProvider.h"
#include "Ludrel/Providers/Kimi/KimiRender.h"
#include "Ludrel/Util/Md5.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

const int kSessions = bench::scaled(2000);
// The whole home's budget; context() divides it by kSessions, so unscaled it gives 524,288,000 /
// 2,000 = 262,144 bytes for an average log.
const size_t kTargetBytes = bench::scaledBytes(size_t(500) << 20);

// Wraps a payload in the older form's envelope, with the time in seconds (1.75e9 is written as
// 1750000000.000000). The payload goes in unescaped, so callers must pass finished JSON, and the
// closing line feed keeps it to one event per line.
std::string legacy(double t, const std::string& type, const std::string& payload) {
    return "{\"timestamp\":" + std::to_string(t) + ",\"message\":{\"type\":\"" + type + "\",\"payload\":" + payload + "}}\n";
}
// The newer form's counterpart of legacy(): the time is in whole milliseconds, and the event must
// likewise be finished JSON.
std::string loop(int64_t ms, const std::string& event) {
    return "{\"time\":" + std::to_string(ms) + ",\"type\":\"context.append_loop_event\",\"event\":" + event + "}\n";
}

// One turn of the older form: a prompt, thinking and text chunks, a write whose arguments arrive in
// pieces, its result, usage.
std::string legacyTurn(int session, int turn, double t) {
    // The id ties the ToolResult to its ToolCall. Holding both session and turn number, it stays
    // unique across the generated logs of this form.
    const std::string n = std::to_string(turn), id = "tool_" + std::to_string(session) + "_" + n;
    std::string out = legacy(t, "TurnBegin", "{\"user_input\":\"fix the bug number " + n + " in module " + std::to_string(session) + "\"}") +
                      legacy(t + 1, "StepBegin", "{\"n\":1}") +
                      legacy(t + 2, "ContentPart", "{\"type\":\"think\",\"think\":\"" + bench::filler().substr(0, 300) + "\"}") +
                      legacy(t + 3, "ToolCall", "{\"type\":\"function\",\"id\":\"" + id +
                                                    "\",\"function\":{\"name\":\"WriteFile\",\"arguments\":\"{\\\"path\\\": \\\"src/m" + n + ".py\\\", \"}}");
    // The ToolCall above leaves its arguments string open after the path. The first piece adds the
    // content key and its opening quote, the last adds the closing quote and brace, so the
    // arguments parse as JSON only once all four pieces are joined in order.
    for (int k = 0; k < 4; ++k)
        out += legacy(t + 3, "ToolCallPart", "{\"arguments_part\":\"" + std::string(k ? "" : "\\\"content\\\": \\\"") + bench::filler().substr(0, 200) +
                                                 std::string(k == 3 ? "\\\"}" : "") + "\"}");
    out += legacy(t + 4, "ToolResult", "{\"tool_call_id\":\"" + id + "\",\"return_value\":{\"is_error\":false,\"output\":\"" + bench::filler() + "\"}}") +
           legacy(t + 5, "StatusUpdate", "{\"token_usage\":{\"input_other\":1200,\"output\":85,\"input_cache_read\":3000,\"input_cache_creation\":0}}") +
           legacy(t + 6, "StepBegin", "{\"n\":2}");
    // Chunks of 120 characters start 100 apart, so neighbours overlap by 20. The last starts at
    // 500, and substr throws if the filler is shorter than that.
    for (int k = 0; k < 6; ++k) out += legacy(t + 7, "ContentPart", "{\"type\":\"text\",\"text\":\"" + bench::filler().substr(k * 100, 120) + "\"}");
    // These two lines bring the turn to 19 events, the number liveLog() divides by. Adding or
    // removing an event here means changing that divisor too.
    out += legacy(t + 8, "StatusUpdate", "{\"token_usage\":{\"input_other\":200,\"output\":12,\"input_cache_read\":4200}}") +
           legacy(t + 9, "TurnEnd", "{}");
    return out;
}

// One turn of the newer form, in 15 lines: the prompt, a step with thinking, a file write and its
// result, a step with six text chunks, and a usage record. Arguments arrive whole in the
// tool.call, unlike the pieces of legacyTurn().
std::string codeTurn(int session, int turn, int64_t ms) {
    const std::string n = std::to_string(turn), id = "call_" + std::to_string(session) + "_" + n;
    std::string out = "{\"time\":" + std::to_string(ms) + ",\"type\":\"turn.prompt\",\"input\":\"create page " + n + "\"}\n" +
                      loop(ms + 10, "{\"type\":\"step.begin\"}") +
                      loop(ms + 20, "{\"type\":\"content.part\",\"part\":{\"type\":\"think\",\"think\":\"" + bench::filler().substr(0, 300) + "\"}}") +
                      loop(ms + 30, "{\"type\":\"tool.call\",\"name\":\"WriteFile\",\"toolCallId\":\"" + id + "\",\"args\":{\"path\":\"page" + n +
                                        ".html\",\"content\":\"" + bench::filler() + "\"}}") +
                      loop(ms + 40, "{\"type\":\"tool.result\",\"toolCallId\":\"" + id + "\",\"result\":{\"isError\":false,\"output\":\"" + bench::filler() + "\"}}") +
                      loop(ms + 50, "{\"type\":\"step.end\",\"model\":\"kimi-k2\",\"usage\":{\"inputOther\":800,\"output\":60,\"inputCacheRead\":1000},\"finishReason\":\"tool_use\"}") +
                      loop(ms + 60, "{\"type\":\"step.begin\"}");
    for (int k = 0; k < 6; ++k)
        out += loop(ms + 70, "{\"type\":\"content.part\",\"part\":{\"type\":\"text\",\"text\":\"" + bench::filler().substr(k * 100, 120) + "\"}}");
    // The usage record repeats the turn's totals: 800 + 100 = 900 other input and 60 + 10 = 70
    // output. Adding it to the two step.end counts would count those tokens twice.
    out += loop(ms + 80, "{\"type\":\"step.end\",\"usage\":{\"inputOther\":100,\"output\":10},\"finishReason\":\"end_turn\"}") +
           "{\"time\":" + std::to_string(ms + 90) + ",\"type\":\"usage.record\",\"model\":\"kimi-k2\",\"usage\":{\"inputOther\":900,\"output\":70}}\n";
    return out;
}

// Writes whole turns until the log holds at least `bytes`, so it may run over by part of a turn
// but never ends in the middle of one. A size of zero leaves an empty file.
void writeLog(const std::string& path, bool older, int session, size_t bytes) {
    // An ofstream does not create missing folders. context() also relies on this step when it puts
    // state.json beside the log.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    size_t written = 0;
    for (int turn = 0; written < bytes; ++turn) {
        // Both forms start turns 20 seconds apart and sessions 1,000 seconds apart, once in
        // seconds and once in milliseconds. A turn spans 9 seconds at most, so the times within a
        // log never run backwards.
        const std::string t = older ? legacyTurn(session, turn, 1.75e9 + session * 1000.0 + turn * 20)
                                    : codeTurn(session, turn, int64_t(1.75e12) + session * 1000000 + turn * 20000);
        out << t;
        written += t.size();
    }
}

ProviderContext context() {
    // The static makes the home once per process, on the first call; later calls only build a new
    // context on the same root.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_KIMI", bench::tmp() + "/ludrel-bench-kimi", [](const std::string& r) {
        // With the unscaled mean of 262,144 bytes, the factors 1/5 to 9/5 below give logs from
        // 52,428 to 471,859 bytes.
        const size_t perSession = kTargetBytes / kSessions;
        std::string workDirs;
        for (int s = 0; s < kSessions; ++s) {
            // Sizes from a fifth to nine fifths of the mean.
            const size_t bytes = perSession * (1 + (s % 9)) / 5;
            const std::string sid = "session-" + std::to_string(s);
            if (s % 2 == 0) {
                const std::string cwd = "/home/dev/p" + std::to_string(s % 40);
                // The project folder is named by the MD5 of its path, which cannot be turned back
                // into the path; kimi.json, written at the end, lists the paths themselves.
                const std::string wd = r + "/.kimi/sessions/" + Md5::hex(cwd);
                // Even sessions share the 20 paths p0 to p38, so the first 40 sessions already
                // name every one of them and the limit of 80 leaves none out.
                if (s < 80) workDirs += std::string(workDirs.empty() ? "" : ",") + "{\"path\":\"" + cwd + "\"}";
                // One in five sessions of this form (4, 14, 24 and so on) becomes a sub-agent's
                // log and gets no state.json of its own.
                if (s % 10 == 4) {
                    writeLog(wd + "/session-" + std::to_string(s - 2) + "/subagents/coder" + std::to_string(s) + "/wire.jsonl", true, s, bytes);
                } else {
                    writeLog(wd + "/" + sid + "/wire.jsonl", true, s, bytes);
                    std::ofstream(wd + "/" + sid + "/state.json") << "{\"title\":\"Session " << s << "\",\"title_generate_attempts\":1}";
                }
            } else {
                const std::string agent = s % 10 == 5 ? "helper" : "main";
                writeLog(r + "/.kimi-code/sessions/g" + std::to_string(s % 30) + "/" + sid + "/agents/" + agent + "/wire.jsonl", false, s, bytes);
            }
        }
        std::ofstream(r + "/.kimi/kimi.json") << "{\"work_dirs\":[" << workDirs << "]}";
        std::ofstream(r + "/.kimi/config.toml") << "default_model = \"kimi-k2\"\n";
    });
    return bench::contextAt(root);
}

void BM_KimiColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, KimiProvider(), ctx, ctx.home);
}
BENCHMARK(BM_KimiColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One line appended to one event log: the reader reads that line, not the log.
void BM_KimiAppendedLine(benchmark::State& state) {
    auto ctx = context();
    // The path must match what context() generates: session 6 is even, is not a sub-agent (6 % 10
    // is not 4) and belongs to /home/dev/p6. The appended times start at 1.8e9, later than any
    // generated event.
    bench::appendedRescan(state, KimiProvider(), ctx, ctx.home + "/.kimi/sessions/" + Md5::hex("/home/dev/p6") + "/session-6/wire.jsonl",
                          [](int n) { return legacy(1.8e9 + n, "StepBegin", "{\"n\":9}"); });
}
BENCHMARK(BM_KimiAppendedLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

void BM_KimiUnchangedRescan(benchmark::State& state) { bench::unchangedRescan(state, KimiProvider(), context()); }
BENCHMARK(BM_KimiUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// A live session's transcript: 50,000 events, then 10 more lines read from the cursor.
const std::string& liveLog() {
    static const std::string path = [] {
        const std::string p = bench::generatedHome("LUDREL_BENCH_KIMI_LIVE", bench::tmp() + "/ludrel-bench-kimi-live", [](const std::string& r) {
            std::ofstream out(r + "/wire.jsonl", std::ios::binary);
            // At 19 events a turn this is 50000 / 19 = 2,631 turns, or 49,989 events.
            for (int turn = 0; turn < 50000 / 19; ++turn) out << legacyTurn(1, turn, 1.75e9 + turn * 20);
        });
        return p + "/wire.jsonl";
    }();
    return path;
}

void BM_KimiTranscriptWhole(benchmark::State& state) {
    const std::string& log = liveLog();
    size_t items = 0;
    for (auto _ : state) {
        // Without a cursor the log is read from its start, which gives the cost the follow is
        // compared with.
        auto read = KimiRender::wireTranscript(log, std::string("kimi-k2"), std::nullopt);
        items = read.transcript.items.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["peakMB"] = bench::peakMB();
}
BENCHMARK(BM_KimiTranscriptWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_KimiTranscriptFollow(benchmark::State& state) {
    const std::string& log = liveLog();
    // Lines are appended to a copy, so the shared log keeps its generated length for the whole
    // read and for later runs.
    const std::string copy = log + ".follow";
    // A copy left by an interrupted run would otherwise make copy_file throw.
    std::filesystem::copy_file(log, copy, std::filesystem::copy_options::overwrite_existing);
    // This first full read is outside the timed loop; it only supplies the starting cursor.
    auto read = KimiRender::wireTranscript(copy, std::string("kimi-k2"), std::nullopt);
    std::optional<TranscriptCursor> cursor = std::move(read.cursor);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block closes the stream, which flushes the ten lines to the file before
            // timing resumes and the reader looks for them.
            std::ofstream out(copy, std::ios::binary | std::ios::app);
            for (int k = 0; k < 10; ++k) out << legacy(1.8e9 + n++, "ContentPart", "{\"type\":\"text\",\"text\":\"more \"}");
        }
        state.ResumeTiming();
        auto next = KimiRender::wireTranscript(copy, std::string("kimi-k2"), cursor);
        // Each round continues from the cursor of the one before. Keeping the first cursor would
        // make every round read all lines appended so far, 200 by the twentieth. Only the cursor
        // is moved out, so the transcript is still whole below.
        cursor = std::move(next.cursor);
        benchmark::DoNotOptimize(next.transcript);
    }
    std::filesystem::remove(copy);
    state.counters["peakMB"] = bench::peakMB();
}
BENCHMARK(BM_KimiTranscriptFollow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

}  // namespace

BENCHMARK_MAIN();
