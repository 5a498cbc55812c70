// Throughput of reading an agent's JSON-lines log: the line reader alone, the reader with every
// line parsed into a JSONObject, and a plain read() of the same file for comparison. The log
// (~100 MB of Claude Code-like records) is generated at start-up in a temporary folder.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "Ludrel/Util/JSONL.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// Owns the generated log and its temporary folder for the life of the process. The benchmarks
// share one instance, so their rates are over the same bytes.
class Log {
public:
    // The log is written on the first call, which each benchmark makes before its timed loop, so
    // generating it is never measured. Being a function static, it is destroyed at normal exit,
    // and the folder goes with it.
    static Log& shared() {
        static Log log;
        return log;
    }
    const std::string& path() const { return path_; }
    int64_t size() const { return size_; }
    ~Log() { std::filesystem::remove_all(dir_); }

private:
    Log() {
        // mkdtemp writes the chosen name over the six X's in place, so the template has to be a
        // mutable string.
        std::string tmpl = bench::tmp() + "/ludrel-bench-XXXXXX";
        dir_ = ::mkdtemp(tmpl.data());
        path_ = dir_ + "/session.jsonl";
        // Needs path_ set. Its stream is closed when it returns, so the size read next counts
        // everything written, with nothing left in a buffer.
        generate();
        size_ = static_cast<int64_t>(std::filesystem::file_size(path_));
    }

    // The fixed seed makes a build generate the same log on every run. All the helpers draw from
    // this one sequence, so one more or one fewer draw changes every record after it.
    std::mt19937_64 rng{42};

    // Both ends are included and lo must not exceed hi: pick(20, 600) is 20 + rng() % 581, so 20
    // to 600.
    size_t pick(size_t lo, size_t hi) { return lo + rng() % (hi - lo + 1); }
    std::string hex(size_t n) {
        static const char* d = "0123456789abcdef";
        std::string s(n, '0');
        for (auto& c : s) c = d[rng() % 16];
        return s;
    }
    std::string uuid() { return hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12); }
    // Prose and code with the escapes real transcripts carry.
    std::string text(size_t n) {
        // The backslashes are doubled so that the file gets the JSON escape: "\\n" writes a
        // backslash and an n, never a real line break, which would split the record in two. Two of
        // the words are not ASCII, so that multi-byte UTF-8 occurs too.
        static const char* words[] = {"the", "function", "returns", "\\\"value\\\"", "file", "src/main.cpp", "\\n",
                                      "let", "x", "=", "{", "}", "error:", "tests", "passed", "\\t", "über", "✓",
                                      "const", "std::string", "README.md", "cargo", "build", "=>", "// TODO"};
        std::string s;
        // n counts bytes, not characters. The last word starts below n and the longest is 12 bytes
        // plus its space, so the text ends at n + 12 at most and the reserve is enough.
        s.reserve(n + 16);
        while (s.size() < n) {
            s += words[rng() % (sizeof words / sizeof *words)];
            s += ' ';
        }
        return s;
    }
    // Wraps a message in the fields the user and assistant records share, and ends the line.
    // `message` is inserted as ready JSON, not escaped; `extra` must be empty or start with a
    // comma. Minutes and seconds are drawn from 10 to 59, which keeps them at two digits without
    // padding; they are random, so timestamps don't rise through the file.
    std::string envelope(const char* type, const std::string& message, const std::string& extra = "") {
        return "{\"parentUuid\":\"" + uuid() + "\",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"/home/dev/projects/ledger\","
               "\"sessionId\":\"3f2b6c1e-8d4a-4f7b-9e21-5c0d7a9b1f34\",\"version\":\"1.0.51\",\"gitBranch\":\"main\",\"type\":\"" +
               type + "\",\"message\":" + message + extra + ",\"uuid\":\"" + uuid() +
               "\",\"timestamp\":\"2025-07-01T10:" + std::to_string(10 + rng() % 50) + ":" + std::to_string(10 + rng() % 50) +
               ".123Z\"}\n";
    }
    // Gives a bare "usage" member without surrounding braces, to be placed inside a message. Its
    // output_tokens is the number the parsing benchmarks add up.
    std::string usage() {
        return "\"usage\":{\"input_tokens\":" + std::to_string(pick(1, 50)) + ",\"cache_creation_input_tokens\":" +
               std::to_string(pick(0, 5000)) + ",\"cache_read_input_tokens\":" + std::to_string(pick(1000, 90000)) +
               ",\"output_tokens\":" + std::to_string(pick(10, 4000)) + ",\"service_tier\":\"standard\"}";
    }
    std::string record() {
        // Of ten values, 0 and 1 give a prompt, 2 to 4 an assistant message, 5 to 8 a tool result
        // and 9 a summary: about 20, 30, 40 and 10 percent of the records.
        const size_t kind = rng() % 10;
        if (kind < 2) {  // user prompt
            return envelope("user", "{\"role\":\"user\",\"content\":\"" + text(pick(20, 600)) + "\"}");
        }
        if (kind < 5) {  // assistant text + tool_use
            std::string content = "[{\"type\":\"text\",\"text\":\"" + text(pick(40, 1500)) + "\"}";
            // About half of the assistant messages also carry an edit, as a second item of the
            // content array.
            if (rng() % 2) {
                content += ",{\"type\":\"tool_use\",\"id\":\"toolu_" + hex(24) +
                           "\",\"name\":\"Edit\",\"input\":{\"file_path\":\"/home/dev/projects/ledger/src/lib.rs\",\"old_string\":\"" +
                           text(pick(50, 800)) + "\",\"new_string\":\"" + text(pick(50, 800)) + "\"}}";
            }
            content += "]";
            return envelope("assistant", "{\"id\":\"msg_" + hex(24) + "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":"
                                         "\"claude-sonnet-4-20250514\",\"content\":" + content +
                                         ",\"stop_reason\":null,\"stop_sequence\":null," + usage() + "}",
                            ",\"requestId\":\"req_" + hex(24) + "\"");
        }
        if (kind < 9) {  // tool result, sometimes large
            // About one result in twenty is 20,000 to 200,000 bytes long, so the reader also meets
            // lines far longer than the usual few thousand bytes.
            const size_t n = rng() % 20 == 0 ? pick(20000, 200000) : pick(100, 6000);
            const std::string out = text(n);
            return envelope("user",
                            "{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"toolu_" + hex(24) +
                                "\",\"type\":\"tool_result\",\"content\":\"" + out + "\",\"is_error\":false}]}",
                            ",\"toolUseResult\":{\"stdout\":\"" + out.substr(0, out.size() / 4) +
                                "\",\"stderr\":\"\",\"interrupted\":false,\"isImage\":false}");
        }
        // Has no message, so it costs the parsing benchmarks a parse but adds no tokens.
        return "{\"type\":\"summary\",\"summary\":\"" + text(pick(20, 80)) + "\",\"leafUuid\":\"" + uuid() + "\"}\n";
    }
    void generate() {
        std::ofstream out(path_, std::ios::binary);
        size_t written = 0;
        // 100 << 20 is 104,857,600 bytes. The check comes before each record, so the last one is
        // written whole and the file ends a little above that.
        while (written < (size_t(100) << 20)) {
            const std::string r = record();
            out << r;
            written += r.size();
        }
    }

    std::string dir_, path_;
    int64_t size_ = 0;
};

