#pragma once
// What the reader benchmarks share: a generated home kept between runs, a reader's context over it,
// the filler text of generated records, the waits for a home's writes to settle, the process's peak
// memory and the machine's load while it ran.

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"

namespace bench {

// The folder named by the environment variable, else the default; made by `generate` once (a
// ".complete" marker says it finished) and reused by later runs. Delete it to generate it again.
inline std::string generatedHome(const char* variable, const std::string& fallback, const std::function<void(const std::string&)>& generate) {
    std::string root = fallback;
    if (const char* p = std::getenv(variable); p && *p) root = p;
    if (!std::filesystem::exists(root + "/.complete")) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        generate(root);
        std::ofstream(root + "/.complete") << "done\n";
    }
    return root;
}

// A reader's context over the generated home `home`, its clock after every session the benchmarks
// generate (2030), so that none of them counts as live.
inline ludrel::ProviderContext contextAt(const std::string& home) {
    ludrel::ProviderContext ctx;
    ctx.home = home;
    ctx.now = 1.9e9;
    return ctx;
}

// About 900 characters of an agent's plain prose, for the long texts of generated records.
inline const std::string& filler() {
    static const std::string text = [] {
        std::string s;
        while (s.size() < 900) s += "The handler keeps a stale cache; it is cleared on reload and rebuilt lazily. ";
        return s;
    }();
    return text;
}

// Waits out the window of recent writes: a scan keeps a file written within it to be read once
// more, so a rescan of an unchanged home taken right after a bench that wrote to it would read that
// file again.
inline void settleRecentWrites() { std::this_thread::sleep_for(std::chrono::nanoseconds(2 * ludrel::RecentWrites::windowNanos())); }

// Waits until the folder's last change is old enough for a listing of it to be final
// (FS::kListingSettleNanos): a reader that keys a task by its folder's listing marks a listing taken
// earlier unsettled, and the next scan reads the task again. For a home generated a moment ago,
// `folder` is the one whose last entry was written last, after every folder of tasks below it.
inline void settleListing(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return;
    // With a window of recent writes more: the file times' coarse clock lags the one read here.
    const int64_t settledAt = ludrel::FS::nanosOf(st.st_mtim) + ludrel::FS::kListingSettleNanos + 2 * ludrel::RecentWrites::windowNanos();
    const int64_t left = settledAt - ludrel::FS::nowNanos();
    if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

inline double peakMB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// CPU seconds the whole process (all threads, user and system) has used so far: a scan's cost
// that does not depend on how many cores the machine's load leaves it.
inline double processCPUSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

inline double loadAverage() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// The CPU of all threads per iteration since `cpuBefore` (processCPUSeconds()), as "CPUms": the cost
// whatever share of the cores the machine's load leaves; and the load, as "load1".
template <class State>
void reportCPUPerIteration(State& state, double cpuBefore) {
    state.counters["CPUms"] = (processCPUSeconds() - cpuBefore) * 1e3 / static_cast<double>(state.iterations());
    state.counters["load1"] = loadAverage();
}

}  // namespace bench
