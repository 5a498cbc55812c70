#include "Ludrel/Index/ColdStart.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/AgentID.h"

namespace ludrel::ColdStart {

namespace {

// Set only across the restart: "unset", or "set:" and GLIBC_TUNABLES as it was before.
constexpr const char* kMark = "TOVARIN_COLD_START_PREVIOUS_TUNABLES";
bool wasRestarted = false;

void putBack(const char* mark) {
    if (std::strncmp(mark, "set:", 4) == 0)
        ::setenv("GLIBC_TUNABLES", mark + 4, 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

bool userSetAllocator() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, "glibc.malloc.");
}

// The processors this process may run on, at least 4.
int processors() {
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(4, CPU_COUNT(&set)) : 4;
}

// An arena for each processor, cold or warm: a warm start's load decodes on every core, and a dozen
// decoding threads on four arenas spent a sixth of the load's time waiting for the arenas' locks; a
// cold scan's readers did the same.
void arenaForEachProcessor() { ::mallopt(M_ARENA_MAX, processors()); }

// kTunables' heap pad and trim threshold, which a warm start can take in place.
void tuneInPlace() {
    arenaForEachProcessor();
    ::mallopt(M_TOP_PAD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

bool isCold(const std::string& indexDirectory) {
    // Asked at every start, before anything else runs: one listing of the folder, not a lookup per
    // agent.
    DIR* dir = ::opendir(indexDirectory.c_str());
    if (!dir) return true;
    bool cold = true;
    while (cold) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name(entry->d_name);
        if (!name.ends_with(".plist")) continue;
        for (AgentID agent : allAgentIDs()) {
            if (name != SessionIndex::fileName(agent)) continue;
            // A link counts only when it leads somewhere, as the index's own read would find it.
            cold = entry->d_type == DT_LNK && ::faccessat(::dirfd(dir), entry->d_name, F_OK, 0) != 0;
            break;
        }
    }
    ::closedir(dir);
    return cold;
}

void prepare(char** argv, bool cold) {
    if (const char* mark = std::getenv(kMark)) {
        const std::string kept = mark;
        ::unsetenv(kMark);
        putBack(kept.c_str());
        arenaForEachProcessor();
        wasRestarted = true;
        // The exec of /proc/self/exe named the process "exe" (in ps, top and the system monitor):
        // it takes its program's name back.
        if (argv && argv[0]) {
            const std::string_view program(argv[0]);
            const std::string name(program.substr(program.rfind('/') + 1));
            ::prctl(PR_SET_NAME, name.c_str(), 0, 0, 0);
        }
        return;
    }
    if (userSetAllocator()) return;
    const char* off = std::getenv("TOVARIN_COLD_START_RESTART");
    if (!cold || (off && std::strcmp(off, "0") == 0)) return tuneInPlace();
    const char* previous = std::getenv("GLIBC_TUNABLES");

    const std::string mark = previous ? "set:" + std::string(previous) : "unset";
    const std::string tunables = previous && *previous ? std::string(previous) + ":" + kTunables : kTunables;
    ::setenv(kMark, mark.c_str(), 1);
    ::setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
    ::execv("/proc/self/exe", argv);
    ::unsetenv(kMark);
    putBack(mark.c_str());
    tuneInPlace();
}

bool restarted() { return wasRestarted; }

}  // namespace ludrel::ColdStart
