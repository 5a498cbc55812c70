// Whole ludrel-scan processes over a generated home folder of Claude Code and Codex sessions: the cold
// scan into a fresh index, the rescan with nothing changed, the rescan after one line was appended to
// one log, and the load of a large index in a fresh process. Each iteration starts ludrel-scan as a
// child and reports its wall time, the phases it prints (load, scan, save) and its peak memory
// (getrusage of the reaped child). The home is GeneratedHome's, in its normal mode (dense = 0) and its
// mode of token-dense logs (dense = 1), and its large home of 10,000 sessions (large = 1, about 5.8 GB);
// cpu_ns_per_B is user + system CPU time over the home's bytes, the figure to compare on a shared
// machine.
//
// Beside each whole-process run the bench measures the page-cache floor over the same home: every
// log read with read() into a page-aligned 256 KiB buffer, one byte in 64 touched, on as many
// threads as the scanner parses with (the processors this process may run on), in this process. floor_ms is the
// median of the floors measured just before each run, x_floor the run's wall time over it.
//
//   [LUDREL_SCAN_PROGRAM=path] bench_scan_home [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "GeneratedHome.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;
using bench::Home;
using bench::homeWith;
using bench::readFile;

namespace {

// The clock ludrel-scan is given, so that the generated sessions (dated like the real files) keep
// their resume records.
constexpr const char* kNow = "1797400000";

struct Run {
    double floorMs = 0;  // the page-cache floor measured just before the run
    double wallMs = 0;
    double peakMB = 0;
    double cpuMs = 0;
    double userMs = 0, systemMs = 0;
    int status = 0;
    std::map<std::string, double> phases;  // "load", "scan", "save", "rescan 1", ...
};

// The home's logs, largest first (as the scanner starts its parses).
const std::vector<std::pair<std::string, int64_t>>& logsOf(const Home& home) {
    static std::map<std::string, std::vector<std::pair<std::string, int64_t>>> lists;
    auto& list = lists[home.root.string()];
    if (list.empty()) {
        for (const auto& e : fs::recursive_directory_iterator(home.root))
            if (e.is_regular_file() && e.path().extension() == ".jsonl")
                list.emplace_back(e.path().string(), static_cast<int64_t>(e.file_size()));
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    return list;
}

// How the floor reads a file: read() into a buffer (the floor the scans are set beside), or
// through a mapping of the whole file, its pages faulted in as they are touched or populated when
// mapped, for the choice between the two. And two floors of what any reader of these logs does
// beyond the copy, read() as the first: every line found (memchr: a JSONL log gives no lengths),
// and every line found and each of its bytes looked at once (its quotes counted), the least a
// reader that looks into the lines does.
enum class Reading { read, lines, eachByte, map, mapPopulate };

// The quotes in [from, to), 64 bytes a step into a byte-wide count, which the compiler makes a few
// vector instructions a step: one look at each byte at about the speed of the copy, where a count
// a byte (std::count's) ran at a third of it and would set the floor by the loop's form.
uint64_t quotesIn(const unsigned char* from, const unsigned char* to) {
    uint64_t quotes = 0;
    for (; to - from >= 64; from += 64) {
        unsigned char step = 0;
        for (int k = 0; k < 64; ++k) step += from[k] == '"';
        quotes += step;
    }
    for (; from < to; ++from) quotes += *from == '"';
    return quotes;
}

// The time to read every log of the home from the page cache: read() into a 256 KiB buffer (or
// through a mapping), one byte in 64 touched, on the scanner's number of threads, files handed out
// one at a time.
double pageCacheFloorMs(const Home& home, Reading how = Reading::read) {
    const auto& logs = logsOf(home);
    cpu_set_t set;
    const int threads = ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(2, CPU_COUNT(&set)) : 2;
    std::atomic<std::size_t> next{0};
    std::atomic<uint64_t> touched{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Page-aligned, as the scanner's own chunk buffer is: the kernel's copy into a buffer
            // that is not aligned to 32 bytes runs at a third of its speed, which would leave the
            // floor to where the allocator happened to put it.
            constexpr std::size_t kBuffer = 256 << 10;
            std::unique_ptr<unsigned char, decltype(&std::free)> storage(static_cast<unsigned char*>(std::aligned_alloc(4096, kBuffer)), &std::free);
            unsigned char* const buffer = storage.get();
            uint64_t sum = 0;
            for (std::size_t i; (i = next.fetch_add(1)) < logs.size();) {
                const int fd = ::open(logs[i].first.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                const auto size = static_cast<std::size_t>(logs[i].second);
                if (how == Reading::read) {
                    for (ssize_t n; (n = ::read(fd, buffer, kBuffer)) > 0;)
                        for (ssize_t b = 0; b < n; b += 64) sum += buffer[static_cast<std::size_t>(b)];
                } else if (how == Reading::lines || how == Reading::eachByte) {
                    // A line cut by the buffer's end counts as two: the cost is the same.
                    for (ssize_t n; (n = ::read(fd, buffer, kBuffer)) > 0;) {
                        const unsigned char* at = buffer;
                        const unsigned char* const end = buffer + n;
                        while (at < end) {
                            const auto* nl = static_cast<const unsigned char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
                            const unsigned char* const lineEnd = nl ? nl : end;
                            sum += how == Reading::lines ? 1 : quotesIn(at, lineEnd);
                            at = lineEnd + 1;
                        }
                    }
                } else if (size > 0) {
                    const int flags = MAP_PRIVATE | (how == Reading::mapPopulate ? MAP_POPULATE : 0);
                    void* p = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
                    if (p != MAP_FAILED) {
                        const auto* bytes = static_cast<const unsigned char*>(p);
                        for (std::size_t b = 0; b < size; b += 64) sum += bytes[b];
                        ::munmap(p, size);
                    }
                }
                ::close(fd);
            }
            touched += sum;
        });
    for (auto& t : pool) t.join();
    benchmark::DoNotOptimize(touched.load());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One ludrel-scan process over `home` with the index in `index`, its stderr read for the phases it
// prints.
Run runScan(const fs::path& home, const fs::path& index, std::vector<std::string> extra = {}) {
    // LUDREL_SCAN_PROGRAM names another build of it, for rounds of two builds interleaved.
    const char* program = std::getenv("LUDREL_SCAN_PROGRAM");
    std::vector<std::string> args = {program && *program ? program : LUDREL_SCAN, "--index", index.string(), "--now", kNow};
    args.insert(args.end(), extra.begin(), extra.end());
    const bench::Child child = bench::runChild(args, {{"HOME", home.string()}});
    Run run;
    run.wallMs = child.wallMs;
    run.peakMB = child.peakMB;
    run.cpuMs = child.cpuMs;
    run.userMs = child.userMs;
    run.systemMs = child.systemMs;
    run.status = child.status;
    std::istringstream err(child.err);
    for (std::string line; std::getline(err, line);) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos || line[0] == ' ') continue;
        char* end = nullptr;
        const double ms = std::strtod(line.c_str() + colon + 2, &end);
        if (end && std::string_view(end).starts_with(" ms")) run.phases[line.substr(0, colon)] = ms;
    }
    return run;
}

void report(benchmark::State& state, const std::vector<Run>& runs, const Home& home) {
    if (runs.empty()) return;
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const Run& r : runs) v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["wall_ms"] = median([](const Run& r) { return r.wallMs; });
    state.counters["cpu_ms"] = median([](const Run& r) { return r.cpuMs; });
    state.counters["peak_MB"] = median([](const Run& r) { return r.peakMB; });
    state.counters["floor_ms"] = median([](const Run& r) { return r.floorMs; });
    state.counters["x_floor"] = median([](const Run& r) { return r.wallMs / r.floorMs; });
    state.counters["user_s"] = median([](const Run& r) { return r.userMs / 1e3; });
    state.counters["sys_s"] = median([](const Run& r) { return r.systemMs / 1e3; });
    const double bytes = static_cast<double>(home.bytes);
    state.counters["cpu_ns_per_B"] = median([&](const Run& r) { return r.cpuMs * 1e6 / bytes; });
    state.counters["GB_per_s"] = median([&](const Run& r) { return bytes / 1e9 / (r.wallMs / 1e3); });
    for (const auto& [phase, ms] : runs.front().phases) {
        std::string name = phase;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = median([&phase = phase](const Run& r) { return r.phases.count(phase) ? r.phases.at(phase) : 0.0; });
    }
    state.counters["home_GB"] = static_cast<double>(home.bytes) / 1e9;
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
    for (const Run& r : runs)
        if (r.status != 0) state.SkipWithError("ludrel-scan failed");
}

