#pragma once
// A home folder of generated Claude Code and Codex sessions for the whole-process benchmarks, and
// a child process run over it with its wall time, CPU time and peak memory.
//
// The logs are made from the agents' own files in the shared real files (Claude Code's and Codex's
// "long" runs): every generated session repeats a real session's records, its ids made unique per
// copy, so the record mix is what users' files hold. Half the sessions are Claude Code's, half
// Codex's; sizes spread over two orders of magnitude. A home is generated once into
// /tmp/ludrel-bench-home-v4-<sessions> (or $LUDREL_BENCH_HOME_DIR/v4-<sessions>) and reused; "v4"
// names the generator, so a home an older one made is never taken for this one's. The large home,
// 10,000 sessions of the 2,000-session home's mean size (about 5.8 GB), is v4-<sessions>-large.
//
// Two modes. `Mode::normal` repeats each real log whole. `Mode::dense` keeps the records' order but
// repeats the short ones more often than the long ones, so that the lines' lengths fall as they do
// in homes of many short sessions and of agents that log every event (measured on such a home:
// Claude Code 79 k lines under 128 B, 67 k of 128-255 B, 30 k of 256-511 B, 110 k of 512-1023 B,
// 138 k of 1-2 KiB, and 1-2 k each of 4-8, 8-16, 16-32 and 64-128 KiB, so a mean line of about
// 1.25 KB, 62.5 double quotes and 6 backslashes per KB, 35 % of the bytes in lines over 64 KiB;
// Codex 457 k lines of 256-511 B, 377 k of 512-1023 B, 2 k of 4-8 KiB, about 600 B a line and
// 100 quotes per KB). Such logs hold about twice the JSON structure per byte of the normal mode's.
// Its home is v4-dense-<sessions>.
//
// Needs TOVARIN_REALFILES defined to the real files' folder.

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
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>
#include "BenchSmoke.h"

namespace bench {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline fs::path onlyFile(const fs::path& folder, const std::string& extension) {
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == extension) return e.path();
    std::fprintf(stderr, "bench_scan_home: no %s file under %s\n", extension.c_str(), folder.c_str());
    std::exit(2);
}

