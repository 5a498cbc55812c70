// ludrel-scan: runs the agent readers end to end over the current user's home folder ($HOME) and
// prints what they found.
//
//   ludrel-scan --index DIR [--no-save] [--repeat N] [--agent NAME]... [--now SECONDS]
//
// Loads the session index from DIR (its own folder: the application's index is never touched unless
// DIR names it), asks every reader whether its agent is installed, scans the installed ones through
// the index, and saves the index (unless --no-save). --repeat N scans N more times, to time
// rescans. --agent limits the run to the named agents ("claude", "codex", ...). --now sets the time
// the run takes as now, in seconds since 1970 (default: the clock). At save the index drops the
// resume records of sessions older than two days before now, so a run over old logs that should
// resume where it stopped on its next run names a time before them.
//
// stdout: one JSON object per session of the last scan, sorted by agent then id, keys in a fixed
// order: agent, id, title, cwd, startedAt, endedAt (ISO-8601 UTC with milliseconds, or null),
// models (name -> requests), tokens {input, output, cacheRead, cacheWrite, reasoning}, prompts,
// cost {usd, estimated, partial} at the built-in prices (the recorded cost, or an estimate from the
// tokens; partial when some model has no price), or null when nothing could be priced.
// stderr: the time of each phase (load, detect, scan, save) and every error sentence.
// Exit status: 0, or 1 when the index could not be saved, 2 for a usage error.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Usage/Pricing.h"

using namespace ludrel;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