// This process's folder of indexes, removed when it ends.
fs::path scratchRoot() { return fs::temp_directory_path() / ("ludrel-bench-scan-" + std::to_string(::getpid())); }

fs::path scratch(const std::string& name) {
    fs::path p = scratchRoot() / name;
    fs::remove_all(p);
    fs::create_directories(p.parent_path());
    return p;
}

// The five generated homes: 2,000 and 10,000 sessions, each normal and dense, and the large one,
// 10,000 normal sessions of about 5.8 GB.
void homes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"sessions", "dense", "large"})
        ->Args({2000, 0, 0})
        ->Args({2000, 1, 0})
        ->Args({10000, 0, 0})
        ->Args({10000, 1, 0})
        ->Args({10000, 0, 1});
}

const Home& homeOf(const benchmark::State& state) {
    return homeWith(static_cast<int>(state.range(0)), state.range(1) ? bench::Mode::dense : bench::Mode::normal, state.range(2) != 0);
}

// One whole-process run over `index`, beside the floor measured just before it; the iteration's time
// is the run's wall time (manual time: what the loop does around it does not count).
void timedRun(benchmark::State& state, const Home& home, const fs::path& index, std::vector<Run>& runs) {
    const double floorMs = pageCacheFloorMs(home);
    runs.push_back(runScan(home.root, index));
    runs.back().floorMs = floorMs;
    state.SetIterationTime(runs.back().wallMs / 1e3);
}