// A real log cut into pieces: literal text, the session's id, its working folder, and other ids
// (runs of 16 or more letters, digits, '-' or '_' holding a digit and something else: uuids,
// message ids, signatures), which each copy changes so that no two records share one. A run of
// digits alone is a number (a cost's decimals) and stays as it is: changing it would make the line
// JSON no reader accepts. A member's name ("ephemeral_5m_input_tokens") and a model's name
// ("claude-sonnet-4-5-20250929") stay as they are too: the readers look members up by name and
// models up in the price table, and a renamed one is a record no agent writes.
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
                bool digit = false, other = false;
                for (; end < text_.size() && isID(text_[end]); ++end)
                    (std::isdigit(static_cast<unsigned char>(text_[end])) ? digit : other) = true;
                // A negative number ("-9007199254740991" in a tool's schema) is a number too.
                if (text_[i] == '-' && std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                                   text_.begin() + static_cast<std::ptrdiff_t>(end),
                                                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
                    other = false;
                static constexpr std::string_view modelMember = "\"model\":\"";
                const bool name = (end + 1 < text_.size() && text_[end] == '"' && text_[end + 1] == ':') ||
                                  (i >= modelMember.size() && text_.compare(i - modelMember.size(), modelMember.size(), modelMember) == 0);
                literal(into, i, end - i, digit && other && !name && end - i >= 16 ? Kind::id : Kind::literal);
                i = end;
            } else {
                // A newline ends its piece (literal() starts a new one after it), so that the body's
                // lines are runs of whole pieces.
                literal(into, i, 1, Kind::literal);
                if (text_[i] == '\n') ++lines;
                ++i;
            }
        }
        std::size_t from = 0, bytes = 0;
        for (std::size_t p = 0; p < body_.size(); ++p) {
            bytes += body_[p].length;
            if (body_[p].length > 0 && text_[body_[p].offset + body_[p].length - 1] == '\n') {
                lines_.push_back({from, p + 1, bytes, 1.0});
                from = p + 1;
                bytes = 0;
            }
        }
        if (from < body_.size()) lines_.push_back({from, body_.size(), bytes, 1.0});
        for (const Piece& p : body_) bodyBytes_ += p.length;
    }

    std::size_t bodyBytes() const { return bodyBytes_; }

    // Dense mode: the body's line of length class k (lines under 128 << k bytes, k the least such)
    // is written in a share of the copies in proportion to `linesPerClass[k]` over the number of
    // the body's lines of that class, the most repeated class in every copy. A line's length is
    // the one it has when written with `cwd` for the working folder, without its newline.
    void weighLines(const std::map<int, double>& linesPerClass, const std::string& cwd) {
        std::map<int, int> have;
        std::vector<int> classOf;
        for (const Line& l : lines_) {
            std::size_t written = 0;
            for (std::size_t p = l.first; p < l.last; ++p) written += body_[p].kind == Kind::cwd ? cwd.size() : body_[p].length;
            ++have[classOf.emplace_back(lengthClass(written - 1))];
        }
        double most = 0;
        std::vector<double> weight;
        for (int k : classOf) {
            auto it = linesPerClass.find(k);
            most = std::max(most, weight.emplace_back(it == linesPerClass.end() ? 0.0 : it->second / have[k]));
        }
        bodyBytes_ = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            lines_[i].share = most > 0 ? weight[i] / most : 1.0;
            bodyBytes_ += static_cast<std::size_t>(lines_[i].share * static_cast<double>(lines_[i].bytes));
        }
    }

    // The header once, then `copies` copies of the body (of the lines weighLines kept in each).
    void write(std::ostream& out, const std::string& sessionID, const std::string& cwd, uint64_t seed, std::size_t copies) const {
        std::string buffer;
        emit(buffer, header_, 0, header_.size(), sessionID, cwd, seed);
        for (std::size_t c = 0; c < copies; ++c) {
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                const Line& l = lines_[i];
                // The line's turn comes `share` times a copy, spread evenly, from a phase of its own in
                // each log (so that logs of a few copies hold each line in its share on the whole).
                const double phase = static_cast<double>(i) * 0.6180339887 + static_cast<double>(seed % 1000) * 0.4142135623;
                if (std::floor(static_cast<double>(c + 1) * l.share + phase) == std::floor(static_cast<double>(c) * l.share + phase))
                    continue;
                emit(buffer, body_, l.first, l.last, sessionID, cwd, seed * 1000003 + c);
            }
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
    // A line of the body: its pieces [first, last), its length, and the share of copies holding it.
    struct Line {
        std::size_t first, last, bytes;
        double share;
    };

    static int lengthClass(std::size_t bytes) {
        int k = 0;
        while ((std::size_t{128} << k) <= bytes) ++k;
        return k;
    }

    void literal(std::vector<Piece>& into, std::size_t at, std::size_t length, Kind kind) {
        if (kind == Kind::literal && !into.empty() && into.back().kind == Kind::literal && into.back().offset + into.back().length == at &&
            text_[at - 1] != '\n')
            into.back().length += length;
        else into.push_back({at, length, kind});
    }

    void emit(std::string& out, const std::vector<Piece>& pieces, std::size_t first, std::size_t last, const std::string& sessionID,
              const std::string& cwd, uint64_t copy) const {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06llx", static_cast<unsigned long long>((copy * 0x9E3779B97F4A7C15ull) >> 40) & 0xffffff);
        for (std::size_t at = first; at < last; ++at) {
            const Piece& p = pieces[at];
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
    std::vector<Line> lines_;
    std::size_t bodyBytes_ = 0;
};

inline std::string sessionID(int agent, int i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-%04x-4000-8000-%012x", i, agent, i * 7919);
    return id;
}

enum class Mode { normal, dense };

inline const char* modeName(Mode mode) { return mode == Mode::dense ? "dense" : "normal"; }

struct Home {
    fs::path root;
    int64_t bytes = 0;
    fs::path oneClaudeLog;
};

// About `bytesPerSession` a session on average; `suffix` ends the home's folder name.
inline Home generate(int sessions, int64_t bytesPerSession, Mode mode = Mode::normal, const std::string& suffix = "") {
    if (bench::smokeRun()) {
        sessions = bench::scaled(sessions);
        bytesPerSession /= 100;
    }
    const char* base = std::getenv("LUDREL_BENCH_HOME_DIR");
    Home home;
    const std::string name = (mode == Mode::dense ? "v4-dense-" : "v4-") + std::to_string(sessions) + suffix;
    home.root = base && *base ? fs::path(base) / name : fs::path(bench::tmp() + "/ludrel-bench-home-" + name);
    if (!fs::exists(home.root / ".generated")) {
        // Made in a folder of this process's own and moved into place whole, so that two benchmarks
        // started at once never write into, or remove, the home the other is making or reading.
        const fs::path made = home.root.string() + ".making-" + std::to_string(::getpid());
        fs::remove_all(made);
        const fs::path claudeProjects = made / ".claude/projects";
        const fs::path real = TOVARIN_REALFILES;
        const fs::path claudeLog = onlyFile(real / "claude/long/home/.claude/projects", ".jsonl");
        const fs::path codexLog = onlyFile(real / "codex/long/home/.codex/sessions", ".jsonl");
        const std::string realCwd = "/home/dev/rd/claude/long/ws/claude-long-demo";
        const std::string codexCwd = "/home/dev/rd/codex/long/ws/codex-long-demo";
        // Claude Code's log repeats as a whole; Codex's session header (its first line) is written once.
        Template claude(readFile(claudeLog), claudeLog.stem().string(), realCwd, 0);
        const std::string codexID = codexLog.stem().string().substr(codexLog.stem().string().size() - 36);
        Template codex(readFile(codexLog), codexID, codexCwd, 1);
        if (mode == Mode::dense) {
            // Lines of each length class (under 128 << k bytes) in the measured dense home; Codex's
            // 16-32 KiB lines are its session headers, written once a log.
            claude.weighLines({{0, 79e3}, {1, 67e3}, {2, 30e3}, {3, 110e3}, {4, 138e3}, {6, 1e3}, {7, 2e3}, {8, 1e3}, {10, 2e3}},
                              "/home/dev/project10");
            codex.weighLines({{2, 457e3}, {3, 377e3}, {6, 2e3}}, "/home/dev/project10");
        }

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
                const fs::path folder = made / ".codex/sessions/2026/11" / day;
                fs::create_directories(folder);
                std::ofstream out(folder / ("rollout-2026-11-" + std::string(day) + "T03-30-34-" + id + ".jsonl"), std::ios::binary);
                codex.write(out, id, cwd, static_cast<uint64_t>(i), std::max<std::size_t>(1, static_cast<std::size_t>(size / codex.bodyBytes())));
            }
        }
        std::ofstream(made / ".generated") << "ok\n";
        std::error_code error;
        // A home left without its marker by an older generator, or by one that stopped, goes;
        // one another process has just finished stays, and this copy is dropped.
        if (!fs::exists(home.root / ".generated")) fs::remove_all(home.root, error);
        fs::rename(made, home.root, error);
        if (error) fs::remove_all(made);
    }
    for (const auto& e : fs::recursive_directory_iterator(home.root))
        if (e.is_regular_file() && e.path().extension() == ".jsonl") {
            home.bytes += static_cast<int64_t>(e.file_size());
            if (home.oneClaudeLog.empty() && e.path().string().find("/.claude/") != std::string::npos) home.oneClaudeLog = e.path();
        }
    return home;
}

