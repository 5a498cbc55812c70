#pragma once
// What the tests of readers that keep their logs' stats between rescans share: changes made to the
// files below a folder the way the agents make them, and a walk through a table of such changes
// with a rescan after each, held to what a first scan of the same files finds.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Util/WatchedStats.h"
#include "Support/TreeCopy.h"

namespace ludrel::testing {

// Writes to the files below `root`, named relative to it. Modification times move on from one
// change to the next, as they do between an agent's writes, so a coarse clock never hides one.
class FileChanges {
public:
    explicit FileChanges(std::string root) : root_(std::move(root)) {}

    std::string path(const std::string& name) const { return root_ + "/" + name; }

    void append(const std::string& name, std::string_view content) {
        std::ofstream(path(name), std::ios::binary | std::ios::app) << content;
        touch(path(name));
    }
    // The file's bytes written again where they lie.
    void inPlace(const std::string& name, std::string_view content) {
        ASSERT_TRUE(std::filesystem::exists(path(name))) << name;
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << content;
        touch(path(name));
    }
    // A new file put in the old one's place by a rename.
    void replaced(const std::string& name, std::string_view content) {
        const std::string at = path(name);
        std::ofstream(at + ".new", std::ios::binary) << content;
        ASSERT_EQ(std::rename((at + ".new").c_str(), at.c_str()), 0);
    }
    // A file, or a folder with all it holds.
    void removed(const std::string& name) { ASSERT_TRUE(std::filesystem::remove_all(path(name))) << name; }
    // A folder put in the place of another by a rename, with the same names in it and the bytes of
    // `changed` in it rewritten: every file in it is another file now. The old one is kept aside
    // under a hidden name, which the scans pass over.
    void folderReplaced(const std::string& name, const std::string& changed, std::string_view content) {
        const std::string at = path(name), copy = at + ".new";
        copyTree(at, copy);
        std::ofstream(copy + "/" + changed, std::ios::binary | std::ios::trunc) << content;
        ASSERT_EQ(std::rename(at.c_str(), path(".aside" + std::to_string(later_++)).c_str()), 0);
        ASSERT_EQ(std::rename(copy.c_str(), at.c_str()), 0);
    }

private:
    void touch(const std::string& file) {
        const struct timespec times[2] = {{later_, 0}, {later_, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
        later_ += 10;
    }

    std::string root_;
    int64_t later_ = 1'800'000'000;
};

// One change of a table, and the logs the rescan after it must parse.
struct RescanChange {
    const char* what;
    std::function<void()> make;
    int64_t parsed;
};

// Makes each change in turn and rescans after each, the scan before it as the cache (`last` the
// first). Each rescan parses `parsedOf(change)` logs (`change.parsed` when none is given), reports
// no error, finds what a first scan finds, differs from the scan before it only when it parsed a log
// or the change's text ends in "goes" (and reuses every source otherwise), and stamps every source
// as `wholePathStamp` of its key does. Returns the last rescan.
inline ScanOutput expectEveryChangeSeen(const AgentProvider& provider, const ProviderContext& ctx, ScanOutput last,
                                        const std::vector<RescanChange>& changes,
                                        const std::function<std::string(const std::string& key)>& wholePathStamp,
                                        const std::function<int64_t(const RescanChange&)>& parsedOf = {}) {
    using Listed = std::map<std::string, std::pair<std::string, std::vector<SessionSummary>>>;
    auto listed = [](const ScanOutput& out) {
        Listed l;
        for (const CachedSource& s : out.sources) l[s.key] = {s.fingerprint, *s.summaries};
        return l;
    };
    for (const RescanChange& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        std::map<std::string, CachedSource> cache;
        for (const CachedSource& s : last.sources) cache.emplace(s.key, s);
        const ScanOutput out = provider.scan(ctx, cache);
        EXPECT_EQ(out.parsedCount, parsedOf ? parsedOf(change) : change.parsed);
        EXPECT_TRUE(out.errors.empty());
        EXPECT_EQ(listed(out), listed(provider.scan(ctx, {})));
        if (change.parsed || std::string_view(change.what).ends_with("goes")) EXPECT_NE(listed(out), listed(last));
        else EXPECT_EQ(out.reusedCount, int64_t(out.sources.size()));
        for (const CachedSource& s : out.sources) EXPECT_EQ(s.fingerprint, wholePathStamp(s.key)) << s.key;
        last = out;
    }
    return last;
}

// Runs `test` with stats of its own twice: once kept wherever a folder can be watched (every file
// system taken for one inotify sees), once with every watch refused as at the watch limit, so that
// each item is stat'ed every time.
inline void withStatsKeptAndRefused(const std::function<void(WatchedStats& stats)>& test) {
    WatchedStats::System kept = WatchedStats::kernel();
    kept.reportsChanges = [](const char*) { return true; };
    WatchedStats::System refused = kept;
    refused.addWatch = [](int, const char*, uint32_t) {
        errno = ENOSPC;  // the watch limit
        return -1;
    };
    for (auto& [what, system] : {std::pair("stats kept", kept), std::pair("every watch refused", refused)}) {
        SCOPED_TRACE(what);
        WatchedStats stats(system);
        test(stats);
    }
}

}  // namespace ludrel::testing
