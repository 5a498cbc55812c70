/*
 * Lists the numeric entries of /proc, keeps the processes owned by the calling user and turns
 * those recognised as agents into a ProcessSnapshot. For each process the stat record gives owner,
 * name and start ticks, a hash of the last two is compared with the verdict kept under that pid,
 * and only on a mismatch does classify() run, calling back for the arguments when it needs them.
 * The verdicts in `known` are the mutable state shared between snapshots; the matcher table, boot
 * time and tick rate are computed once and then stay fixed. The snapshot's own queries are linear
 * scans over its process list.
 */
#include "Ludrel/Index/ProcessProbe.h"

#include "Ludrel/Model/AgentTraits.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace ludrel {

namespace {

// Wall-clock time, so it can be set against start times and file times but may jump when the
// system clock is changed.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The whole of a small /proc file; absent when it cannot be opened. `uid` receives the owner of
// the process the file belongs to.
std::optional<std::string> readProcFile(const std::string& path, uid_t* uid = nullptr) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (uid) {
        struct stat st;
        // Asked of the open descriptor rather than the path, so owner and content belong to the
        // same process even if the pid is reused in between.
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        *uid = st.st_uid;
    }
    std::string out;
    char buf[4096];
    // Files in /proc generally report a size of zero, so the end is found by reading until nothing
    // comes back, not from the file's size.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            // What was read so far is dropped: a caller gets the whole file or nothing, as when
            // the process ends between open and read.
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n <= 0) return std::nullopt;
    // readlink writes no terminator, so the returned length alone says where the target ends.
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string procPath(int32_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// Invalid sequences each become U+FFFD.
std::string repairUTF8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length: 0xE2 is 1110 0010, so three bytes. A
        // stray continuation byte such as 0x82 gives 0 and is invalid at once.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        // The lead byte's payload bits, to which each continuation byte adds six. For E2 82 AC:
        // 0x2, then 0x82, then 0x20AC.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; ok && k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            // Overlong forms, surrogates and values past U+10FFFF are not valid either.
            if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                ok = false;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the next is tried as a lead byte again and valid text
            // after a broken sequence survives. A text ending in the cut-off E2 82 yields two
            // U+FFFD.
            i += 1;
        }
    }
    return out;
}

// Last path component: "/usr/bin/node/" gives "node", a name without a slash is returned whole,
// and "/" stays. The result is a view into the argument and must not outlive it.
std::string_view commandName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view dropExe(std::string_view name) {
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".exe") name.remove_suffix(4);
    return name;
}

bool has(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Plain case-sensitive substring search. An empty list matches nothing, but an empty fragment
// would match every text.
bool containsAny(std::string_view text, const std::vector<std::string>& fragments) {
    for (const auto& f : fragments)
        if (text.find(f) != std::string_view::npos) return true;
    return false;
}

// What /proc/<pid>/stat says of a process.
struct StatInfo {
    uid_t uid = 0;
    std::string comm;          // the raw name between the parentheses
    unsigned long long startTicks = 0;  // clock ticks after boot
};

// Absent when the process is gone or its record does not parse, which callers treat alike.
std::optional<StatInfo> readStat(int32_t pid) {
    StatInfo info;
    auto text = readProcFile(procPath(pid, "stat"), &info.uid);
    if (!text) return std::nullopt;
    // The name may itself hold spaces and parentheses: it runs to the last ")".
    auto open = text->find('(');
    auto close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    info.comm = text->substr(open + 1, close - open - 1);
    // Fields after the name start with the third (state); the start time is the 22nd.
    size_t pos = close + 1;
    // Each round skips the spaces before a field and finds its end. After "42 (a b) S 1" the first
    // round, field 3, covers "S" and the second covers "1".
    for (int field = 3; field <= 22; ++field) {
        while (pos < text->size() && (*text)[pos] == ' ') ++pos;
        size_t end = text->find(' ', pos);
        if (end == std::string::npos) end = text->size();
        if (field == 22) {
            if (pos >= end) return std::nullopt;
            char* stop = nullptr;
            info.startTicks = std::strtoull(text->c_str() + pos, &stop, 10);
            // The number must fill the whole field; one followed by other characters is rejected
            // rather than cut short.
            if (stop != text->c_str() + end) return std::nullopt;
            return info;
        }
        pos = end;
    }
    return std::nullopt;
}

// 64-bit FNV-1a over the eight start-tick bytes, lowest first, then the name. A reused pid shows
// by its different start, an exec by its different name, so either makes snapshot() classify
// again.
uint64_t identityOf(const StatInfo& info) {
    uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&](unsigned char b) {
        h ^= b;
        h *= 0x100000001b3ULL;
    };
    for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(info.startTicks >> (8 * i)));
    for (char c : info.comm) mix(static_cast<unsigned char>(c));
    return h;
}