nlohmann::ordered_json isoOrNull(const std::optional<double>& seconds) {
    if (!seconds || !std::isfinite(*seconds)) return nullptr;
    double whole = std::floor(*seconds);
    time_t t = static_cast<time_t>(whole);
    int ms = static_cast<int>(std::lround((*seconds - whole) * 1000));
    if (ms == 1000) {
        ++t;
        ms = 0;
    }
    struct tm tm {};
    if (!gmtime_r(&t, &tm)) return nullptr;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

nlohmann::ordered_json line(const SessionSummary& s) {
    nlohmann::ordered_json j;
    j["agent"] = std::string(rawValue(s.agent()));
    j["id"] = s.id();
    j["title"] = s.title;
    j["cwd"] = s.cwd ? nlohmann::ordered_json(*s.cwd) : nlohmann::ordered_json(nullptr);
    j["startedAt"] = isoOrNull(s.createdAt);
    j["endedAt"] = isoOrNull(s.updatedAt);
    nlohmann::ordered_json models = nlohmann::ordered_json::object();
    for (const auto& [name, count] : s.models) models[name] = count;  // std::map: sorted by name
    j["models"] = std::move(models);
    j["tokens"] = {{"input", s.tokens.input},
                   {"output", s.tokens.output},
                   {"cacheRead", s.tokens.cacheRead},
                   {"cacheWrite", s.tokens.cacheWrite},
                   {"reasoning", s.tokens.reasoning}};
    j["prompts"] = s.promptCount;
    // At the built-in prices, so the figure depends on the logs alone.
    static const PricingTable prices(PricingTable::bundledRows());
    if (auto cost = sessionCost(s, prices))
        j["cost"] = {{"usd", cost->usd}, {"estimated", cost->estimated}, {"partial", cost->partial}};
    else
        j["cost"] = nullptr;
    return j;
}

int usage(const char* why) {
    std::fprintf(stderr, "ludrel-scan: %s\nusage: ludrel-scan --index DIR [--no-save] [--repeat N] [--agent NAME]... [--now SECONDS]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string indexDir;
    bool save = true;
    int repeat = 0;
    std::set<AgentID> only;
    std::optional<double> now;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--index") {
            const char* v = value();
            if (!v || !*v) return usage("--index needs a folder");
            indexDir = v;
        } else if (arg == "--no-save") {
            save = false;
        } else if (arg == "--repeat") {
            const char* v = value();
            char* end = nullptr;
            long n = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end || n < 0 || n > 100000) return usage("--repeat needs a count");
            repeat = static_cast<int>(n);
        } else if (arg == "--agent") {
            const char* v = value();
            auto agent = v ? agentIDFromRaw(v) : std::nullopt;
            if (!agent) return usage("--agent needs an agent name such as claude");
            only.insert(*agent);
        } else if (arg == "--now") {
            const char* v = value();
            char* end = nullptr;
            double t = v ? std::strtod(v, &end) : NAN;
            if (!v || !*v || *end || !std::isfinite(t)) return usage("--now needs seconds since 1970");
            now = t;
        } else if (arg == "-h" || arg == "--help") {
            return usage("scans the agents' sessions of $HOME through a session index");
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (indexDir.empty()) return usage("--index DIR is required");

    std::vector<const AgentProvider*> readers;
    for (const auto& reader : ProviderRegistry::all())
        if (only.empty() || only.count(reader->id())) readers.push_back(reader.get());

    // load
    auto start = Clock::now();
    SessionIndex::Options options;
    if (now) options.now = [t = *now] { return t; };
    SessionIndex index(indexDir, options);
    // The agents that have a file side by side (each read also spread over the workers); the others,
    // most of them, with no file to read, one after the other: a thread each would cost more to
    // start than they take.
    std::vector<std::future<std::size_t>> loads;
    std::size_t cachedCount = 0;
    for (const auto* reader : readers) {
        const AgentID agent = reader->id();
        if (::access((indexDir + "/" + SessionIndex::fileName(agent)).c_str(), F_OK) == 0)
            loads.push_back(std::async(std::launch::async, [&index, agent] { return index.cachedSummaries(agent).size(); }));
        else
            cachedCount += index.cachedSummaries(agent).size();
    }
    for (auto& load : loads) cachedCount += load.get();
    std::fprintf(stderr, "load: %.1f ms (%zu cached sessions)\n", msSince(start), cachedCount);

    // detect
    ProviderContext context = ProviderContext::current();
    if (now) context.now = *now;
    start = Clock::now();
    std::vector<const AgentProvider*> installed;
    for (const auto* reader : readers) {
        auto t = Clock::now();
        AgentInstallation found;
        try {
            found = reader->detect(context);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "  %s: detect failed: %s\n", std::string(rawValue(reader->id())).c_str(), e.what());
        }
        if (found.isInstalled) {
            installed.push_back(reader);
            std::fprintf(stderr, "  %s: installed (%.1f ms)\n", std::string(rawValue(reader->id())).c_str(), msSince(t));
        }
    }
    std::fprintf(stderr, "detect: %.1f ms (%zu of %zu installed)\n", msSince(start), installed.size(), readers.size());

    // scan, then the rescans
    // The index's own summaries, shared: the tool adds a pointer a session, not a copy.
    SessionList sessions;
    for (int round = 0; round <= repeat; ++round) {
        sessions.clear();
        start = Clock::now();
        // The agents side by side: their parses share the scanner's one worker pool.
        std::vector<std::future<SessionIndex::ScanResult>> scans;
        for (std::size_t i = 1; i < installed.size(); ++i)
            scans.push_back(std::async(std::launch::async, [&, reader = installed[i]] { return index.scan(*reader, context); }));
        for (std::size_t i = 0; i < installed.size(); ++i) {
            const auto* reader = installed[i];
            auto result = i == 0 ? index.scan(*reader, context) : scans[i - 1].get();
            const std::string name(rawValue(reader->id()));
            std::fprintf(stderr, "  %s: %zu sessions, %lld parsed, %lld reused, %.1f ms\n", name.c_str(),
                         result.summaries.size(), static_cast<long long>(result.stats.parsed),
                         static_cast<long long>(result.stats.reused), result.stats.duration * 1000);
            if (round == 0)
                for (const auto& error : result.stats.errors) std::fprintf(stderr, "  %s: %s\n", name.c_str(), error.c_str());
            for (const auto& s : result.summaries.refs()) sessions.push_back(s);
        }
        if (round == 0) std::fprintf(stderr, "scan: %.1f ms\n", msSince(start));
        else std::fprintf(stderr, "rescan %d: %.1f ms\n", round, msSince(start));
    }

    // save
    bool saved = true;
    if (save) {
        start = Clock::now();
        saved = index.flush();
        std::fprintf(stderr, "save: %.1f ms%s\n", msSince(start), saved ? "" : " (failed)");
    }
    for (const auto& report : index.takeReports()) std::fprintf(stderr, "index: %s\n", report.c_str());

    std::vector<std::size_t> idx(sessions.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    std::vector<std::string> ids(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) ids[i] = sessions[i].id();
    std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        auto ra = rawValue(sessions[a].agent()), rb = rawValue(sessions[b].agent());
        if (ra != rb) return ra < rb;
        return ids[a] < ids[b];
    });
    for (std::size_t i : idx) std::cout << line(sessions[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // A save that failed (a read-only folder, a full disk) is a failed run, whatever was printed.
    return saved ? 0 : 1;
}