// A fresh index: every log read, the index written.
void BM_ColdScan(benchmark::State& state) {
    const Home& home = homeOf(state);
    std::vector<Run> runs;
    for (auto _ : state) timedRun(state, home, scratch("cold"), runs);
    report(state, runs, home);
}
BENCHMARK(BM_ColdScan)->Apply(homes)->Iterations(bench::iterations(3))->UseManualTime()->Unit(benchmark::kMillisecond);

// The index of a cold scan loaded, every log found unchanged, nothing written.
void BM_RescanUnchanged(benchmark::State& state) {
    const Home& home = homeOf(state);
    const fs::path index = scratch("unchanged");
    runScan(home.root, index);
    std::vector<Run> runs;
    for (auto _ : state) timedRun(state, home, index, runs);
    report(state, runs, home);
}
BENCHMARK(BM_RescanUnchanged)->Apply(homes)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

// One line appended to one Claude Code log between runs: that log read on from where it stopped and
// its agent's index written again.
void BM_RescanOneAppended(benchmark::State& state) {
    const Home& home = homeOf(state);
    const fs::path index = scratch("appended");
    runScan(home.root, index);
    std::string last;
    {
        std::istringstream lines(readFile(home.oneClaudeLog));
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"type\":\"user\"") != std::string::npos) last = line;
    }
    std::vector<Run> runs;
    for (auto _ : state) {
        std::ofstream(home.oneClaudeLog, std::ios::app | std::ios::binary) << last << '\n';
        timedRun(state, home, index, runs);
    }
    report(state, runs, home);
}
BENCHMARK(BM_RescanOneAppended)->Apply(homes)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor read five ways, round by round: read() into a buffer, a mapping faulted in page by
// page, a mapping populated at once, and read() with every line found, then with each byte of it
// looked at as well. Each figure is the median of its rounds; ratios are to read().
void BM_PageCacheFloor(benchmark::State& state) {
    const Home& home = homeOf(state);
    pageCacheFloorMs(home);  // the home into the page cache
    std::vector<double> read, map, populate, lines, eachByte;
    for (auto _ : state) {
        read.push_back(pageCacheFloorMs(home, Reading::read));
        map.push_back(pageCacheFloorMs(home, Reading::map));
        populate.push_back(pageCacheFloorMs(home, Reading::mapPopulate));
        lines.push_back(pageCacheFloorMs(home, Reading::lines));
        eachByte.push_back(pageCacheFloorMs(home, Reading::eachByte));
        state.SetIterationTime(read.back() / 1e3);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["read_ms"] = median(read);
    state.counters["map_ms"] = median(map);
    state.counters["map_populate_ms"] = median(populate);
    state.counters["map_x_read"] = median(map) / median(read);
    state.counters["populate_x_read"] = median(populate) / median(read);
    state.counters["lines_ms"] = median(lines);
    state.counters["lines_x_read"] = median(lines) / median(read);
    state.counters["each_byte_ms"] = median(eachByte);
    state.counters["each_byte_x_read"] = median(eachByte) / median(read);
    state.counters["home_GB"] = static_cast<double>(home.bytes) / 1e9;
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_PageCacheFloor)->Apply(homes)->Iterations(bench::iterations(7))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(scratchRoot(), error);  // indexes of tens of megabytes each
    return 0;
}