// Seconds since 1970 at which the machine booted ("btime" of /proc/stat); read once.
double bootTime() {
    static const double value = [] {
        auto text = readProcFile("/proc/stat");
        if (!text) return 0.0;
        // The leading newline ties the match to the start of a line; the 7 added below is the
        // length of this search text. When the read or search fails the result is 0, kept for the
        // rest of the run, and start times then count from boot.
        auto at = text->find("\nbtime ");
        if (at == std::string::npos) return 0.0;
        return static_cast<double>(std::strtoull(text->c_str() + at + 7, nullptr, 10));
    }();
    return value;
}

// Converts start ticks to seconds: at 100 ticks per second, 250 ticks are 2.5 seconds after boot.
// 100 is also the fallback when the system gives no rate.
double clockTicksPerSecond() {
    static const double value = [] {
        long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? static_cast<double>(t) : 100.0;
    }();
    return value;
}

// A kept verdict. An entry without `process` means "classified, not an agent", which spares that
// process another classification.
struct Known {
    uint64_t identity = 0;
    std::optional<AgentProcess> process;
};

// snapshot() holds this for its whole run, so nothing called from there may take it or call
// snapshot() again: the mutex is not recursive.
std::mutex knownLock;
std::unordered_map<int32_t, Known> known;  // guarded by knownLock

}  // namespace

// ---- ProcessSnapshot ----

const ProcessSnapshot& ProcessSnapshot::empty() {
    // `takenAt` is the time of the first call and stays the same for later callers.
    static const ProcessSnapshot value({}, nowSeconds());
    return value;
}

std::vector<AgentProcess> ProcessSnapshot::processesFor(AgentID agent) const {
    std::vector<AgentProcess> out;
    for (const auto& p : processes)
        if (p.agent == agent) out.push_back(p);
    return out;
}

// Normalising before inserting merges spellings of one folder: processes in "/a" and "/a/" give a
// single entry.
std::set<std::string> ProcessSnapshot::liveCwds(AgentID agent) const {
    std::set<std::string> out;
    for (const auto& p : processes)
        if (p.agent == agent && p.cwd) out.insert(ProcessProbe::normalize(*p.cwd));
    return out;
}

// The snapshot holds only agents of this user, so a pid missing from it is looked up in the
// system. One it does hold counts as alive even if it has ended since.
bool ProcessSnapshot::isAlive(int32_t pid) const {
    for (const auto& p : processes)
        if (p.pid == pid) return true;
    return ProcessProbe::isAlive(pid);
}

// ---- ProcessProbe ----