// The baseline: the same file in pieces of the line reader's own chunk size, without looking for
// lines. The buffer is allocated once, outside the timing, while opening and closing the file are
// timed.
void plainRead(benchmark::State& state) {
    const Log& log = Log::shared();
    std::unique_ptr<char[]> buffer(new char[JSONL::kChunkBytes]);
    for (auto _ : state) {
        const int fd = ::open(log.path().c_str(), O_RDONLY | O_CLOEXEC);
        int64_t total = 0;
        ssize_t n;
        while ((n = ::read(fd, buffer.get(), size_t(JSONL::kChunkBytes))) > 0) total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * log.size());
}

// The cost of finding the lines: the callback only counts them, so the gap to plainRead is the
// reader's own work.
void linesOnly(benchmark::State& state) {
    const Log& log = Log::shared();
    for (auto _ : state) {
        int64_t lines = 0;
        auto r = JSONL::forEachLine(log.path(), 0, [&](std::string_view) {
            ++lines;
            return true;
        });
        benchmark::DoNotOptimize(r.committedOffset);
        // Assigned, not added, in each iteration, so it reports the lines of one pass whatever the
        // iteration count.
        state.counters["lines"] = double(lines);
    }
    state.SetBytesProcessed(state.iterations() * log.size());
}

// What a reader does: every line into a JSONObject, then a few getters.
void linesAndObjects(benchmark::State& state) {
    const Log& log = Log::shared();
    for (auto _ : state) {
        int64_t tokens = 0;
        JSONL::forEachLine(log.path(), 0, [&](std::string_view line) {
            // A line that gives no object is skipped, and a record without message, usage or
            // output_tokens adds nothing; in this log only assistant records have all three.
            if (auto o = JSONL::object(line)) {
                if (const JSONObject* m = o->dict("message"))
                    if (const JSONObject* u = m->dict("usage")) tokens += u->int_("output_tokens").value_or(0);
            }
            return true;
        });
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * log.size());
}

// The same without the copy JSONL::object makes: the reader's lines are already padded.
void linesAndObjectsPadded(benchmark::State& state) {
    const Log& log = Log::shared();
    for (auto _ : state) {
        int64_t tokens = 0;
        JSONL::forEachLine(log.path(), 0, [&](std::string_view line) {
            // Parses in place and relies on the padding behind the reader's lines, so a view from
            // elsewhere must not be passed here without it. The path lookup stands in for the
            // chain of getters in linesAndObjects and reaches the same number.
            if (auto v = JSONText::parsePadded(line))
                if (const JSONObject* o = v->object())
                    if (auto t = o->at({"message", "usage", "output_tokens"})) tokens += t->int_().value_or(0);
            return true;
        });
        benchmark::DoNotOptimize(tokens);
    }
    // Bytes of one pass times the passes, which the library turns into a rate to compare with the
    // other three.
    state.SetBytesProcessed(state.iterations() * log.size());
}

}  // namespace

// Real time makes the rates count time spent waiting for the file, which CPU time would leave out.
BENCHMARK(plainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linesAndObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(linesAndObjectsPadded)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
