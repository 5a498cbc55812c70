// ludrel-scan: runs the agent readers end to end over the current user's home folder ($HOME) and
// prints what they found.
//
//   ludrel-scan --index DIR [--no-save] [--repeat N] [--agent NAME]... [--now SECONDS]
//               [--usage daily|monthly [--zone IANA]] [--digest [ID]]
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
// With --usage, stdout holds instead one JSON object per calendar day (or month) and agent that had
// usage or activity, by period then agent: {"period":"2026-12-16" (or "2026-12"),"agent":"claude",
// "tokens":{input,output,cacheRead,cacheWrite,reasoning},"cost":{"usd":…,"partial":…}}, made by the
// usage engine the application's screens use, at the built-in prices, in the zone named by --zone
// (default: the process's own, TZ).
// With --digest, stdout holds instead one JSON line per session (only the session ID when given):
// id, prompts (texts in order), files (each written file's path), commands (shell commands run),
// digest (the session digest's rows) and request (what a command-line summary engine would be sent).
// stderr: the time of each phase (load, detect, scan, save, print; each agent's save starts as its
// scan ends and runs beside the other scans and the printing, and the lines of each agent but the
// last to end are written as its scan ends, so that print is what is left past the scans) and every
// error sentence.
// Exit status: 0, or 1 when the index could not be saved, 2 for a usage error.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Ludrel/Index/ColdStart.h"
#include "Ludrel/Index/HugeHeap.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/Summary/DigestReport.h"
#include "Ludrel/Usage/Pricing.h"
#include "Ludrel/Usage/UsageEngine.h"

// Whether the process is built under AddressSanitizer, whose leak check runs as it exits.
#if defined(__SANITIZE_ADDRESS__)
#define LEAKS_CHECKED_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAKS_CHECKED_AT_EXIT 1
#endif
#endif
#ifndef LEAKS_CHECKED_AT_EXIT
#define LEAKS_CHECKED_AT_EXIT 0
#endif

using namespace ludrel;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The text of a string field, whatever type holds it.
template <class T>
std::string_view view(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return value;
    } else {
        const std::string& text = value;
        return text;
    }
}

// Writes the session lines straight into one buffer: a JSON tree a line cost more than the whole
// scan it prints. The output is the one nlohmann::json's compact dump gives: a string of plain
// printable ASCII is written as it is, any other string and every floating-point number through
// the library, so escapes, the replacement of invalid UTF-8 and the digits of a number stay its own.
class LineWriter {
public:
    explicit LineWriter(std::string& out) : out_(out) {}

    // A field named in this file (plain ASCII).
    void key(std::string_view name) {
        out_ += first_ ? "{\"" : ",\"";
        first_ = false;
        out_ += name;
        out_ += "\":";
    }

    // A field named by the data.
    void textKey(std::string_view name) {
        out_ += first_ ? '{' : ',';
        first_ = false;
        text(name);
        out_ += ':';
    }

    void text(std::string_view value) {
        bool plain = true;
        for (const char c : value)
            if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
                plain = false;
                break;
            }
        if (plain) {
            out_ += '"';
            out_ += value;
            out_ += '"';
        } else {
            out_ += nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
    }

    void integer(int64_t value) {
        char buf[24];
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    }