namespace ProcessProbe {

const std::vector<Matcher>& matchers() {
    static const std::vector<Matcher> table = [] {
        std::vector<Matcher> out;
        for (AgentID agent : allAgentIDs()) {
            const ProcessMatch& m = agentTraits(agent).process;
            if (m.probed()) out.push_back({agent, m.exeNames, m.argFragments, m.pathFragments});
        }
        // classify() takes the first matcher that fits, so rank settles which agent wins when
        // several would. The sort is stable: equal ranks keep the order of allAgentIDs().
        std::stable_sort(out.begin(), out.end(), [](const Matcher& a, const Matcher& b) {
            return agentTraits(a.agent).process.rank < agentTraits(b.agent).process.rank;
        });
        return out;
    }();
    return table;
}

// The transparent comparator lets classify() look up a string_view without building a string.
const std::set<std::string, std::less<>>& interpreterNames() {
    static const std::set<std::string, std::less<>> names = {"node", "bun", "deno", "python", "python3", "Python"};
    return names;
}

// Name and path propose an agent, an interpreter's arguments may replace it, and the generic-name
// and helper checks at the end can only reject it.
std::optional<AgentID> classify(Facts& facts, const std::function<std::vector<std::string>()>& readArgs) {
    const std::string_view exe = dropExe(commandName(facts.path));
    const std::string_view commName = dropExe(facts.comm);
    const auto& interpreters = interpreterNames();
    // The prefixes also cover versioned names, such as "python3.11".
    const bool interpreter = interpreters.count(exe) || interpreters.count(commName) || exe.starts_with("python") ||
                             exe.starts_with("node");

    // Stage 1: names and paths.
    std::optional<AgentID> candidate;
    for (const auto& m : matchers()) {
        // The command name is tried beside the file name because a process can rename itself,
        // which leaves the executable path unchanged.
        if (has(m.exeNames, exe) || has(m.exeNames, commName) || containsAny(facts.path, m.pathFragments)) {
            candidate = m.agent;
            break;
        }
    }
    if (!candidate && !interpreter) return std::nullopt;

    facts.args = readArgs ? readArgs() : std::vector<std::string>{};
    const auto& args = facts.args;

    std::optional<AgentID> agent = candidate;
    if (interpreter) {
        // Stage 2: what the interpreter runs decides, even over a name match.
        std::string line;
        // Joined into one line so that a fragment containing a space can match across two
        // neighbouring arguments.
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) line += ' ';
            line += args[i];
        }
        // With "node /usr/bin/tool", the first name is "node" and the second "tool", the script
        // that is being run.
        std::string_view first = args.size() > 0 ? commandName(args[0]) : std::string_view{};
        std::string_view second = args.size() > 1 ? commandName(args[1]) : std::string_view{};
        for (const auto& m : matchers()) {
            if (containsAny(line, m.argFragments) || (args.size() > 0 && has(m.exeNames, first)) ||
                (args.size() > 1 && has(m.exeNames, second))) {
                agent = m.agent;
                break;
            }
        }
        // When no matcher fits the arguments, a candidate from stage 1 still stands; an
        // interpreter without one is no agent.
        if (!agent) return std::nullopt;
    }

    // A common word as a name ("q", "pi"): only an agent's own arguments make the process one.
    if (has(agentTraits(*agent).process.genericNames, exe)) {
        bool own = std::any_of(args.begin(), args.end(), [](const std::string& a) {
            return a == "chat" || a.find("pi-coding-agent") != std::string::npos;
        });
        if (!own) return std::nullopt;
    }
    // Compared with whole arguments, so a helper word inside a longer argument does not reject the
    // process.
    for (const std::string& helper : agentTraits(*agent).process.helperArgs)
        if (std::find(args.begin(), args.end(), helper) != args.end()) return std::nullopt;
    return agent;
}

ProcessSnapshot snapshot() {
    std::lock_guard lock(knownLock);
    const uid_t me = ::getuid();

    std::vector<int32_t> pids;
    if (DIR* d = ::opendir("/proc")) {
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (*n < '1' || *n > '9') continue;
            char* stop = nullptr;
            long v = std::strtol(n, &stop, 10);
            // Rejects names with anything after the digits, and numbers that would not fit the
            // cast.
            if (*stop == 0 && v > 0 && v <= INT32_MAX) pids.push_back(static_cast<int32_t>(v));
        }
        ::closedir(d);
    }
    // Without a listing the kept verdicts stay as they are; the clean-up at the end is not
    // reached.
    if (pids.empty()) return ProcessSnapshot::empty();

    std::vector<AgentProcess> result;
    std::unordered_map<int32_t, bool> seen;
    seen.reserve(pids.size());
    for (int32_t pid : pids) {
        auto info = readStat(pid);
        if (!info || info->uid != me) continue;
        const uint64_t identity = identityOf(*info);
        // Marked before the lookup, so that every process of this user found in this round
        // survives the clean-up below, whichever branch it takes.
        seen[pid] = true;

        if (auto it = known.find(pid); it != known.end() && it->second.identity == identity) {
            if (it->second.process) {
                // The kept entry is copied and only the working folder is read anew; arguments and
                // path remain those of the classification.
                AgentProcess copy = *it->second.process;
                copy.cwd = cwd(pid);
                result.push_back(std::move(copy));
            }
            continue;
        }
        // Recorded as "not an agent" first, replacing any verdict for an earlier owner of the pid.
        // The exits below rely on this: a rejected process simply leaves the entry in place.
        known[pid] = Known{identity, std::nullopt};

        Facts facts;
        facts.comm = info->comm;
        if (auto exe = readLink(procPath(pid, "exe"))) {
            // Linux adds this suffix to the link when the executable was removed or replaced while
            // running, as an update does. Left on, "/opt/node (deleted)" would not match the name
            // "node".
            static constexpr std::string_view deleted = " (deleted)";
            if (exe->size() > deleted.size() && exe->ends_with(deleted)) exe->resize(exe->size() - deleted.size());
            facts.path = std::move(*exe);
        } else {
            facts.path = info->comm;
        }
        // Set only if classify() asks for the arguments, so a process dismissed by name alone
        // keeps its verdict.
        bool argsUnreadable = false;
        auto agent = classify(facts, [pid, &argsUnreadable] {
            auto args = arguments(pid);
            argsUnreadable = args.empty();
            return args;
        });
        if (argsUnreadable) {
            // Every live user process has at least its program name. An empty argument area is
            // one caught inside exec (the new name is set before the new arguments are) or one
            // that already ended: judge it at the next snapshot rather than keep a verdict made
            // without its arguments.
            known.erase(pid);
            continue;
        }
        if (!agent) continue;

        AgentProcess process;
        process.pid = pid;
        process.agent = *agent;
        process.executable = facts.path;
        process.arguments = std::move(facts.args);
        process.cwd = cwd(pid);
        process.startedAt = bootTime() + static_cast<double>(info->startTicks) / clockTicksPerSecond();
        // Copied into the table before the move on the next line empties `process`.
        known[pid] = Known{identity, process};
        result.push_back(std::move(process));
    }

    // Drops the verdicts of processes that are gone, so the table does not grow with every pid
    // ever seen.
    for (auto it = known.begin(); it != known.end();) {
        if (seen.count(it->first)) ++it;
        else it = known.erase(it);
    }
    return ProcessSnapshot(std::move(result), nowSeconds());
}

