#include "Ludrel/Index/ColdStart.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Ludrel/Index/HugeHeap.h"
#include "Ludrel/Index/SessionIndex.h"
#include "Ludrel/Model/AgentID.h"

namespace ludrel::ColdStart {

namespace {

Setting took = Setting::untouched;

bool userSetAllocator() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && std::strstr(tunables, "glibc.malloc.");
}

// The processors this process may run on, at least 4.
int processors() {
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(4, CPU_COUNT(&set)) : 4;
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

Setting settingFor(bool cold) {
    if (userSetAllocator()) return Setting::untouched;
    const char* huge = std::getenv("TOVARIN_COLD_START_HUGE_PAGES");
    return cold && huge && std::strcmp(huge, "1") == 0 ? Setting::hugePages : Setting::padded;
}

void prepare(bool cold) {
    took = settingFor(cold);
    if (took == Setting::untouched) return;
    ::mallopt(M_ARENA_MAX, processors());
    ::mallopt(M_TOP_PAD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (took == Setting::hugePages) HugeHeap::enable();
}

Setting taken() { return took; }

}  // namespace ludrel::ColdStart