    void number(double value) { out_ += nlohmann::json(value).dump(); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void null() { out_ += "null"; }

    // An ISO-8601 UTC time with milliseconds, or null.
    void time(const std::optional<double>& seconds) {
        if (!seconds || !std::isfinite(*seconds)) return null();
        double whole = std::floor(*seconds);
        time_t t = static_cast<time_t>(whole);
        int ms = static_cast<int>(std::lround((*seconds - whole) * 1000));
        if (ms == 1000) {
            ++t;
            ms = 0;
        }
        // The calendar date of the day count, by hand for the years 0 to 9999 (days from
        // 0000-03-01, in eras of 400 years); other years through the C library.
        const int64_t days = (t >= 0 ? t : t - 86399) / 86400, secs = t - days * 86400;
        const int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153, day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
        const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        if (year >= 0 && year <= 9999) {
            char buf[] = "\"0000-00-00T00:00:00.000Z\"";
            auto put = [&buf](int at, int64_t value, int width) {
                for (int i = at + width - 1; i >= at; --i, value /= 10) buf[i] = static_cast<char>('0' + value % 10);
            };
            put(1, year, 4);
            put(6, month, 2);
            put(9, day, 2);
            put(12, secs / 3600, 2);
            put(15, secs / 60 % 60, 2);
            put(18, secs % 60, 2);
            put(21, ms, 3);
            out_.append(buf, sizeof buf - 1);
            return;
        }
        struct tm tm {};
        if (!gmtime_r(&t, &tm)) return null();
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03dZ\"", tm.tm_year + 1900, tm.tm_mon + 1,
                                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
        out_.append(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
    }

    // Opens a nested object; its fields follow, then end().
    void open() { first_ = true; }
    void end() {
        if (first_) out_ += '{';
        out_ += '}';
        first_ = false;
    }

private:
    std::string& out_;
    bool first_ = true;
};

void line(std::string& out, const SessionSummary& s) {
    // At the built-in prices, so the figure depends on the logs alone. A table a thread: the lines
    // are written side by side, and one table's lock would make them wait for each other.
    thread_local const PricingTable prices(PricingTable::bundledRows());
    LineWriter w(out);
    w.key("agent");
    w.text(rawValue(s.agent()));
    w.key("id");
    w.text(view(s.id()));
    w.key("title");
    w.text(view(s.title));
    w.key("cwd");
    if (s.cwd) w.text(view(*s.cwd));
    else w.null();
    w.key("startedAt");
    w.time(s.createdAt);
    w.key("endedAt");
    w.time(s.updatedAt);
    w.key("models");
    w.open();
    for (const auto& [name, count] : s.models) {  // sorted by name
        w.textKey(view(name));
        w.integer(count);
    }
    w.end();
    w.key("tokens");
    w.open();
    w.key("input");
    w.integer(s.tokens.input);
    w.key("output");
    w.integer(s.tokens.output);
    w.key("cacheRead");
    w.integer(s.tokens.cacheRead);
    w.key("cacheWrite");
    w.integer(s.tokens.cacheWrite);
    w.key("reasoning");
    w.integer(s.tokens.reasoning);
    w.end();
    w.key("prompts");
    w.integer(s.promptCount);
    w.key("cost");
    if (auto cost = sessionCost(s, prices)) {
        w.open();
        w.key("usd");
        w.number(cost->usd);
        w.key("estimated");
        w.boolean(cost->estimated);
        w.key("partial");
        w.boolean(cost->partial);
        w.end();
    } else {
        w.null();
    }
    w.end();
    out += '\n';
}

// The usage report: one line per period and agent.
void usageLines(std::string& out, const SessionList& sessions, UsageEngine::Period period, const Calendar& calendar) {
    static const PricingTable prices(PricingTable::bundledRows());
    std::vector<const SessionSummary*> list;
    list.reserve(sessions.size());
    for (const SessionSummary& s : sessions) list.push_back(&s);
    const auto rows = UsageEngine::byPeriod(list, period, calendar, prices);
    // By period, then by the agent's name.
    std::vector<std::pair<std::pair<double, std::string_view>, const UsageEngine::Totals*>> sorted;
    for (const auto& [key, totals] : rows) sorted.push_back({{key.first, rawValue(key.second)}, &totals});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, t] : sorted) {
        const Calendar::Civil c = calendar.civil(key.first);
        char text[40];
        if (period == UsageEngine::Period::day)
            std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
        else
            std::snprintf(text, sizeof text, "%04lld-%02d", static_cast<long long>(c.year), c.month);
        LineWriter w(out);
        w.key("period");
        w.text(text);
        w.key("agent");
        w.text(key.second);
        w.key("tokens");
        w.open();
        w.key("input");
        w.integer(t->tokens.input);
        w.key("output");
        w.integer(t->tokens.output);
        w.key("cacheRead");
        w.integer(t->tokens.cacheRead);
        w.key("cacheWrite");
        w.integer(t->tokens.cacheWrite);
        w.key("reasoning");
        w.integer(t->tokens.reasoning);
        w.end();
        w.key("cost");
        w.open();
        w.key("usd");
        w.number(t->cost);
        w.key("partial");
        w.boolean(t->unpriced);
        w.end();
        w.end();
        out += '\n';
    }
}

