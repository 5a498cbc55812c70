// The Cursor Agent command-line reader on a generated home of 2,000 chats, each with a JSON-lines
// transcript log (20 exchanges: a prompt, a reply and an edit with its result) and a chat store
// (store.db: hexadecimal metadata and 20 turns of protobuf blobs), under one of 40 project folders.
// A cold scan (bytes per CPU-second too), a rescan with nothing changed, a rescan after one log
// grew, the full event read of one chat's store, and the peak memory. Generated once into
// /tmp/ludrel-bench-cursor-cli (or $LUDREL_BENCH_CURSOR_CLI) and reused. Run with the allocator as
// the application sets it, where a rescan runs: with glibc's defaults the few megabytes a rescan
// allocates and frees were handed back to the system each time and faulted in again (about 500 page
// faults a rescan), which the application's heap pad and trim threshold spare it.

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "Ludrel/Index/ColdStart.h"
#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/Sha256.h"
#include "Ludrel/Providers/Kit/ProtobufWriter.h"
#include "BenchSmoke.h"

using namespace ludrel;
using ludrel::testing::Pb;

namespace {

const int kChats = bench::scaled(2000);
constexpr int kProjects = 40;
constexpr int kExchanges = 20;

std::string project(int p) { return "/home/dev/work/app-" + std::to_string(p); }
std::string encoded(const std::string& folder) {
    std::string out;
    for (char c : folder.substr(1)) out += c == '/' ? '-' : c;
    return out;
}
std::string logPath(const std::string& root, int c) {
    return root + "/.cursor/projects/" + encoded(project(c % kProjects)) + "/agent-transcripts/chat-" + std::to_string(c) + ".jsonl";
}
std::string storePath(const std::string& root, int c) {
    return root + "/.cursor/chats/" + Md5::hex(project(c % kProjects)) + "/chat-" + std::to_string(c) + "/store.db";
}

std::string exchange(int e) {
    const std::string t = std::to_string(e);
    return R"({"role":"user","message":{"content":[{"type":"text","text":"<user_query>\nAdd the health check )" + t +
           R"( to the router\n</user_query>"}]}})" "\n"
           R"({"role":"assistant","message":{"content":[{"type":"text","text":"I'll add it to the router."},)"
           R"({"type":"tool_use","id":"tu)" + t + R"(","name":"StrReplace","input":{"path":"src/r)" + t +
           R"(.ts","old_string":"export const routes = [","new_string":"export const routes = [\n  health,"}}]}})" "\n"
           R"({"role":"user","message":{"content":[{"type":"tool_result","tool_use_id":"tu)" + t + R"(","content":"ok"}]}})" "\n";
}

void writeStore(const std::string& path, int c) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(2);
    sqlite3_exec(db, "BEGIN; CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB); CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);",
                 nullptr, nullptr, nullptr);
    auto put = [&](const std::string& bytes) {
        const Sha256::Digest d = Sha256::of(bytes);
        const std::string ref(d.begin(), d.end());
        const std::string id = ProtobufLite::hex(ref);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO blobs VALUES (?, ?)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(st, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        return ref;
    };
    const uint64_t t0 = 1760000000000ULL + uint64_t(c) * 3600000ULL;
    Pb root;
    root.text(9, project(c % kProjects)).text(19, "main").varint(26, t0);
    root.msg(5, Pb().varint(1, 40000).varint(2, 200000));
    for (int e = 0; e < kExchanges; ++e) {
        const uint64_t at = t0 + uint64_t(e) * 60000;
        const std::string prompt = put(Pb().text(1, "Add the health check " + std::to_string(e) + " to the router").varint(25, at).bytes());
        const std::string reply = put(Pb().msg(1, Pb().text(1, "I'll add it to the router.").varint(2, at + 5000)).bytes());
        Pb call;
        call.msg(12, Pb().msg(1, Pb().text(1, "src/r" + std::to_string(e) + ".ts"))
                         .msg(2, Pb().msg(1, Pb().text(6, "export const routes = [").text(7, "export const routes = [\n  health,").varint(3, 1))));
        call.text(57, "tu" + std::to_string(e)).varint(59, at + 6000);
        const std::string tool = put(Pb().msg(2, call).bytes());
        root.text(8, put(Pb().msg(1, Pb().text(1, prompt).text(2, reply).text(2, tool)).bytes()));
        root.msg(14, Pb().varint(2, at + 20000).varint(1, 20000));
    }
    const std::string rootRef = put(root.bytes());
    const std::string meta = ProtobufLite::hex(R"({"name":"Chat )" + std::to_string(c) + R"(","mode":"agent","lastUsedModel":"gpt-5",)"
                                               R"("createdAt":)" + std::to_string(t0) + R"(,"latestRootBlobId":")" + ProtobufLite::hex(rootRef) + "\"}");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO meta VALUES ('0', ?)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, meta.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

