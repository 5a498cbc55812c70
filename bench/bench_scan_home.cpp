// Whole ludrel-scan processes over a generated home folder of Claude Code and Codex sessions: the cold
// scan into a fresh index, the rescan with nothing changed, the rescan after one line was appended to
// one log, and the load of a large index in a fresh process. Each iteration starts ludrel-scan as a
// child and reports its wall time, the phases it prints (load, scan, save) and its peak memory
// (getrusage of the reaped child).
//
// The logs are made from the agents' own files in the shared real files (Claude Code's and Codex's
// "long" runs): every generated session repeats a real session's records, its ids made unique per
// copy, so the record mix is what users' files hold. Half the sessions are Claude Code's, half
// Codex's; sizes spread over two orders of magnitude. A home is generated once into
// /tmp/ludrel-bench-home-<sessions> (or $LUDREL_BENCH_HOME_DIR/<sessions>) and reused.
//
//   bench_scan_home [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The clock ludrel-scan is given, so that the generated sessions (dated like the real files) keep
// their resume records.
constexpr const char* kNow = "1797400000";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

fs::path onlyFile(const fs::path& folder, const std::string& extension) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == extension) return e.path();
    std::fprintf(stderr, "bench_scan_home: no %s file under %s\n", extension.c_str(), folder.c_str());
    std::exit(2);
}

// A real log cut into pieces: literal text, the session's id, its working folder, and other ids
// (runs of 16 or more letters, digits, '-' or '_' holding a digit: uuids, message ids, signatures),
// which each copy changes so that no two records share one.
class Template {
public:
    Template(std::string text, const std::string& sessionID, const std::string& cwd, std::size_t headerLines)
        : text_(std::move(text)) {
        std::size_t lines = 0, i = 0;
        auto isID = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
        while (i < text_.size()) {
            std::vector<Piece>& into = lines < headerLines ? header_ : body_;
            if (text_.compare(i, sessionID.size(), sessionID) == 0) {
                into.push_back({i, sessionID.size(), Kind::session});
                i += sessionID.size();
            } else if (text_.compare(i, cwd.size(), cwd) == 0) {
                into.push_back({i, cwd.size(), Kind::cwd});
                i += cwd.size();
            } else if (isID(text_[i]) && (i == 0 || !isID(text_[i - 1]))) {
                std::size_t end = i;
                bool digit = false;
                while (end < text_.size() && isID(text_[end])) digit |= std::isdigit(static_cast<unsigned char>(text_[end++]));
                literal(into, i, end - i, digit && end - i >= 16 ? Kind::id : Kind::literal);
                i = end;
            } else {
                if (text_[i] == '\n') ++lines;
                literal(into, i, 1, Kind::literal);
                ++i;
            }
        }
        for (const Piece& p : body_) bodyBytes_ += p.length;
    }

    std::size_t bodyBytes() const { return bodyBytes_; }

    // The header once, then `copies` copies of the body.
    void write(std::ostream& out, const std::string& sessionID, const std::string& cwd, uint64_t seed, std::size_t copies) const {
        std::string buffer;
        emit(buffer, header_, sessionID, cwd, seed);
        for (std::size_t c = 0; c < copies; ++c) {
            emit(buffer, body_, sessionID, cwd, seed * 1000003 + c);
            out << buffer;
            buffer.clear();
        }
    }

private:
    enum class Kind { literal, session, cwd, id };
    struct Piece {
        std::size_t offset, length;
        Kind kind;
    };

    void literal(std::vector<Piece>& into, std::size_t at, std::size_t length, Kind kind) {
        if (kind == Kind::literal && !into.empty() && into.back().kind == Kind::literal && into.back().offset + into.back().length == at)
            into.back().length += length;
        else into.push_back({at, length, kind});
    }

