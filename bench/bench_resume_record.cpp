// The encoding of the resume records a cold scan leaves in every cached source, in this process: the
// Claude Code and Codex builders a first scan of a generated home (bench/GeneratedHome.h, 2,000
// sessions, normal and dense) leaves, each written again as the resume record the scan stores
// (Plist::recordToBinary), and the append mark of a log (AppendMark::fnv over its first 4,096 and its
// last 256 bytes). One iteration encodes every record of the agent; us_per_record is its time over the
// records. A record that does not come back as the bytes the scan stored stops the bench.
//
//   bench_resume_record [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "GeneratedHome.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexResume.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Util/AppendMark.h"

using namespace ludrel;

namespace {

// The clock of the scan, so that the generated sessions (dated like the real files) keep their resume
// records, as in bench_scan_home.
constexpr double kNow = 1797400000;

// The agent's resume records in the home, decoded, beside the bytes the scan stored; read once a home.
template <class Resume>
struct Records {
    std::vector<Resume> decoded;
    std::vector<std::string> stored;
};

template <class Resume>
const Records<Resume>& recordsOf(AgentID agent, bool dense) {
    static std::map<bool, Records<Resume>> read;
    auto it = read.find(dense);
    if (it != read.end()) return it->second;
    const bench::Home& home = bench::homeWith(2000, dense ? bench::Mode::dense : bench::Mode::normal);
    ProviderContext context = ProviderContext::current();
    context.home = home.root.string();
    context.now = kNow;
    Records<Resume> records;
    for (const CachedSource& source : ProviderRegistry::provider(agent)->scan(context, {}).sources) {
        std::optional<Resume> resume = ResumeCodec::decode<Resume>(source.resume);
        if (!resume) continue;
        records.decoded.push_back(std::move(*resume));
        records.stored.emplace_back(source.resume.bytes());
    }
    return read.emplace(dense, std::move(records)).first->second;
}

template <class Resume>
void encodeAll(benchmark::State& state, AgentID agent) {
    const Records<Resume>& records = recordsOf<Resume>(agent, state.range(0) != 0);
    if (records.decoded.empty()) {
        state.SkipWithError("no resume records");
        return;
    }
    for (std::size_t i = 0; i < records.decoded.size(); ++i)
        if (Plist::recordToBinary(records.decoded[i]) != records.stored[i]) {
            state.SkipWithError("a record encodes to other bytes than the scan stored");
            return;
        }
    std::size_t bytes = 0;
    for (auto _ : state)
        for (const Resume& record : records.decoded) {
            std::string encoded = Plist::recordToBinary(record);
            bytes += encoded.size();
            benchmark::DoNotOptimize(encoded);
        }
    const double count = static_cast<double>(records.decoded.size());
    state.counters["us_per_record"] = benchmark::Counter(count * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["records"] = count;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}

void BM_EncodeClaudeResume(benchmark::State& state) { encodeAll<ClaudeResume>(state, AgentID::claude); }
BENCHMARK(BM_EncodeClaudeResume)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeCodexResume(benchmark::State& state) { encodeAll<CodexResume>(state, AgentID::codex); }
BENCHMARK(BM_EncodeCodexResume)->ArgName("dense")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The mark of a log longer than its head: FNV-1a over 4,096 bytes and over 256 bytes.
void BM_AppendMarkHashes(benchmark::State& state) {
    std::string bytes(AppendMark::kHeadBytes + AppendMark::kTailBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>("{\"type\":\"assistant\",\"x\":1}\n"[i % 28]);
    const std::string_view head = std::string_view(bytes).substr(0, AppendMark::kHeadBytes);
    const std::string_view tail = std::string_view(bytes).substr(AppendMark::kHeadBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AppendMark::fnv(head));
        benchmark::DoNotOptimize(AppendMark::fnv(tail));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AppendMarkHashes);

}  // namespace

BENCHMARK_MAIN();