// The places of `sessions` by agent, then id. Each session's sort key holds its agent's place among
// the agents' names and the first eight bytes of its id after the agent's name, so that nearly every
// comparison is of integers side by side in one array: ids compared in place cost two cache misses a
// comparison, on this thread alone, while the lines that follow are written on every core.
std::vector<std::size_t> sortedPlaces(const SessionList& sessions, const std::array<uint32_t, agentCount>& agentPlace) {
    struct SortKey {
        uint32_t agent;
        uint32_t index;
        uint64_t head;  // big-endian, so that integers compare as the bytes do
    };
    std::vector<SortKey> order(sessions.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const SessionSummary& s = sessions[i];
        const std::string& id = s.id();
        const std::size_t from = std::min(id.size(), rawValue(s.agent()).size() + 1);
        uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k) head = head << 8 | (from + k < id.size() ? static_cast<uint8_t>(id[from + k]) : 0);
        order[i] = {agentPlace[static_cast<std::size_t>(s.agent())], static_cast<uint32_t>(i), head};
    }
    std::sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.agent != b.agent) return a.agent < b.agent;
        if (a.head != b.head) return a.head < b.head;
        return sessions[a.index].id() < sessions[b.index].id();
    });
    std::vector<std::size_t> idx(order.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = order[i].index;
    return idx;
}

// The lines of the sessions at `idx`, in that order, written side by side, a chunk a task: one after
// the other they cost as much as the whole unchanged rescan.
std::vector<std::string> sessionLines(const SessionList& sessions, const std::vector<std::size_t>& idx) {
    constexpr std::size_t chunkSize = 256;
    std::vector<std::string> chunks((idx.size() + chunkSize - 1) / chunkSize);
    WorkerPool::forEachChunk(chunks.size(), [&](std::size_t c) {
        // Room for a chunk of lines of the usual length at once, not grown doubling by doubling.
        chunks[c].reserve(chunkSize * 512);
        for (std::size_t k = c * chunkSize; k < std::min(idx.size(), (c + 1) * chunkSize); ++k) line(chunks[c], sessions[idx[k]]);
    }, WorkerPool::foreground());
    return chunks;
}

// Whether every session of the list is of the one agent, and which.
std::optional<AgentID> soleAgent(const SessionList& sessions) {
    if (sessions.empty()) return std::nullopt;
    const AgentID agent = sessions.front().agent();
    for (const SessionSummary& s : sessions)
        if (s.agent() != agent) return std::nullopt;
    return agent;
}