const std::string& root() {
    static const std::string r = bench::generatedHome("LUDREL_BENCH_CURSOR_CLI", bench::tmp() + "/ludrel-bench-cursor-cli", [](const std::string& r) {
        std::string log;
        for (int e = 0; e < kExchanges; ++e) log += exchange(e);
        for (int c = 0; c < kChats; ++c) {
            std::filesystem::create_directories(std::filesystem::path(logPath(r, c)).parent_path());
            std::ofstream(logPath(r, c), std::ios::binary) << log;
            writeStore(storePath(r, c), c);
        }
    });
    return r;
}

ProviderContext context() {
    return bench::contextAt(root());
}

ScanOutput scan(const std::map<std::string, CachedSource>& cache) {
    const ProviderContext ctx = context();
    return CursorAgentCLI::scan(ctx, ctx.home + "/.cursor", cache, CursorAgentCLI::transcripts(ctx.home + "/.cursor/projects"), {}, {});
}

std::map<std::string, CachedSource> cacheOf(ScanOutput out) {
    std::map<std::string, CachedSource> cache;
    for (auto& s : out.sources) cache[s.key] = std::move(s);
    return cache;
}

int64_t folderBytes(const std::string& folder) {
    int64_t n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) n += static_cast<int64_t>(e.file_size());
    return n;
}

void BM_CursorCLIColdScan(benchmark::State& state) {
    const int64_t bytes = folderBytes(root() + "/.cursor");
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::processCPUSeconds();
        const ScanOutput out = scan({});
        cpu += bench::processCPUSeconds() - before;
        if (out.summaries().size() != size_t(kChats)) state.SkipWithError("not every chat was read");
    }
    state.counters["MBperCPUs"] = static_cast<double>(bytes) * state.iterations() / cpu / 1e6;
    state.counters["peakMB"] = bench::peakMB();
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_CursorCLIColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(3));

void BM_CursorCLIUnchangedRescan(benchmark::State& state) {
    const auto cache = cacheOf(scan({}));
    for (auto _ : state) {
        const ScanOutput out = scan(cache);
        if (out.parsedCount != 0) state.SkipWithError("an unchanged chat was read");
    }
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_CursorCLIUnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// One log grows by an exchange; it is cut back to its generated size at the end.
void BM_CursorCLIOneGrown(benchmark::State& state) {
    auto cache = cacheOf(scan({}));
    const std::string log = logPath(root(), 7);
    const auto size = std::filesystem::file_size(log);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(log, std::ios::binary | std::ios::app) << exchange(100 + n++);
        state.ResumeTiming();
        ScanOutput out = scan(cache);
        state.PauseTiming();
        if (out.parsedCount != 1) state.SkipWithError("more than the grown chat was read");
        cache = cacheOf(std::move(out));
        state.ResumeTiming();
    }
    std::filesystem::resize_file(log, size);
    state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_CursorCLIOneGrown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(20));

// What a transcript of one chat reads: its store at full detail.
void BM_CursorCLIFullEvents(benchmark::State& state) {
    const auto out = scan({});
    const SessionSummary s = out.summaries().front();
    for (auto _ : state) benchmark::DoNotOptimize(CursorAgentCLI::fullEvents(s));
}
BENCHMARK(BM_CursorCLIFullEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(50));

}  // namespace

int main(int argc, char** argv) {
    ColdStart::prepare(false);  // the allocator as the application's warm start sets it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
