#pragma once
// The running coding-agent processes of the current user, read from /proc.
//
// One `ProcessProbe::snapshot()` per live tick lists the user's processes, classifies each new
// one by its executable name and path (and, for a script interpreter such as node or python, by
// its arguments) and keeps the verdict per process id, so a process seen before costs one read of
// /proc/<pid>/stat (plus its working folder when it is an agent's). A verdict holds while the
// process keeps its start time and command name; a reused id or an exec starts afresh.
//
// Nothing here fails or logs: an unreadable process is skipped, an unreadable executable path
// falls back to the command name, unreadable arguments are an empty list, an unreadable working
// folder is absent.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Model/AgentID.h"

namespace ludrel {

struct AgentProcess {
    int32_t pid = 0;
    AgentID agent = AgentID::claude;
    // Full path of the executable; the short command name when the path cannot be read.
    std::string executable;
    // The argument vector as read when the process was classified, program name first.
    std::vector<std::string> arguments;
    // Working folder, re-read at every snapshot; absent when unreadable or empty.
    std::optional<std::string> cwd;
    // Start time, seconds since 1970 (whole seconds of the boot time plus the clock ticks since).
    std::optional<double> startedAt;

    bool operator==(const AgentProcess&) const = default;
};

struct ProcessSnapshot {
    std::vector<AgentProcess> processes;  // in the order of /proc's listing
    double takenAt = 0;                   // seconds since 1970

    ProcessSnapshot() = default;
    ProcessSnapshot(std::vector<AgentProcess> processes, double takenAt)
        : processes(std::move(processes)), takenAt(takenAt) {}

    // A snapshot with no processes, made once; readers that want no process evidence pass it.
    static const ProcessSnapshot& empty();

    // This agent's processes, in snapshot order.
    std::vector<AgentProcess> processesFor(AgentID agent) const;
    // The normalised working folders of this agent's processes that have one.
    std::set<std::string> liveCwds(AgentID agent) const;
    // True when the snapshot holds the pid, else whether such a process exists now.
    bool isAlive(int32_t pid) const;
};

namespace ProcessProbe {

struct Matcher {
    AgentID agent;
    std::vector<std::string> exeNames;       // exact executable names
    std::vector<std::string> argFragments;   // searched in the space-joined argument line
    std::vector<std::string> pathFragments;  // searched in the executable path
};

// The 24 matchers, in the order they are tried.
const std::vector<Matcher>& matchers();
// "node", "bun", "deno", "python", "python3", "Python".
const std::set<std::string, std::less<>>& interpreterNames();

// The current user's agent processes. Snapshots are serialised; callable from any thread.
ProcessSnapshot snapshot();

// A folder path in the one form used wherever a process folder meets a session folder: trailing
// slashes dropped ("/" stays), and "/private/var/..." or "/private/tmp/..." without "/private".
std::string normalize(std::string_view path);

// Whether a process with this id exists (one owned by someone else counts). False below 1.
bool isAlive(int32_t pid);
// When the process started, in seconds since 1970 (boot time plus its start ticks); absent when its
// record cannot be read (gone, or below 1). A reused id answers the new process's start.
std::optional<double> startTime(int32_t pid);
// The process's working folder; absent when unreadable or empty.
std::optional<std::string> cwd(int32_t pid);
// The process's argument vector; empty when unreadable. Invalid UTF-8 becomes U+FFFD.
std::vector<std::string> arguments(int32_t pid);

// What a process's own record says, as the probe classifies it. Exposed so the rules can be
// tested without starting processes.
struct Facts {
    std::string comm;                 // short command name
    std::string path;                 // executable path, or comm when unreadable
    std::vector<std::string> args;    // read lazily by `classify` through `readArgs`
};
// The agent a process belongs to, or none. `readArgs` is called at most once, and only when the
// process needs its arguments looked at (an interpreter, or a name-matched candidate); the
// arguments it returns are stored in `facts.args`.
std::optional<AgentID> classify(Facts& facts, const std::function<std::vector<std::string>()>& readArgs);

}  // namespace ProcessProbe
}  // namespace ludrel

template <>
struct std::hash<ludrel::AgentProcess> {
    std::size_t operator()(const ludrel::AgentProcess& p) const noexcept;
};
