// The Cline reader on a generated home of 1,000 extension tasks (in VS Code's global storage: a UI
// message log, an API history and the task's metadata) and 1,000 command-line sessions (a manifest
// and a message log), about 750 MB: a cold scan on all cores, a rescan after one task's log was
// rewritten (only that task is read again), a rescan with nothing changed, and the peak memory (to
// stay under 400 MB). MB/s of the cold scan is its bytes_per_second counter.
// Generated once into /tmp/ludrel-bench-cline (or $LUDREL_BENCH_CLINE) and reused.

#include <string>

#include "WholeFileBench.h"
#include "Ludrel/Providers/Cline/ClineProvider.h"
#include "BenchSmoke.h"

using namespace ludrel;

namespace {

// Builds JSON text for two kinds of source, extension tasks and command-line sessions, and times
// the reader on them through the shared bench helpers. The text builders depend only on the index
// they get, so the same index gives the same files. context() obtains the home once per process,
// and each benchmark starts with it. The two rescans then settle the folder listings before they
// measure.
const int kTasks = bench::scaled(1000);
const int kSessions = bench::scaled(1000);
// Not passed through scaled(), unlike the counts above: a scaled run has another number of logs,
// but each keeps its full length.
constexpr int kRounds = 60;  // tool rounds per task or session

// Starts and ends with a slash, as it is put between the home's path and a task's folder name
// without separators.
const std::string kTasksDir = "/.config/Code/User/globalStorage/saoudrizwan.claude-dev/tasks/";

// Quotes a string for JSON. Only quotes, backslashes and line feeds are escaped, so the input must
// hold no other control characters. Applied to text that is JSON itself, it nests one document in
// a string of another.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Spreads tasks over 30 folders and rounds over 12 files: path(31, 14) is /srv/app1/src/part2.ts.
// As 12 is a multiple of the four tool kinds in uiLog, a given part meets the same kind each time.
std::string path(int t, int r) { return "/srv/app" + std::to_string(t % 30) + "/src/part" + std::to_string(r % 12) + ".ts"; }

// A UI log: the task, then rounds of a request marker with usage, a reply, a tool (a read, a
// SEARCH/REPLACE edit, a new file) or a command with two chunks of output, and the completion.
std::string uiLog(int t) {
    // Milliseconds, one hour apart per task, by the same formula as taskID, so a task's folder
    // name equals the time of its first message. The LL matters: in 32-bit int the product would
    // overflow from task 597 on.
    const long long start = 1764500000000LL + t * 3600000LL;
    const std::string body(1200, 'x');
    std::string out = "[{\"ts\":" + std::to_string(start) + ",\"type\":\"say\",\"say\":\"task\",\"text\":\"Make module " +
                      std::to_string(t) + " cache its lookups\"}";
    for (int r = 0; r < kRounds; ++r) {
        const std::string ts = std::to_string(start + 1000LL * (r + 1));
        // This is JSON that becomes a string value in the outer log, so it is escaped twice. The
        // line feed is already a backslash and an n here, jsonString doubles the backslash, and
        // only the second parse yields a real line feed.
        const std::string request = "{\"apiProtocol\":\"anthropic\",\"request\":\"<environment_details>\\n# Current Working "
                                    "Directory (/srv/app" + std::to_string(t % 30) + ") Files\\n</environment_details>\","
                                    "\"tokensIn\":2400,\"tokensOut\":180,\"cacheWrites\":400,\"cacheReads\":12000,\"cost\":0.0123}";
        out += ",{\"ts\":" + ts + ",\"type\":\"say\",\"say\":\"api_req_started\",\"text\":" + jsonString(request) + "}";
        out += ",{\"ts\":" + ts + ",\"type\":\"say\",\"say\":\"text\",\"text\":\"Next I look at part " + std::to_string(r) +
               ". " + body + "\",\"reasoning\":\"" + body + "\"}";
        std::string tool;
        // The kinds take turns, which makes 15 reads, 15 edits, 15 new files and 15 commands in 60
        // rounds. The fourth kind leaves the string empty, and that selects the command branch
        // below.
        switch (r % 4) {
            case 0: tool = "{\"tool\":\"readFile\",\"path\":" + jsonString(path(t, r)) + "}"; break;
            case 1:
                tool = "{\"tool\":\"editedExistingFile\",\"path\":" + jsonString(path(t, r)) + ",\"diff\":" +
                       jsonString("<<<<<<< SEARCH\n:start_line:3\n-------\n  return a;\n=======\n  return cache(a) " + body +
                              ";\n>>>>>>> REPLACE") + "}";
                break;
            case 2:
                tool = "{\"tool\":\"newFileCreated\",\"path\":" + jsonString(path(t, r) + ".new") + ",\"content\":" + jsonString(body) + "}";
                break;
            default: break;
        }
        if (!tool.empty()) {
            out += ",{\"ts\":" + ts + ",\"type\":\"ask\",\"ask\":\"tool\",\"text\":" + jsonString(tool) + "}";
        } else {
            out += ",{\"ts\":" + ts + ",\"type\":\"ask\",\"ask\":\"command\",\"text\":\"npm test\"}";
            out += ",{\"ts\":" + ts + ",\"type\":\"ask\",\"ask\":\"command_output\",\"text\":\"PASS " + body + "\"}";
            out += ",{\"ts\":" + ts + ",\"type\":\"ask\",\"ask\":\"command_output\",\"text\":\"Tests: 3 passed\"}";
        }
    }
    // The last round is stamped 60 seconds after the start and the completion 62, so it stays the
    // latest message.
    out += ",{\"ts\":" + std::to_string(start + 1000LL * (kRounds + 2)) +
           ",\"type\":\"say\",\"say\":\"completion_result\",\"text\":\"Cached.HAS_CHANGES\"}]";
    return out;
}

// The API side of the same task, with the same opening request as uiLog. Each round is a read_file
// call and its result, joined by the ids t0 to t59.
std::string apiHistory(int t) {
    const std::string body(1200, 'y');
    std::string out = "[{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"<task>Make module " + std::to_string(t) +
                      " cache its lookups</task>\"}]}";
    for (int r = 0; r < kRounds; ++r) {
        out += ",{\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"" + body + "\"},{\"type\":\"tool_use\",\"id\":\"t" +
               std::to_string(r) + "\",\"name\":\"read_file\",\"input\":{\"path\":" + jsonString(path(t, r)) + "}}]}";
        out += ",{\"role\":\"user\",\"content\":[{\"type\":\"tool_result\",\"tool_use_id\":\"t" + std::to_string(r) +
               "\",\"content\":\"" + body + "\"}]}";
    }
    return out + "]";
}

std::string metadata() {
    return R"({"files_in_context":[],"model_usage":[{"ts":1764500000500,"model_id":"claude-sonnet-4-5","model_provider_id":"anthropic","mode":"act"}]})";
}

std::string manifest(int s) {
    return "{\"cwd\":\"/srv/tool" + std::to_string(s % 30) + "\",\"model\":\"claude-sonnet-4-5\",\"source\":\"cli\","
           "\"status\":\"completed\",\"started_at\":\"2025-11-30T13:56:40Z\",\"ended_at\":\"2025-11-30T14:57:00Z\","
           "\"metadata\":{\"title\":\"Session " + std::to_string(s) + "\"}}";
}

// A session's messages: one request, then per round an assistant message with thinking, text and a
// tool call, and a user message with the result. Even rounds write a file that carries the long
// body, odd ones run a command.
std::string messages(int s) {
    const std::string body(1500, 'z');
    const long long start = 1764510000000LL + s * 3600000LL;
    // The quotes around the mode are escaped by hand, because this text does not go through
    // jsonString.
    std::string out = "{\"messages\":[{\"role\":\"user\",\"ts\":" + std::to_string(start) +
                      ",\"content\":[{\"type\":\"text\",\"text\":\"<user_input mode=\\\"act\\\">Explain build " +
                      std::to_string(s) + "</user_input>\"}]}";
    for (int r = 0; r < kRounds; ++r) {
        const std::string ts = std::to_string(start + 1000LL * (r + 1));
        // Used in both the call and its result, which is how the two are matched. It is unique
        // within one session only.
        const std::string id = "c" + std::to_string(r);
        out += ",{\"role\":\"assistant\",\"ts\":" + ts + ",\"modelInfo\":{\"id\":\"claude-sonnet-4-5\"},\"metrics\":{\"inputTokens\":"
               "9000,\"outputTokens\":80,\"cacheReadTokens\":3000},\"content\":[{\"type\":\"thinking\",\"thinking\":\"" + body +
               "\"},{\"type\":\"text\",\"text\":\"Step " + std::to_string(r) + "\"},{\"type\":\"tool_use\",\"id\":\"" + id +
               "\",\"name\":\"" + (r % 2 ? "run_commands" : "write_to_file") + "\",\"input\":" +
               (r % 2 ? "{\"commands\":[\"make -n\"]}" : "{\"path\":" + jsonString(path(s, r)) + ",\"content\":\"" + body + "\"}") + "}]}";
        out += ",{\"role\":\"user\",\"ts\":" + ts + ",\"content\":[{\"type\":\"tool_result\",\"tool_use_id\":\"" + id +
               "\",\"content\":\"" + body + "\"}]}";
    }
    return out + "]}";
}

std::string taskID(int t) { return std::to_string(1764500000000LL + t * 3600000LL); }

ProviderContext context() {
    // The static makes this happen once per process, at the first benchmark that asks; later calls
    // reuse the path. The lambda receives the root folder and writes the whole home below it.
    static const std::string root = bench::generatedHome("LUDREL_BENCH_CLINE", bench::tmp() + "/ludrel-bench-cline", [](const std::string& r) {
        for (int t = 0; t < kTasks; ++t) {
            const std::string dir = r + kTasksDir + taskID(t);
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/ui_messages.json", std::ios::binary) << uiLog(t);
            std::ofstream(dir + "/api_conversation_history.json", std::ios::binary) << apiHistory(t);
            std::ofstream(dir + "/task_metadata.json", std::ios::binary) << metadata();
        }
        for (int s = 0; s < kSessions; ++s) {
            // Counting from 100000 keeps the ids equally long, s100000 to s100999 for 1,000
            // sessions. The id names the folder and both files in it, so the three must agree.
            const std::string id = "s" + std::to_string(100000 + s);
            const std::string dir = r + "/.cline/data/sessions/" + id;
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/" + id + ".json", std::ios::binary) << manifest(s);
            std::ofstream(dir + "/" + id + ".messages.json", std::ios::binary) << messages(s);
        }
    });
    return bench::contextAt(root);
}

void BM_ClineColdScan(benchmark::State& state) {
    auto ctx = context();
    bench::coldScan(state, ClineProvider(), ctx, ctx.home);
    // Reads the counter after coldScan has run. A counter that was never set reads as 0, so it
    // fails this check too instead of passing unnoticed.
    if (state.counters["sources"] < kTasks + kSessions) state.SkipWithError("the generated tasks and sessions were not all found");
}
BENCHMARK(BM_ClineColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

// One task's UI log rewritten: that task alone is read again.
void BM_ClineOneTaskChanged(benchmark::State& state) {
    auto ctx = context();
    // A task is keyed by its folder's listing: one taken while the home was being written is read again.
    bench::settleListing(ctx.home + kTasksDir);
    bench::settleListing(ctx.home + "/.cline/data/sessions");
    // Task 7 has to be among the generated ones, so kTasks must be at least 8.
    bench::rewrittenRescan(state, ClineProvider(), ctx, ctx.home + kTasksDir + taskID(7) + "/ui_messages.json");
}
BENCHMARK(BM_ClineOneTaskChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(10));

void BM_ClineNothingChanged(benchmark::State& state) {
    auto ctx = context();
    // Both listings need settling here as well: a task read again because of a fresh listing would
    // add parsing to a figure meant for a rescan without any.
    bench::settleListing(ctx.home + kTasksDir);
    bench::settleListing(ctx.home + "/.cline/data/sessions");
    bench::unchangedRescan(state, ClineProvider(), ctx);
}
// With no fixed number of iterations, the library repeats the rescan until the timing is steady
// enough for its minimum time.
BENCHMARK(BM_ClineNothingChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