    void emit(std::string& out, const std::vector<Piece>& pieces, const std::string& sessionID, const std::string& cwd,
              uint64_t copy) const {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06llx", static_cast<unsigned long long>((copy * 0x9E3779B97F4A7C15ull) >> 40) & 0xffffff);
        for (const Piece& p : pieces) {
            switch (p.kind) {
                case Kind::literal: out.append(text_, p.offset, p.length); break;
                case Kind::session: out += sessionID; break;
                case Kind::cwd: out += cwd; break;
                case Kind::id:
                    out.append(text_, p.offset, p.length - 6);
                    out.append(suffix, 6);
                    break;
            }
        }
    }

    std::string text_;
    std::vector<Piece> header_, body_;
    std::size_t bodyBytes_ = 0;
};

std::string sessionID(int agent, int i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-%04x-4000-8000-%012x", i, agent, i * 7919);
    return id;
}

struct Home {
    fs::path root;
    int64_t bytes = 0;
    fs::path oneClaudeLog;
};

// About `bytesPerSession` a session on average.
Home generate(int sessions, int64_t bytesPerSession) {
    const char* base = std::getenv("LUDREL_BENCH_HOME_DIR");
    Home home;
    home.root = base && *base ? fs::path(base) / std::to_string(sessions) : fs::path("/tmp/ludrel-bench-home-" + std::to_string(sessions));
    const fs::path marker = home.root / ".generated-v1";
    const fs::path claudeProjects = home.root / ".claude/projects";
    if (!fs::exists(marker)) {
        fs::remove_all(home.root);
        const fs::path real = TOVARIN_REALFILES;
        const fs::path claudeLog = onlyFile(real / "claude/long/home/.claude/projects", ".jsonl");
        const fs::path codexLog = onlyFile(real / "codex/long/home/.codex/sessions", ".jsonl");
        const std::string realCwd = "/home/dev/rd/claude/long/ws/claude-long-demo";
        const std::string codexCwd = "/home/dev/rd/codex/long/ws/codex-long-demo";
        // Claude Code's log repeats as a whole; Codex's session header (its first line) is written once.
        const Template claude(readFile(claudeLog), claudeLog.stem().string(), realCwd, 0);
        const std::string codexID = codexLog.stem().string().substr(codexLog.stem().string().size() - 36);
        const Template codex(readFile(codexLog), codexID, codexCwd, 1);

        std::mt19937_64 rng(42);
        std::vector<double> weights(static_cast<std::size_t>(sessions));
        double sum = 0;
        std::uniform_real_distribution<double> u(0, std::log(200.0));
        for (double& x : weights) sum += (x = std::exp(u(rng)));
        for (int i = 0; i < sessions; ++i) {
            const double size = weights[static_cast<std::size_t>(i)] / sum * static_cast<double>(bytesPerSession) * sessions;
            const int project = i % 40;
            const std::string cwd = "/home/dev/project" + std::to_string(project);
            if (i % 2 == 0) {
                const std::string id = sessionID(1, i);
                const fs::path folder = claudeProjects / ("-home-dev-project" + std::to_string(project));
                fs::create_directories(folder);
                std::ofstream out(folder / (id + ".jsonl"), std::ios::binary);
                claude.write(out, id, cwd, static_cast<uint64_t>(i), std::max<std::size_t>(1, static_cast<std::size_t>(size / claude.bodyBytes())));
            } else {
                const std::string id = sessionID(2, i);
                char day[8];
                std::snprintf(day, sizeof day, "%02d", 1 + i % 28);
                const fs::path folder = home.root / ".codex/sessions/2026/11" / day;
                fs::create_directories(folder);
                std::ofstream out(folder / ("rollout-2026-11-" + std::string(day) + "T03-30-34-" + id + ".jsonl"), std::ios::binary);
                codex.write(out, id, cwd, static_cast<uint64_t>(i), std::max<std::size_t>(1, static_cast<std::size_t>(size / codex.bodyBytes())));
            }
        }
        std::ofstream(marker) << "ok\n";
    }
    for (const auto& e : fs::recursive_directory_iterator(home.root))
        if (e.is_regular_file() && e.path().extension() == ".jsonl") {
            home.bytes += static_cast<int64_t>(e.file_size());
            if (home.oneClaudeLog.empty() && e.path().string().find("/.claude/") != std::string::npos) home.oneClaudeLog = e.path();
        }
    return home;
}

