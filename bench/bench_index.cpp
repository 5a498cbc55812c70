// The session index and the file scanner on generated data: loading a large index, rescanning
// unchanged sources (stat cost only), and rescanning after one line was appended to one source.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Util/BinaryPlist.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;
using namespace ludrel;

namespace {

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Generated data goes to a temporary folder removed at exit, or to $LUDREL_BENCH_DIR, kept (and
// reused by later runs) for profiling.
fs::path benchRoot() {
    static fs::path root = [] {
        if (const char* keep = std::getenv("LUDREL_BENCH_DIR"); keep && *keep) {
            fs::create_directories(keep);
            return fs::path(keep);
        }
        fs::path p = fs::temp_directory_path() / ("ludrel-bench-index-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("ludrel-bench-index-" + std::to_string(::getpid()))); });
        return p;
    }();
    return root;
}

// A summary shaped like a real one of a mid-sized session.
SessionSummary makeSummary(int i, double now) {
    std::string id = "3f2a9c1e-" + std::to_string(100000 + i) + "-4b7d-9e21-0c5a7f3d8b61";
    SessionSummary s(AgentID::claude, id, StorageRef::file("/home/user/.claude/projects/-home-user-src-app/" + id + ".jsonl"));
    s.firstPrompt = "Please refactor the scanner so that it reuses fingerprints and explain the change " + std::to_string(i);
    s.lastPrompt = "Run the tests again and fix what fails";
    s.cwd = "/home/user/src/app" + std::to_string(i % 40);
    s.gitBranch = "main";
    s.source = "cli";
    s.createdAt = now - 3600 - i;
    s.updatedAt = now - i;
    s.activeMs = 1'200'000;
    s.promptCount = 12;
    s.messageCount = 140;
    s.toolCallCount = 60;
    s.toolCounts = {{"Bash", 20}, {"Edit", 15}, {"Read", 18}, {"Grep", 5}, {"Write", 2}};
    s.models = {{"claude-sonnet-4", 55}, {"claude-haiku", 3}};
    s.tokens = TokenUsage{12000, 34000, 900000, 45000, 0};
    s.requests = 58;
    for (int b = 0; b < 4; ++b) {
        UsageBucket u;
        u.slot = 2'000'000 + b;
        u.model = "claude-sonnet-4";
        u.tokens = TokenUsage{3000, 8000, 220000, 11000, 0};
        u.requests = 14;
        s.usage.push_back(u);
        s.activity.push_back(ActivitySlot{2'000'000 + b, 600, 3});
    }
    s.agentVersion = "2.0.14";
    s.sizeBytes = 1'500'000;
    s.searchText = std::string(2000, 'a' + i % 26);
    s.resolveTitle();
    return s;
}

// The reader that returns the sources it is given.
struct FixedReader : AgentProvider {
    AgentDescriptor d = defaultDescriptor(AgentID::claude);
    ScanOutput out;
    const AgentDescriptor& descriptor() const override { return d; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>&) const override { return out; }

    // Returns `count` sources of one session each, with a 512-byte resume record.
    explicit FixedReader(int count) {
        const double now = nowSeconds();
        for (int i = 0; i < count; ++i) {
            SessionSummary s = makeSummary(i, now);
            out.sources.emplace_back(s.storage.path, "1500000|1700000000000|" + std::to_string(i), std::vector<SessionSummary>{s},
                                     CodedData{std::string(512, 'r')});
        }
        out.parsedCount = count;
    }
};

// The whole index folder with one agent of `count` sources, made once per count.
fs::path indexWith(int count) {
    fs::path dir = benchRoot() / ("index-" + std::to_string(count));
    if (fs::exists(dir / "claude.plist")) return dir;
    FixedReader reader(count);
    SessionIndex index(dir.string());
    index.scan(reader, ProviderContext{});
    index.flush();
    return dir;
}

// From opening the index to holding every cached summary, as the application's first paint does.
// Freeing them afterwards is not part of a load and is left out of the time.
void BM_LoadIndex(benchmark::State& state) {
    const int count = bench::scaled(static_cast<int>(state.range(0)));
    fs::path dir = indexWith(count);
    state.counters["fileMiB"] = static_cast<double>(fs::file_size(dir / "claude.plist")) / (1 << 20);
    for (auto _ : state) {
        auto index = std::make_unique<SessionIndex>(dir.string());
        auto summaries = index->cachedSummaries(AgentID::claude);
        if (summaries.size() != static_cast<std::size_t>(count)) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(summaries);
        state.PauseTiming();
        summaries = {};
        index.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadIndex)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same load as the first thing a fresh process does: its heap is not grown yet, so the time
// includes the first touch of every page the records take (costly under virtualisation). One
// iteration per process: run with --benchmark_filter=BM_LoadIndexCold and repeat the process.
void BM_LoadIndexCold(benchmark::State& state) {
    fs::path dir = indexWith(10000);
    static bool used = false;
    std::unique_ptr<SessionIndex> index;
    ludrel::SessionList summaries;  // freed after the timed loop
    for (auto _ : state) {
        if (used) state.SkipWithError("run this benchmark alone in a fresh process");
        used = true;
        index = std::make_unique<SessionIndex>(dir.string());
        summaries = index->cachedSummaries(AgentID::claude);
        benchmark::DoNotOptimize(summaries);
    }
}
BENCHMARK(BM_LoadIndexCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::iterations(1));

// The steps of a load on one thread, to see where its time goes: reading the records' property
// lists into trees, decoding the trees into sources, reading the sources straight from the lists'
// bytes as a load does, and copying the summaries out of a loaded table.
void BM_LoadIndexSteps(benchmark::State& state) {
    fs::path dir = indexWith(10000);
    std::ifstream in(dir / "claude.plist", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    SessionIndex loaded(dir.string());
    loaded.cachedSummaries(AgentID::claude);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
            case 1: {
                // The file's list without its seal; each record is a property list of its own.
                for (const auto& record : Plist::dataElements(std::string_view(bytes).substr(0, bytes.size() - 12))) {
                    Coded tree = Plist::fromBinary(record.value_or(std::string_view()));
                    if (state.range(0) == 1) benchmark::DoNotOptimize(decodeRecord<CachedSource>(std::move(tree)));
                    else benchmark::DoNotOptimize(tree);
                }
                break;
            }
            case 2: benchmark::DoNotOptimize(loaded.cachedSummaries(AgentID::claude)); break;
            case 3:
                for (const auto& record : Plist::dataElements(std::string_view(bytes).substr(0, bytes.size() - 12)))
                    benchmark::DoNotOptimize(Plist::readRecord<CachedSource>(record.value_or(std::string_view())));
                break;
        }
    }
    const char* labels[] = {"property lists of the records", "... and decoded into sources", "copying the summaries out",
                            "sources read in place"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_LoadIndexSteps)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Changed sources encoded into their stored records on one thread, as a save does for each source a
// scan read afresh: bytes out a second. Straight from the records' fields, as a save writes them,
// and through a tree of values, for comparison.
void BM_EncodeRecords(benchmark::State& state) {
    const bool viaTree = state.range(0) == 1;
    const double now = nowSeconds();
    std::vector<CachedSource> sources;
    for (int i = 0; i < 2000; ++i) {
        SessionSummary s = makeSummary(i, now);
        sources.emplace_back(s.storage.path, "1500000|1700000000000|" + std::to_string(i), std::vector<SessionSummary>{s},
                             CodedData{std::string(512, 'r')});
    }
    int64_t bytes = 0;
    for (auto _ : state)
        for (const CachedSource& source : sources) {
            const std::string record = viaTree ? Plist::toBinary(encodeRecord(source)) : Plist::recordToBinary(source);
            bytes += static_cast<int64_t>(record.size());
            benchmark::DoNotOptimize(record.data());
        }
    state.SetBytesProcessed(bytes);
    state.SetLabel(viaTree ? "through a tree" : "straight from the fields");
}
BENCHMARK(BM_EncodeRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first save of an index: every record encoded, the file written whole and synced.
void BM_SaveWhole(benchmark::State& state) {
    const int count = bench::scaled(static_cast<int>(state.range(0)));
    FixedReader reader(count);
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path dir = benchRoot() / "save-whole";
        fs::remove_all(dir);
        auto index = std::make_unique<SessionIndex>(dir.string());
        index->scan(reader, ProviderContext{});
        state.ResumeTiming();
        index->flush();
        state.PauseTiming();
        bytes += static_cast<int64_t>(fs::file_size(dir / "claude.plist"));
        index.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SaveWhole)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(5))->UseRealTime();

// A save after one session was changed in a loaded index: its record appended to the file.
void BM_SaveAppend(benchmark::State& state) {
    fs::path dir = indexWith(10000);
    const double now = nowSeconds();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto index = std::make_unique<SessionIndex>(dir.string());
        index->cachedSummaries(AgentID::claude);
        const std::string id = makeSummary(round % 10000, now).id();
        index->update(AgentID::claude, std::nullopt, id, [round](SessionSummary& s) { s.customTitle = "title " + std::to_string(round); });
        ++round;
        state.ResumeTiming();
        index->flush();
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveAppend)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(20))->UseRealTime();

// A reader over a folder of JSON-lines logs, parsed through the scanner: each line is one message.
struct FolderReader : AgentProvider {
    explicit FolderReader(fs::path folder) : folder(std::move(folder)) {
        for (const auto& e : fs::directory_iterator(this->folder)) keys.push_back(e.path().string());
        std::sort(keys.begin(), keys.end());
    }
    fs::path folder;
    std::vector<std::string> keys;
    AgentDescriptor d = defaultDescriptor(AgentID::claude);
    const AgentDescriptor& descriptor() const override { return d; }
    AgentInstallation detect(const ProviderContext&) const override { return {}; }
    std::vector<std::string> watchPaths(const ProviderContext&) const override { return {}; }
    Transcript transcript(const SessionSummary&, const ProviderContext&) const override { return {}; }
    ScanOutput scan(const ProviderContext&, const std::map<std::string, CachedSource>& cache) const override {
        return FileScanner::scan(keys, cache, FileScanner::defaultConcurrency(),
                                 [](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
                                     std::ifstream in(key, std::ios::binary);
                                     std::string line;
                                     int64_t n = 0;
                                     while (std::getline(in, line)) ++n;
                                     SessionSummary s = makeSummary(static_cast<int>(n), nowSeconds());
                                     s.messageCount = n;
                                     return CachedSource(key, fp, {s});
                                 });
    }
};

fs::path logsWith(int count) {
    fs::path dir = benchRoot() / ("logs-" + std::to_string(count));
    if (fs::exists(dir)) return dir;
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        std::ofstream out(dir / ("s" + std::to_string(i) + ".jsonl"));
        for (int l = 0; l < 20; ++l) out << R"({"type":"user","message":{"content":"hello"}})" << '\n';
    }
    return dir;
}

void BM_RescanUnchanged(benchmark::State& state) {
    const int count = bench::scaled(static_cast<int>(state.range(0)));
    FolderReader reader(logsWith(count));
    SessionIndex index((benchRoot() / "rescan-index").string());
    index.scan(reader, ProviderContext{});
    for (auto _ : state) {
        auto result = index.scan(reader, ProviderContext{});
        if (result.stats.reused != count) state.SkipWithError("not all reused");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RescanUnchanged)->Arg(2000)->Unit(benchmark::kMillisecond);

// The reader's share of the rescan above: the scanner's stats and the copies of the reused sources.
void BM_ScannerAloneUnchanged(benchmark::State& state) {
    const int count = bench::scaled(static_cast<int>(state.range(0)));
    FolderReader reader(logsWith(count));
    const ScanOutput first = reader.scan(ProviderContext{}, {});
    std::map<std::string, CachedSource> cache;
    for (const auto& s : first.sources) cache.emplace(s.key, s);
    for (auto _ : state) {
        auto out = reader.scan(ProviderContext{}, cache);
        if (out.reusedCount != count) state.SkipWithError("not all reused");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ScannerAloneUnchanged)->Arg(2000)->Unit(benchmark::kMillisecond);

// The stat calls alone.
void BM_FingerprintsAlone(benchmark::State& state) {
    FolderReader reader(logsWith(static_cast<int>(state.range(0))));
    for (auto _ : state)
        for (const auto& key : reader.keys) benchmark::DoNotOptimize(FileScanner::fingerprint(key));
}
BENCHMARK(BM_FingerprintsAlone)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RescanOneAppended(benchmark::State& state) {
    const int count = bench::scaled(static_cast<int>(state.range(0)));
    fs::path logs = logsWith(count);
    FolderReader reader(logs);
    SessionIndex index((benchRoot() / "append-index").string());
    index.scan(reader, ProviderContext{});
    const fs::path target = logs / "s7.jsonl";
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(target, std::ios::app) << R"({"type":"assistant","message":{"content":"ok"}})" << '\n';
        state.ResumeTiming();
        auto result = index.scan(reader, ProviderContext{});
        if (result.stats.parsed != 1) state.SkipWithError("expected one parse");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RescanOneAppended)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
