// The Claude Code reader over a large generated history: a home folder with 2,000 sessions and about
// 1 GB of logs in Claude Code's format and record mix (generated once into /tmp/ludrel-claude-home-mix, reused when
// present). Measures the cold scan (every log parsed, all cores), the rescan after one appended line
// (through the cache of the scan before, as the session index hands it over), the parse of one large
// log on one core, and the peak memory of the process (ru_maxrss).
//
//   bench_claude [--benchmark_filter=...]      LUDREL_CLAUDE_HOME=<folder> to use another home

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;
namespace fs = std::filesystem;

namespace {

// Generates a synthetic home of JSONL session logs and times the reader on it in four benchmarks.
// Writer turns one seeded random stream into log text; Home writes that text if its marker file is
// missing, then lists the logs and adds up their sizes. Each benchmark calls Home::shared() before
// its timed loop, so generation and listing stay off the clock. Two of them append lines to logs
// of that home, which therefore grows a little from run to run.
const int kSessions = bench::scaled(2000);
// A target, not a limit: session() finishes the turn it is in, and very small shares are raised to
// 4096 bytes, so the logs come to somewhat more.
const int64_t kTotalBytes = static_cast<int64_t>(bench::scaledBytes(size_t(1) << 30));

// ---------------------------------------------------------------- the generated home

class Writer {
public:
    explicit Writer(uint64_t seed) : rng_(seed) {}

    // Text that reads like code or prose, escaped for a JSON string (line feeds, quotes, tabs).
    void text(std::string& out, size_t bytes) {
        // The entries are already escaped (a line feed is a backslash and an n), because the text
        // goes between JSON quotes with no further pass. A new entry with a bare quote, backslash
        // or control character would break its record.
        static const char* words[] = {"return", "const", "value", "if", "(x)", "{", "}", "for", "auto", "=",
                                      "std::string", "\\\"name\\\"", "\\n", "\\t", "parse", "index", "result",
                                      "error", "file", "path", "0x7f", "// note", "session", "+=", "while"};
        // Whole words only, so an escape is never cut in half. The text can run past the requested
        // size by up to 12 characters: the longest word has 11 and the longest separator 2.
        const size_t end = out.size() + bytes;
        while (out.size() < end) {
            out += words[rng_() % (sizeof words / sizeof *words)];
            out += (rng_() % 9 == 0) ? "\\n" : " ";
        }
    }