const Home& homeWith(int sessions) {
    static std::map<int, Home> homes;
    auto it = homes.find(sessions);
    if (it == homes.end()) {
        // 2,000 sessions make about 1 GB; the 10,000-session home is for the index's size, with
        // smaller logs so that it fits in the page cache beside other work.
        it = homes.emplace(sessions, generate(sessions, sessions <= 2000 ? 535 << 10 : 160 << 10)).first;
    }
    return it->second;
}

struct Run {
    double wallMs = 0;
    double peakMB = 0;
    double cpuMs = 0;
    int status = 0;
    std::map<std::string, double> phases;  // "load", "scan", "save", "rescan 1", ...
};

// One ludrel-scan process over `home` with the index in `index`; stdout is thrown away, stderr read
// for the phases it prints.
Run runScan(const fs::path& home, const fs::path& index, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {LUDREL_SCAN, "--index", index.string(), "--now", kNow};
    args.insert(args.end(), extra.begin(), extra.end());
    const fs::path errPath = fs::temp_directory_path() / ("bench-scan-home-" + std::to_string(::getpid()) + ".err");
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(devnull, 1);
        ::dup2(err, 2);
        ::setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Run run;
    struct rusage ru {};
    ::wait4(pid, &run.status, 0, &ru);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = static_cast<double>(ru.ru_maxrss) / 1024.0;
    run.cpuMs = (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
                 static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
    std::istringstream err(readFile(errPath));
    fs::remove(errPath);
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
    for (const auto& [phase, ms] : runs.front().phases) {
        std::string name = phase;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_ms"] = median([&](const Run& r) { return r.phases.count(phase) ? r.phases.at(phase) : 0.0; });
    }
    state.counters["home_GB"] = static_cast<double>(home.bytes) / 1e9;
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
    for (const Run& r : runs)
        if (r.status != 0) state.SkipWithError("ludrel-scan failed");
}

fs::path scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("ludrel-bench-scan-" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p.parent_path());
    return p;
}

// A fresh index: every log read, the index written.
void BM_ColdScan(benchmark::State& state) {
    const Home& home = homeWith(static_cast<int>(state.range(0)));
    std::vector<Run> runs;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path index = scratch("cold");
        state.ResumeTiming();
        runs.push_back(runScan(home.root, index));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs, home);
}
BENCHMARK(BM_ColdScan)->Arg(2000)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The index of a cold scan loaded, every log found unchanged, nothing written.
void BM_RescanUnchanged(benchmark::State& state) {
    const Home& home = homeWith(static_cast<int>(state.range(0)));
    const fs::path index = scratch("unchanged");
    runScan(home.root, index);
    std::vector<Run> runs;
    for (auto _ : state) {
        runs.push_back(runScan(home.root, index));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs, home);
}
BENCHMARK(BM_RescanUnchanged)->Arg(2000)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One line appended to one Claude Code log between runs: that log read on from where it stopped and
// its agent's index written again.
void BM_RescanOneAppended(benchmark::State& state) {
    const Home& home = homeWith(static_cast<int>(state.range(0)));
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
        state.PauseTiming();
        std::ofstream(home.oneClaudeLog, std::ios::app | std::ios::binary) << last << '\n';
        state.ResumeTiming();
        runs.push_back(runScan(home.root, index));
        state.SetIterationTime(runs.back().wallMs / 1e3);
    }
    report(state, runs, home);
}
BENCHMARK(BM_RescanOneAppended)->Arg(2000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
