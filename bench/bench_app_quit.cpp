// Quitting the application: from the signal that ends it (SIGTERM, which takes the ordinary quit path
// and saves the index) to the reaped process, over a generated home of Claude Code and Codex sessions
// (GeneratedHome's) whose index an earlier run left. Target: under 500 ms.
//
// BM_QuitAfterFirstScans: each round starts `tovarin --report` offscreen, waits for its "first scans
//   done", lets it idle a little (the first publishing and the analytics settle), sends SIGTERM and
//   times the exit. Arg: sessions in the home (40 make about 10 MB; 10,000 the large home of the other
//   whole-process benchmarks).
// BM_QuitDuringColdScan: each round starts without an index (a first launch) over the 10,000-session
//   home and sends SIGTERM the given milliseconds after the start, while the first scan reads (or,
//   on a fast machine, soon after it ended): the scans stop at their next file and each starts a
//   save of what it read, which the quit waits for up to its bound only.
// The report's "index saved in N ms" splits the quit into the quit's own save and the rest (windows,
// workers and the scans' saves, threads and the process's own end). A save the quit's bound cut short
// reports "index not saved": such rounds count in `not_saved` (the next start reads again what it
// held).
//
// BENCH_VERBOSE=1 prints each round. Run it without a network (`unshare -n bench_app_quit`): the application is the real one. Its own
// folders (index, settings, runtime) are made under the temporary folder; the home is only read.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedHome.h"
#include "BenchSmoke.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

fs::path scratch() { return fs::temp_directory_path() / ("ludrel-bench-quit-" + std::to_string(::getpid())); }

std::vector<std::pair<std::string, std::string>> environment(const bench::Home& home, const fs::path& folders) {
    fs::create_directories(folders / "run");
    ::chmod((folders / "run").c_str(), 0700);
    return {{"HOME", home.root.string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"XDG_DATA_HOME", (folders / "data").string()},
            {"XDG_CONFIG_HOME", (folders / "config").string()},
            {"XDG_CACHE_HOME", (folders / "cache").string()},
            {"XDG_RUNTIME_DIR", (folders / "run").string()}};
}

struct Quit {
    bool ok = false;
    double startToScansMs = 0;  // from the fork to "first scans done"
    double quitMs = 0;          // from SIGTERM to the reaped process
    double saveMs = -1;         // the report's "index saved in N ms" (or "not saved")
    bool saved = false;
    std::string why;            // what went wrong, when not ok
};

// Reads what the child wrote into `out` until `marker` appears, the pipe ends or `timeoutMs` passed.
bool readUntil(int fd, std::string& out, const std::string& marker, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (out.find(marker) == std::string::npos) {
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        out.append(buffer, size_t(n));
    }
    return true;
}

// `idleMs` after "first scans done", or, with `afterStartMs` above 0, that long after the start.
Quit runOnce(const bench::Home& home, const fs::path& folders, int idleMs, int afterStartMs = 0) {
    Quit q;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        q.why = "no pipe";
        return q;
    }
    const auto env = environment(home, folders);
    const fs::path errPath = folders / "stderr.txt";
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::string program = TOVARIN_APP, report = "--report";
        char* argv[] = {program.data(), report.data(), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    bool scanned = true;
    if (afterStartMs > 0) {
        ::usleep(useconds_t(afterStartMs) * 1000);
    } else {
        scanned = readUntil(pipeFds[0], out, "tovarin: first scans done", 120'000);
        q.startToScansMs = msBetween(start, Clock::now());
        if (scanned) ::usleep(useconds_t(idleMs) * 1000);
    }
    const auto signalled = Clock::now();
    ::kill(pid, scanned ? SIGTERM : SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    q.quitMs = msBetween(signalled, Clock::now());
    readUntil(pipeFds[0], out, "\xff", 1000);  // the rest, up to the end of the pipe
    ::close(pipeFds[0]);
    for (const std::string said : {"tovarin: index saved in ", "tovarin: index not saved in "})
        if (const auto at = out.find(said); at != std::string::npos) {
            q.saveMs = std::strtod(out.c_str() + at + said.size(), nullptr);
            q.saved = said.find("not") == std::string::npos;
        }
    if (!scanned) q.why = "no \"first scans done\" within 120 s: " + bench::readFile(errPath).substr(0, 300);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) q.why = "the application did not exit cleanly";
    else if (q.saveMs < 0) q.why = "no \"index saved\" in the report";
    q.ok = q.why.empty();
    return q;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_QuitAfterFirstScans(benchmark::State& state) {
    const int sessions = int(state.range(0));
    const bench::Home& home = bench::generate(sessions, sessions <= 2000 ? 256 << 10 : 160 << 10);
    const fs::path folders = scratch() / std::to_string(sessions);
    fs::remove_all(folders);
    // The first run makes the index; the rounds start warm over it, as a user's day does.
    runOnce(home, folders, 0);
    std::vector<double> quit, save, scans;
    for (auto _ : state) {
        const Quit q = runOnce(home, folders, 500);
        if (!q.ok) {
            state.SkipWithError(q.why.c_str());
            break;
        }
        state.SetIterationTime(q.quitMs / 1e3);
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "round: quit %.1f ms (index saved in %.0f ms), first scans done %.0f ms after the start\n",
                         q.quitMs, q.saveMs, q.startToScansMs);
        quit.push_back(q.quitMs);
        save.push_back(q.saveMs);
        scans.push_back(q.startToScansMs);
    }
    state.counters["quit_median_ms"] = median(quit);
    state.counters["quit_max_ms"] = quit.empty() ? -1 : *std::max_element(quit.begin(), quit.end());
    state.counters["save_median_ms"] = median(save);
    state.counters["start_to_scans_ms"] = median(scans);
    state.counters["home_MB"] = double(home.bytes) / 1e6;
    double load[1] = {0};
    if (::getloadavg(load, 1) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_QuitAfterFirstScans)->Arg(40)->Arg(10000)->Iterations(bench::iterations(5))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuitDuringColdScan(benchmark::State& state) {
    const int afterMs = int(state.range(0));
    const bench::Home& home = bench::generate(10000, 160 << 10);
    const fs::path folders = scratch() / ("cold-" + std::to_string(afterMs));
    std::vector<double> quit, save;
    int notSaved = 0;
    for (auto _ : state) {
        fs::remove_all(folders);
        const Quit q = runOnce(home, folders, 0, afterMs);
        if (!q.ok) {
            state.SkipWithError(q.why.c_str());
            break;
        }
        state.SetIterationTime(q.quitMs / 1e3);
        quit.push_back(q.quitMs);
        save.push_back(q.saveMs);
        notSaved += !q.saved;
        if (std::getenv("BENCH_VERBOSE"))
            std::fprintf(stderr, "round: quit %.1f ms (index %s in %.0f ms) %d ms after the start\n", q.quitMs,
                         q.saved ? "saved" : "not saved", q.saveMs, afterMs);
    }
    state.counters["quit_median_ms"] = median(quit);
    state.counters["quit_max_ms"] = quit.empty() ? -1 : *std::max_element(quit.begin(), quit.end());
    state.counters["save_median_ms"] = median(save);
    state.counters["not_saved"] = notSaved;
    double load[1] = {0};
    if (::getloadavg(load, 1) > 0) state.counters["load1"] = load[0];
}
BENCHMARK(BM_QuitDuringColdScan)->Arg(1500)->Arg(3000)->Iterations(bench::iterations(4))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
