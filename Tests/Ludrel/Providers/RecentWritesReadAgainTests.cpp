// A source read while its file was being written (within RecentWrites' window) is read again at the
// next scan, by every reader over every fixture home and every real run: a write in the same tick of
// the coarse clock can leave a file the stamp it had, and a reading taken over then would stay as it
// was for good. Once the files have settled, a rescan takes every source over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Ludrel/TestSupport.h"
#include "Ludrel/Util/RecentWrites.h"
#include "RealFilesFolder.h"
#include "Support/HomeWithStores.h"

namespace recent_writes_read_again_tests {

using namespace ludrel;
using namespace ludrel::testing;

namespace {

namespace fs = std::filesystem;

std::map<std::string, CachedSource> cacheOf(const ScanOutput& out) {
    std::map<std::string, CachedSource> cache;
    for (const CachedSource& s : out.sources) cache.emplace(s.key, s);
    return cache;
}

// The sessions of a scan, its sources in key order (a scan gives those it read after those it took over).
std::vector<SessionSummary> sessionsOf(const ScanOutput& out) {
    std::vector<SessionSummary> all;
    for (std::size_t i : inKeyOrder(out.sources)) all.insert(all.end(), out.sources[i].summaries.begin(), out.sources[i].summaries.end());
    return all;
}

constexpr int64_t kDay = int64_t{86'400'000'000'000};

struct Faults {
    std::vector<std::string> lines;
    int readers = 0;  // reader and home pairs that found a session
};

// Over each home: every reader's first scan and a rescan with its sources while every file counts as
// just written, then two rescans once every file counts as settled.
Faults check(const std::vector<fs::path>& homes) {
    Faults faults;
    for (const fs::path& home : homes) {
        const TempDir copy;
        const std::string root = copy.path() + "/home";
        copyHomeWithStores(home, root);
        const ProviderContext ctx = homeContext(root, 1'764'547'200);
        const std::string name = fs::relative(home.parent_path(), home.parent_path().parent_path().parent_path()).string();
        for (const auto& reader : ProviderRegistry::all()) {
            const std::string who = name + " " + reader->descriptor().shortName + ": ";
            ScanOutput first;
            {
                const RecentWrites::Window everything(kDay);
                first = reader->scan(ctx, {});
            }
            if (first.summaries().empty()) continue;
            ++faults.readers;
            ScanOutput again;
            {
                const RecentWrites::Window everything(kDay);
                again = reader->scan(ctx, cacheOf(first));
            }
            // Sources of files and folders, none read again. (A database read again may find its
            // rows unchanged, and take their sources over by the rows' own stamps.)
            const bool onDisk = std::any_of(again.sources.begin(), again.sources.end(),
                                            [](const CachedSource& s) { return fs::exists(s.key); });
            if (onDisk && again.parsedCount == 0)
                faults.lines.push_back(who + "a rescan took over all " + std::to_string(again.reusedCount) +
                                       " sources read while their files were being written");
            // A source of a file of its own that kept its stamp was taken over. (A folder's source
            // may be, where only files written once under new names are in its stamp.)
            const std::map<std::string, CachedSource> before = cacheOf(first);
            for (const CachedSource& s : again.sources) {
                const auto was = before.find(s.key);
                if (was != before.end() && s.fingerprint == was->second.fingerprint &&
                    s.fingerprint != CachedSource::staleFingerprint && fs::is_regular_file(s.key))
                    faults.lines.push_back(who + s.key.substr(root.size()) + " was taken over though its file was being written");
            }
            if (sessionsOf(again) != sessionsOf(first)) faults.lines.push_back(who + "reading again changed the sessions");
            ScanOutput settled, rest;
            {
                const RecentWrites::Window none(0);
                settled = reader->scan(ctx, cacheOf(again));
                rest = reader->scan(ctx, cacheOf(settled));
            }
            if (rest.parsedCount != 0)
                faults.lines.push_back(who + "a rescan of settled files read " + std::to_string(rest.parsedCount) + " sources");
            if (sessionsOf(rest) != sessionsOf(first)) faults.lines.push_back(who + "the settled rescans changed the sessions");
        }
    }
    return faults;
}

}  // namespace

TEST(RecentWritesReadAgain, EveryReaderOverTheFixtureHomes) {
    const Faults faults = check(homesUnder(TOVARIN_FIXTURES, false));
    EXPECT_GT(faults.readers, 20);
    EXPECT_TRUE(faults.lines.empty()) << faults.lines.size() << " faults:" << indentedLines(faults.lines);
}

TEST(RecentWritesReadAgain, EveryReaderOverTheRealRuns) {
    TOVARIN_NEEDS_REALFILES();
    const Faults faults = check(homesUnder(TOVARIN_REALFILES, true));
    EXPECT_GT(faults.readers, 10);
    EXPECT_TRUE(faults.lines.empty()) << faults.lines.size() << " faults:" << indentedLines(faults.lines);
}

}  // namespace recent_writes_read_again_tests