    // Writes whole turns until the log has reached the requested size, so the last turn overshoots
    // it. The two attachments alone take 8,000 characters or more, which means that a log asked
    // for at 4096 bytes holds exactly one turn.
    std::string session(const std::string& id, const std::string& cwd, int64_t bytes) {
        std::string out;
        // The extra 64 KB takes the overshoot of the last turn without a reallocation: the random
        // text of one turn is at most about 46,500 characters, plus the fixed JSON around it.
        out.reserve(static_cast<size_t>(bytes) + 64 * 1024);
        double t = 1751364000.0 + static_cast<double>(rng_() % 10000000);
        int turn = 0;
        while (static_cast<int64_t>(out.size()) < bytes) {
            // The prompt and the records around it share this time; the answer, the result and the
            // duration follow at 2 to 6 seconds. The next turn begins at least 60 seconds later,
            // so times never run backwards in a log.
            const std::string ts = stamp(t);
            // Ends with a comma, so it must come right after an opening brace and have another
            // field behind it.
            const std::string common = R"("parentUuid":null,"isSidechain":false,"userType":"external","cwd":")" + cwd +
                                       R"(","sessionId":")" + id + R"(","version":"2.0.14","gitBranch":"main",)";
            // The prompt as the recent versions queue it, with the records they write around a
            // request: the largest are the attachments (environment, skills, prompt snapshots).
            const std::string sid = R"("sessionId":")" + id + "\"";
            // The line feed stands in an ordinary literal next to the raw one, since inside a raw
            // string it would be written as a backslash and an n and the record would not end.
            out += R"({"type":"queue-operation","operation":"enqueue","timestamp":")" + ts + "\"," + sid + R"(,"content":"next"})" "\n";
            out += R"({"type":"queue-operation","operation":"dequeue","timestamp":")" + ts + "\"," + sid + "}\n";
            for (const char* kind : {"environment", "prompt_snapshot"}) {
                out += "{" + common + R"("attachment":{"type":")" + kind + R"(","content":")";
                text(out, 4000 + rng_() % 8000);
                out += R"("},"type":"attachment","uuid":")" + uuid() + R"(","timestamp":")" + ts + "\"}\n";
            }
            out += R"({"type":"api-request",)" + sid + R"(,"id":")" + uuid() + R"(","timestamp":")" + ts +
                   R"(","version":"2.1.348","querySource":"sdk","params":{"model":"claude-sonnet-4-5-20250929","max_tokens":32000,"system":")";
            text(out, 600 + rng_() % 600);
            out += "\"}}\n";
            out += R"({"type":"api-request-blob",)" + sid + R"(,"blob":")";
            text(out, 1200 + rng_() % 1200);
            out += "\"}\n";
            out += R"({"type":"api-request-route","provider":"firstParty","credential":"oauth",)" + sid + "}\n";
            // The prompt.
            out += "{" + common + R"("type":"user","message":{"role":"user","content":")";
            text(out, 80 + rng_() % 400);
            out += R"("},"uuid":")" + uuid() + R"(","timestamp":")" + ts + "\"}\n";
            // Thinking, then text and a tool call, one answer over three records.
            const std::string mid = "msg_" + std::to_string(rng_());
            // The message id, the request id and the usage are drawn once per turn and repeated in
            // all three records of the answer. A sum over records, rather than over message ids,
            // would count the tokens of a turn three times.
            const std::string req = "req_" + std::to_string(rng_());
            const std::string usage = R"(,"usage":{"input_tokens":)" + std::to_string(rng_() % 50) +
                                      R"(,"cache_creation_input_tokens":)" + std::to_string(rng_() % 5000) +
                                      R"(,"cache_read_input_tokens":)" + std::to_string(rng_() % 90000) +
                                      R"(,"output_tokens":)" + std::to_string(rng_() % 900) + R"(,"service_tier":"standard"})";
            const std::string head = "{" + common + R"("message":{"id":")" + mid +
                                     R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[)";
            // Closes the content array and the message, then stops inside the open uuid string:
            // whoever appends it must add the uuid, the timestamp and the closing brace.
            const std::string tail = R"(],"stop_reason":null,"stop_sequence":null)" + usage + R"(},"requestId":")" + req +
                                     R"(","type":"assistant","uuid":")";
            out += head + R"({"type":"thinking","thinking":")";
            text(out, 300 + rng_() % 1500);
            out += R"(","signature":"EqQBCkYIBxgCKkB"})" + tail + uuid() + R"(","timestamp":")" + stamp(t + 2) + "\"}\n";
            out += head + R"({"type":"text","text":")";
            text(out, 100 + rng_() % 800);
            out += "\"}" + tail + uuid() + R"(","timestamp":")" + stamp(t + 3) + "\"}\n";
            // Ties the call to its result: the tool_result record below repeats this id as its
            // tool_use_id.
            const std::string call = "toolu_" + std::to_string(rng_());
            // About one call in three is an edit with an old and a new text; the others are reads
            // with a path alone.
            const bool edit = rng_() % 3 == 0;
            const std::string file = cwd + "/src/file" + std::to_string(rng_() % 40) + ".cpp";
            out += head + R"({"type":"tool_use","id":")" + call + R"(","name":")" + (edit ? "Edit" : "Read") +
                   R"(","input":{"file_path":")" + file + "\"";
            if (edit) {
                out += R"(,"old_string":")";
                text(out, 60 + rng_() % 300);
                out += R"(","new_string":")";
                text(out, 60 + rng_() % 300);
                out += "\"";
            }
            // The first two braces close the input object and the tool_use block; the tail goes on
            // with the end of the content array.
            out += "}}" + tail + uuid() + R"(","timestamp":")" + stamp(t + 4) + "\"}\n";
            // The tool's result: a file's content, often several KB.
            out += "{" + common + R"("type":"user","message":{"role":"user","content":[{"tool_use_id":")" + call +
                   R"(","type":"tool_result","content":")";
            text(out, 1000 + rng_() % 14000);
            out += R"("}]},"uuid":")" + uuid() + R"(","timestamp":")" + stamp(t + 5) + "\"}\n";
            out += "{" + common + R"("type":"system","subtype":"turn_duration","durationMs":)" +
                   std::to_string(4000 + rng_() % 60000) + R"(,"uuid":")" + uuid() + R"(","timestamp":")" + stamp(t + 6) +
                   "\"}\n";
            out += R"({"type":"last-prompt","lastPrompt":"next","leafUuid":")" + uuid() + "\"," + sid + "}\n";
            out += R"({"type":"cost-state",)" + sid + R"(,"totalCostUSD":0.027,"totalAPIDuration":78,"modelUsage":{"claude-sonnet-4-5-20250929":{"inputTokens":2451,"outputTokens":421,"cacheReadInputTokens":50,"cacheCreationInputTokens":7}}})" "\n";
            t += 60 + static_cast<double>(rng_() % 900);
            // Only logs of 40 turns or more get a summary record, one for each full 40 turns.
            if (++turn % 40 == 0) out += R"({"type":"summary","summary":"Work on the parser","leafUuid":")" + uuid() + "\"}\n";
        }
        return out;
    }

    // Handed out by reference so that generate() draws the session sizes from the same stream as
    // the text. Another draw anywhere changes everything generated after it.
    std::mt19937_64& rng() { return rng_; }