int usage(const char* why) {
    std::fprintf(stderr, "ludrel-scan: %s\nusage: ludrel-scan --index DIR [--no-save] [--repeat N] [--agent NAME]... [--now SECONDS] [--usage daily|monthly [--zone IANA]] [--digest [ID]]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string indexDir;
    bool save = true;
    int repeat = 0;
    std::set<AgentID> only;
    std::optional<double> now;
    std::optional<UsageEngine::Period> report;
    Calendar calendar = Calendar::current();
    bool digests = false;
    std::optional<std::string> digestID;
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
        } else if (arg == "--usage") {
            const char* v = value();
            if (v && std::string_view(v) == "daily") report = UsageEngine::Period::day;
            else if (v && std::string_view(v) == "monthly") report = UsageEngine::Period::month;
            else return usage("--usage needs daily or monthly");
        } else if (arg == "--zone") {
            const char* v = value();
            auto named = v ? Calendar::named(v) : std::nullopt;
            if (!named) return usage("--zone needs a time zone name such as Europe/Berlin");
            calendar = *named;
        } else if (arg == "--digest") {
            digests = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') digestID = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            return usage("scans the agents' sessions of $HOME through a session index");
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (indexDir.empty()) return usage("--index DIR is required");
    // Before any thread starts: the allocator is set for a first scan or for the load of an index.
    ColdStart::prepare(ColdStart::isCold(indexDir));
    if (ColdStart::taken() == ColdStart::Setting::hugePages)
        std::fprintf(stderr, "allocator: huge pages and a large heap pad for a first scan%s\n",
                     HugeHeap::enabled() ? "" : " (no huge pages: malloc is not glibc's)");

    std::vector<const AgentProvider*> readers;
    for (const auto& reader : ProviderRegistry::all())
        if (only.empty() || only.count(reader->id())) readers.push_back(reader.get());

    // load
    auto start = Clock::now();
    SessionIndex::Options options;
    if (now) options.now = [t = *now] { return t; };
    // The run saves once, at its end (or never, with --no-save): no debounced save is to write the
    // index in the middle of a long run, nor while the process exits.
    options.saveDelay = std::chrono::hours(24 * 365);
    // Left to the operating system at exit, with the sessions it holds: freeing thousands of
    // summaries one by one costs more than printing them. Nothing is lost by it: a save has
    // finished (a whole write synced) before main returns.
    static SessionIndex* const kept = new SessionIndex(indexDir, options);
    SessionIndex& index = *kept;
    // The agents that have a file are read side by side (each read also spread over the workers),
    // while this thread detects the agents and each scan starts as its agent is found: a scan waits
    // for its own agent's file, and the others' reads and the detection (a few hundred stats) run
    // beside it. The agents with no file to read, most of them, load one after the other here: a
    // thread each would cost more to start than they take.
    struct Loaded {
        std::size_t count = 0;
        Clock::time_point end;
    };
    const Clock::time_point loadStart = start;
    std::vector<std::future<Loaded>> loads;
    std::size_t cachedCount = 0;
    for (const auto* reader : readers) {
        const AgentID agent = reader->id();
        if (::access((indexDir + "/" + SessionIndex::fileName(agent)).c_str(), F_OK) != 0)
            cachedCount += index.cachedSummaries(agent).size();
        else
            loads.push_back(std::async(std::launch::async, [&index, agent] { return Loaded{index.cachedSummaries(agent).size(), Clock::now()}; }));
    }
    Clock::time_point loadedAt = Clock::now();

    ProviderContext context = ProviderContext::current();
    if (now) context.now = *now;

    // The index's own summaries, shared: the tool adds a pointer a session, not a copy.
    SessionList sessions;
    // In the last round each agent is saved as soon as its scan ends, on a thread of its own, while
    // the other agents are still read and then while the lines are printed: a save leaves cores
    // idle while it writes, and the others' work fills them. Each save's start and end.
    struct Saved {
        bool ok = true;
        Clock::time_point start, end;
    };
    auto timedSave = [&index](auto flush) {
        Saved s;
        s.start = Clock::now();
        s.ok = flush(index);
        s.end = Clock::now();
        return s;
    };
    // One slot for each reader that may be installed, so that a scan started during the detection
    // is handed its own slot before the number installed is known.
    std::vector<std::future<Saved>> saves(readers.size());
    // The lines are written by agent (sorted by the agents' names, then by id), each agent's as its
    // scan ends, while the others are still read: after the last scan only its own lines are left to
    // write, beside its save. Not for a report, the digests, or rescans, which print what the last
    // round read: those sort every session at the end.
    bool early = repeat == 0 && !report && !digests;
    std::array<uint32_t, agentCount> agentPlace{};
    {
        std::array<AgentID, agentCount> byName = allAgentIDs();
        std::sort(byName.begin(), byName.end(), [](AgentID a, AgentID b) { return rawValue(a) < rawValue(b); });
        for (std::size_t i = 0; i < byName.size(); ++i) agentPlace[static_cast<std::size_t>(byName[i])] = static_cast<uint32_t>(i);
    }
    struct Printed {
        uint32_t place;  // the agent's among the agents' names
        std::vector<std::string> chunks;
    };
    std::vector<Printed> printed;
    // The places of the scans of the first round as they end, whatever way.
    struct Ended {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<std::size_t> order;
    } ended;
    auto scanThenSave = [&](const AgentProvider* reader, std::size_t i, bool saving) {
        struct Notify {
            Ended& ended;
            std::size_t i;
            ~Notify() {
                std::lock_guard lock(ended.mutex);
                ended.order.push_back(i);
                ended.cv.notify_all();
            }
        } notify{ended, i};
        auto result = index.scan(*reader, context);
        if (saving) saves[i] = std::async(std::launch::async, timedSave, [agent = reader->id()](SessionIndex& x) { return x.flush(agent); });
        return result;
    };

    // detect, the first scans starting as their agents are found
    start = Clock::now();
    const bool oneRound = repeat == 0;
    std::vector<const AgentProvider*> installed;
    std::vector<std::future<SessionIndex::ScanResult>> scans;
    for (const auto* reader : readers) {
        auto t = Clock::now();
        AgentInstallation found;
        try {
            found = reader->detect(context);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "  %s: detect failed: %s\n", std::string(rawValue(reader->id())).c_str(), e.what());
        }
        if (found.isInstalled) {
            scans.push_back(std::async(std::launch::async, scanThenSave, reader, installed.size(), save && oneRound));
            installed.push_back(reader);
            std::fprintf(stderr, "  %s: installed (%.1f ms)\n", std::string(rawValue(reader->id())).c_str(), msSince(t));
        }
    }
    std::fprintf(stderr, "detect: %.1f ms (%zu of %zu installed)\n", msSince(start), installed.size(), readers.size());
    for (auto& load : loads) {
        const Loaded l = load.get();
        cachedCount += l.count;
        loadedAt = std::max(loadedAt, l.end);
    }
    std::fprintf(stderr, "load: %.1f ms (%zu cached sessions)\n", std::chrono::duration<double, std::milli>(loadedAt - loadStart).count(), cachedCount);

    // scan (its first round started above), then the rescans
    // Each scan's result, kept to the end: the last agent's lines are written after the scans.
    std::vector<std::optional<SessionIndex::ScanResult>> results;
    std::optional<std::size_t> unprinted;  // the scan that ended last, whose lines are still to write
    for (int round = 0; round <= repeat; ++round) {
        sessions.clear();
        results.assign(installed.size(), std::nullopt);
        if (round > 0) {
            start = Clock::now();
            scans.clear();
            // The agents side by side: their parses share the scanner's one worker pool.
            for (std::size_t i = 1; i < installed.size(); ++i)
                scans.push_back(std::async(std::launch::async, scanThenSave, installed[i], i, save && round == repeat));
        }
        for (std::size_t n = 0; round == 0 && early && n < installed.size(); ++n) {
            std::size_t i;
            {
                std::unique_lock lock(ended.mutex);
                ended.cv.wait(lock, [&] { return ended.order.size() > n; });
                i = ended.order[n];
            }
            results[i] = scans[i].get();
            const SessionList& list = results[i]->summaries;
            if (list.empty()) continue;
            const std::optional<AgentID> agent = soleAgent(list);
            const uint32_t place = agent ? agentPlace[static_cast<std::size_t>(*agent)] : 0;
            // Sessions of several agents in one scan, or of one agent in two, are sorted with all the
            // others at the end.
            if (!agent || std::any_of(printed.begin(), printed.end(), [place](const Printed& p) { return p.place == place; })) {
                early = false;
                printed.clear();
                unprinted.reset();
                continue;
            }
            if (n + 1 == installed.size()) unprinted = i;
            else printed.push_back({place, sessionLines(list, sortedPlaces(list, agentPlace))});
        }
        for (std::size_t i = 0; i < installed.size(); ++i) {
            const auto* reader = installed[i];
            if (!results[i]) results[i] = round > 0 && i == 0 ? scanThenSave(reader, 0, save && round == repeat) : scans[round > 0 ? i - 1 : i].get();
            const SessionIndex::ScanResult& result = *results[i];
            const std::string name(rawValue(reader->id()));
            std::fprintf(stderr, "  %s: %zu sessions, %lld parsed, %lld reused, %.1f ms\n", name.c_str(),
                         result.summaries.size(), static_cast<long long>(result.stats.parsed),
                         static_cast<long long>(result.stats.reused), result.stats.duration * 1000);
            if (round == 0)
                for (const auto& error : result.stats.errors) std::fprintf(stderr, "  %s: %s\n", name.c_str(), error.c_str());
            if (!early)
                for (const auto& s : result.summaries.refs()) sessions.push_back(s);
        }
        if (round == 0) std::fprintf(stderr, "scan: %.1f ms\n", msSince(start));
        else std::fprintf(stderr, "rescan %d: %.1f ms\n", round, msSince(start));
    }
    const Clock::time_point scanned = Clock::now();

    // save: what else changed (an index file found cut short at its load) while the lines are printed
    if (save) saves.push_back(std::async(std::launch::async, timedSave, [](SessionIndex& x) { return x.flush(); }));

    start = Clock::now();
    std::vector<std::size_t> idx;
    if (!early) idx = sortedPlaces(sessions, agentPlace);
    std::string out;
    if (report) {
        usageLines(out, sessions, *report, calendar);
        idx.clear();
    }
    if (!digests) {
        if (!early) {
            for (const std::string& chunk : sessionLines(sessions, idx)) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
        } else {
            // The agents' lines written as their scans ended, the last one's now, printed by the
            // agents' names.
            if (unprinted) {
                const SessionList& list = results[*unprinted]->summaries;
                printed.push_back({agentPlace[static_cast<std::size_t>(list.front().agent())], sessionLines(list, sortedPlaces(list, agentPlace))});
            }
            std::sort(printed.begin(), printed.end(), [](const Printed& a, const Printed& b) { return a.place < b.place; });
            for (const Printed& agent : printed)
                for (const std::string& chunk : agent.chunks) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
        }
        idx.clear();
    }
    for (std::size_t i : idx) {  // the digests
        const SessionSummary& s = sessions[i];
        if (digestID && s.id() != *digestID) continue;
        const AgentProvider* reader = ProviderRegistry::provider(s.agent());
        if (!reader) continue;
        try {
            out += digestLine(s, reader->transcript(s, context), reader->artifacts(s, context));
            out += '\n';
        } catch (const std::exception& e) {
            std::fprintf(stderr, "  %s: %s\n", s.id().c_str(), e.what());
        }
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    const double printMs = msSince(start);

    // The save's time is the longest of the saves; what they added to the run is how long the last
    // one ran on past the scan.
    bool saved = true;
    if (save) {
        using Ms = std::chrono::duration<double, std::milli>;
        double longest = 0;
        Clock::time_point last = scanned;
        for (auto& future : saves) {
            if (!future.valid()) continue;
            const Saved s = future.get();
            saved = saved && s.ok;
            longest = std::max(longest, Ms(s.end - s.start).count());
            last = std::max(last, s.end);
        }
        std::fprintf(stderr, "save: %.1f ms (%.1f ms past the scan)%s\n", longest, Ms(last - scanned).count(), saved ? "" : " (failed)");
    }
    for (const auto& report : index.takeReports()) std::fprintf(stderr, "index: %s\n", report.c_str());
    std::fprintf(stderr, "print: %.1f ms\n", printMs);
    // A save that failed (a read-only folder, a full disk) is a failed run, whatever was printed.
    const int status = saved ? 0 : 1;
#if !LEAKS_CHECKED_AT_EXIT
    // Everything is written and every save has ended: the readers' tables, the workers' caches and
    // the threads themselves are left to the operating system, where their destructors would free
    // them block by block (several milliseconds after a scan of thousands of sessions). A build under
    // the sanitizers returns, so that its leak check runs.
    std::fflush(nullptr);
    std::_Exit(status);
#endif
    return status;
}