// `large`: the sessions at the 2,000-session home's mean size whatever their number.
inline const Home& homeWith(int sessions, Mode mode = Mode::normal, bool large = false) {
    static std::map<std::tuple<int, Mode, bool>, Home> homes;
    auto it = homes.find({sessions, mode, large});
    if (it == homes.end()) {
        // 2,000 sessions make about 1 GB; the 10,000-session home is for the index's size, with
        // smaller logs so that it fits in the page cache beside other work, and the large one for a
        // scan of the size users compare against.
        const bool full = sessions <= 2000 || large;
        it = homes.emplace(std::tuple(sessions, mode, large),
                           generate(sessions, full ? 535 << 10 : 160 << 10, mode, large && sessions > 2000 ? "-large" : ""))
                 .first;
    }
    return it->second;
}

struct Child {
    double startedAt = 0;  // the monotonic clock (steady_clock) in seconds just before the fork
    double wallMs = 0;
    double peakMB = 0;
    double cpuMs = 0;  // user + system
    double userMs = 0, systemMs = 0;
    int status = 0;
    std::string out, err;
};

// Runs `args` (the program first) with `env` set on top of this process's environment and waits for
// it; its output is kept. The peak is the reaped child's (getrusage).
inline Child runChild(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env) {
    const fs::path base = fs::temp_directory_path() / ("bench-child-" + std::to_string(::getpid()));
    const fs::path outPath = base.string() + ".out", errPath = base.string() + ".err";
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Child run;
    run.startedAt = std::chrono::duration<double>(start.time_since_epoch()).count();
    struct rusage ru {};
    ::wait4(pid, &run.status, 0, &ru);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = static_cast<double>(ru.ru_maxrss) / 1024.0;
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    run.userMs = ms(ru.ru_utime);
    run.systemMs = ms(ru.ru_stime);
    run.cpuMs = run.userMs + run.systemMs;
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

}  // namespace bench