private:
    // The masks keep each group at its width, as the format sets only a minimum. The fixed 4 and 8
    // take the places of a UUID's version and variant, and the 36 characters with their terminator
    // fit the buffer.
    std::string uuid() {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%08llx-%04llx-4%03llx-8%03llx-%012llx", (unsigned long long)(rng_() & 0xffffffff),
                      (unsigned long long)(rng_() & 0xffff), (unsigned long long)(rng_() & 0xfff),
                      (unsigned long long)(rng_() & 0xfff), (unsigned long long)(rng_() & 0xffffffffffffULL));
        return buf;
    }
    // Formats seconds since the epoch as UTC, to match the Z at the end, with the milliseconds
    // taken from the fraction. The times passed in here are whole seconds, so they come out as
    // .000Z.
    static std::string stamp(double t) {
        const time_t s = static_cast<time_t>(t);
        struct tm tm {};
        gmtime_r(&s, &tm);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec, int((t - std::floor(t)) * 1000));
        return buf;
    }
    std::mt19937_64 rng_;
};

// The home under test, with its logs in sorted order. The list and the byte total are taken once,
// at construction, and do not follow the lines that benchmarks append later.
struct Home {
    std::string home;
    std::vector<std::string> logs;
    int64_t bytes = 0;

    // Built on the first call and kept until the process ends; the private constructor leaves this
    // as the one way to get a Home.
    static Home& shared() {
        static Home h;
        return h;
    }

private:
    Home() {
        const char* env = std::getenv("LUDREL_CLAUDE_HOME");
        home = env ? std::string(env) : bench::tmp() + "/ludrel-claude-home-mix";
        // Marks a finished home. The name is spelled out again in generate(), and both must change
        // together when the generated records change, or an old home is taken for a current one.
        const std::string marker = home + "/.generated-v1";
        if (!fs::exists(marker)) generate();
        for (const auto& e : fs::recursive_directory_iterator(home + "/.claude/projects")) {
            if (!e.is_regular_file() || e.path().extension() != ".jsonl") continue;
            logs.push_back(e.path().string());
            bytes += static_cast<int64_t>(e.file_size());
        }
        // Directory iteration has no fixed order, and the benchmarks pick logs by position, so
        // sorting makes them pick the same log in each run.
        std::sort(logs.begin(), logs.end());
    }

    void generate() {
        fs::remove_all(home);
        Writer w(42);
        // Sizes spread over two orders of magnitude (many small sessions, a few large ones),
        // scaled to the total.
        std::vector<double> weights(kSessions);
        double sum = 0;
        std::uniform_real_distribution<double> u(0, std::log(200.0));
        // The exponent is uniform between 0 and ln 200, so weights run from 1 to 200 with small
        // ones as frequent per factor of size as large ones. Their mean is about 37.6: for 2,000
        // sessions in 1 GiB, logs range from about 14 KB to 2.9 MB.
        for (double& x : weights) sum += (x = std::exp(u(w.rng())));
        for (int i = 0; i < kSessions; ++i) {
            const std::string project = "-home-dev-project" + std::to_string(i % 40);
            const std::string cwd = "/home/dev/project" + std::to_string(i % 40);
            const std::string folder = home + "/.claude/projects/" + project;
            fs::create_directories(folder);
            char id[40];
            // The index leads the id, so ids are unique and sort by index within a project. Index
            // 1 gives 00000001-0000-4000-8000-000000001eef.
            std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", i, i * 7919);
            const int64_t size = static_cast<int64_t>(weights[i] / sum * static_cast<double>(kTotalBytes));
            std::ofstream(folder + "/" + id + ".jsonl", std::ios::binary) << w.session(id, cwd, std::max<int64_t>(size, 4096));
        }
        // Written last, so that a generation broken off halfway leaves no marker and the next run
        // starts over.
        std::ofstream(home + "/.generated-v1") << "ok\n";
    }
};

// Called inside timed loops, which is cheap because the shared home exists by then and only its
// path is copied.
ProviderContext context() {
    ProviderContext ctx;
    ctx.home = Home::shared().home;
    return ctx;
}