std::string normalize(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // 8 is the length of "/private": "/private/tmp/x/" becomes "/tmp/x". The slash after "tmp" is
    // required, and trailing slashes are already gone, so "/private/tmp/" becomes "/private/tmp"
    // and keeps its prefix.
    if (path.starts_with("/private/var/") || path.starts_with("/private/tmp/")) path.remove_prefix(8);
    return std::string(path);
}

bool isAlive(int32_t pid) {
    // To kill(), zero and negative ids mean process groups, not one process.
    if (pid < 1) return false;
    // Signal 0 delivers nothing and only checks the target; EPERM means it exists but may not be
    // signalled.
    if (::kill(pid, 0) == 0) return true;
    return errno == EPERM;
}

std::optional<double> startTime(int32_t pid) {
    if (pid < 1) return std::nullopt;
    const std::optional<StatInfo> info = readStat(pid);
    if (!info) return std::nullopt;
    return bootTime() + static_cast<double>(info->startTicks) / clockTicksPerSecond();
}

std::optional<std::string> cwd(int32_t pid) {
    if (pid < 1) return std::nullopt;
    auto dir = readLink(procPath(pid, "cwd"));
    if (!dir || dir->empty()) return std::nullopt;
    return dir;
}

std::vector<std::string> arguments(int32_t pid) {
    if (pid < 1) return {};
    auto area = readProcFile(procPath(pid, "cmdline"));
    if (!area) return {};
    std::string_view rest(*area);
    // A process that set its own title (node's process.title does) leaves the rest of the area
    // zero-filled: trailing NULs end the list rather than make empty arguments.
    while (!rest.empty() && rest.back() == '\0') rest.remove_suffix(1);
    std::vector<std::string> out;
    if (rest.empty()) return out;
    for (;;) {
        auto nul = rest.find('\0');
        // At the last argument `nul` is npos and substr takes the whole rest. Empty arguments in
        // the middle are kept: "a", NUL, NUL, "b" gives "a", "" and "b".
        out.push_back(repairUTF8(rest.substr(0, nul)));
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return out;
}

}  // namespace ProcessProbe
}  // namespace ludrel

// Covers the same fields as the defaulted equality, so equal processes hash alike; a field added
// to AgentProcess may be left out here but must not be hashed if equality ignores it. Since the
// working folder counts, a process that changes folder hashes differently in the next snapshot.
std::size_t std::hash<ludrel::AgentProcess>::operator()(const ludrel::AgentProcess& p) const noexcept {
    std::size_t h = std::hash<int32_t>{}(p.pid);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(p.agent));
    mix(std::hash<std::string>{}(p.executable));
    for (const auto& a : p.arguments) mix(std::hash<std::string>{}(a));
    mix(p.arguments.size());
    // An absent value mixes in a fixed number, so that absence also changes the hash.
    mix(p.cwd ? std::hash<std::string>{}(*p.cwd) : 0x51);
    mix(p.startedAt ? std::hash<double>{}(*p.startedAt) : 0x52);
    return h;
}