// Indexes the sources of one scan by key, in the form the next scan takes as its cache. If a key
// came twice, emplace would keep the first.
std::map<std::string, CachedSource> asCache(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache.emplace(s.key, s);
    return cache;
}

// ru_maxrss is in KB on Linux, hence the division. It is the high-water mark of the whole process:
// it includes earlier benchmarks, and the generation if it ran, so run a benchmark alone through
// the filter to get its own peak.
void reportMemory(benchmark::State& state) {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peakRSS_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    double load[3] = {0, 0, 0};
    // getloadavg returns the number of samples it filled in, or -1 on failure, in which case the
    // counter is left out.
    if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}

// ---------------------------------------------------------------- benchmarks

void BM_ColdScan(benchmark::State& state) {
    Home& home = Home::shared();
    ClaudeProvider reader;
    size_t sessions = 0;
    for (auto _ : state) {
        // The empty cache gives the scan nothing to reuse. The result is destroyed at the end of
        // the loop body, so freeing it is part of the measured time.
        ScanOutput out = reader.scan(context(), {});
        sessions = out.sources.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * home.bytes);
    state.counters["sessions"] = static_cast<double>(sessions);
    state.counters["logs_MB"] = static_cast<double>(home.bytes) / 1e6;
    state.counters["threads"] = FileScanner::defaultConcurrency();
    reportMemory(state);
}
// Wall-clock time, because the work is spread over threads whose CPU time the calling thread's
// clock would miss.
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(3))->UseRealTime();

void BM_RescanAfterOneAppendedLine(benchmark::State& state) {
    Home& home = Home::shared();
    ClaudeProvider reader;
    std::map<std::string, CachedSource> cache = asCache(reader.scan(context(), {}));
    const std::string& log = home.logs[home.logs.size() / 2];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The temporary stream closes at the end of this statement, so the line is in the file
        // before the clock starts again.
        std::ofstream(log, std::ios::app)
            << R"({"type":"user","message":{"role":"user","content":"one more prompt )" << n++
            << R"("},"timestamp":"2025-09-01T10:00:00.000Z","sessionId":"x"})" "\n";
        state.ResumeTiming();
        ScanOutput out = reader.scan(context(), cache);
        state.PauseTiming();
        // Guards the meaning of the figure: with no log parsed the append went unnoticed, and with
        // more than one the cache did not hold.
        if (out.parsedCount != 1) state.SkipWithError("expected exactly one parsed log");
        // The next round then starts from the state just before its own line; building the map is
        // kept off the clock.
        cache = asCache(out);
        state.ResumeTiming();
    }
    reportMemory(state);
}
BENCHMARK(BM_RescanAfterOneAppendedLine)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(20))->UseRealTime();

// The same through the session index, as the application runs it (table copy, install, stats).
void BM_IndexRescanAfterOneAppendedLine(benchmark::State& state) {
    Home& home = Home::shared();
    ClaudeProvider reader;
    // Beside the home, so that benchmarks of two homes at once keep indexes of their own.
    const std::string dir = home.home + "-bench-index";
    // Starting without an old index makes the untimed scan below fill it from all logs, which
    // leaves the loop with just the appended line.
    fs::remove_all(dir);
    SessionIndex index(dir);
    index.scan(reader, context());
    const std::string& log = home.logs[home.logs.size() / 3];
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(log, std::ios::app)
            << R"({"type":"user","message":{"role":"user","content":"index prompt )" << n++
            << R"("},"timestamp":"2025-09-01T10:00:00.000Z"})" "\n";
        state.ResumeTiming();
        auto result = index.scan(reader, context());
        benchmark::DoNotOptimize(result);
    }
    fs::remove_all(dir);
    reportMemory(state);
}
BENCHMARK(BM_IndexRescanAfterOneAppendedLine)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(20))->UseRealTime();

// One large log on one core: the parse and summary alone.
void BM_ParseLargestLog(benchmark::State& state) {
    Home& home = Home::shared();
    std::string largest;
    int64_t size = 0;
    // Sizes are read afresh instead of taken from Home, since other benchmarks may have appended
    // lines by now.
    for (const std::string& log : home.logs) {
        const int64_t s = static_cast<int64_t>(fs::file_size(log));
        if (s > size) {
            size = s;
            largest = log;
        }
    }
    for (auto _ : state) {
        // Calling the static parse directly keeps the folder walk, the cache and the threads of a
        // scan out of the figure.
        auto outcome = ClaudeProvider::parse(largest, "fp", nullptr);
        benchmark::DoNotOptimize(outcome);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["log_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_ParseLargestLog)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Benchmarks run in the order of their registration, so in a full run the cold scan comes before
// the appends.
BENCHMARK_MAIN();
