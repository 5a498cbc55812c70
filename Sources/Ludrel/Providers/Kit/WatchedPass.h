#pragma once
// One folder tree as a reader's pass examines it: each folder below its top, and each item, stat'ed
// as the process's WatchedStats keeps it (the top watched as a root, the folders below through its
// watch), by the names below the top held open (opened only for a stat that is not kept). A rescan of
// thousands of unchanged logs then takes their stats from memory, where a stat of each by its whole
// path was most of its time; a folder that cannot be watched has each item stat'ed every time.
//
// The caller stats the top itself (its identity is checked against the one watched) and calls the
// stats' refresh() once before its pass. Hold a pass for one pass only (OpenFolder). Any thread may
// use it at once.

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

class WatchedPass {
public:
    // The tree at `top`, whose stat (links followed) is `status`.
    WatchedPass(std::string top, const struct stat& status, WatchedStats& stats);

    // The tree at `top` stat'ed afresh and, when it is a folder, held in `pass`: its listing, nothing
    // when it is no folder or cannot be examined (a folder that cannot be listed lists nothing too).
    static FS::Listing open(const std::string& top, WatchedStats& stats, std::optional<WatchedPass>& pass);

    const std::string& path() const { return top_; }
    // The top as watched; none when it cannot be.
    WatchedStats::Folder* top() const { return watched_; }

    // The listing of the folder `relative` below the top, `name` in `outer`, from its stat as kept: an
    // item made or taken away there is an event that forgets it. Lists nothing for what is no folder.
    // `*inner`: the folder as watched.
    FS::Listing folder(WatchedStats::Folder* outer, std::string_view name, const std::string& relative,
                       WatchedStats::Folder** inner) const;
    // The same folder's stat as kept (links followed), for a caller that looks at it before its
    // listing: FS::listing of its path and this status lists it as folder() does.
    WatchedStats::Status statFolder(WatchedStats::Folder* outer, std::string_view name, const std::string& relative,
                                    WatchedStats::Folder** inner) const;
    // The same folder's watch alone, for a caller that examines only items below it (their stats
    // fail as they would without it when it is no folder): none when it cannot be watched, and
    // nothing stat'ed when `outer` is not watched, where the stat would be one more each time.
    WatchedStats::Folder* watched(WatchedStats::Folder* outer, std::string_view name, const std::string& relative) const;
    // The item `relative` below the top, `name` in `in`, as a stat of its whole path finds it (links
    // followed).
    WatchedStats::Status stat(WatchedStats::Folder* in, std::string_view name, const std::string& relative) const;
    // Its FileFingerprint text; none when it cannot be examined. With `recent`, followed by its unique
    // mark when the item was written within its window, so that what is read under it is read again.
    std::optional<std::string> stamp(WatchedStats::Folder* in, std::string_view name, const std::string& relative,
                                     const RecentWrites* recent = nullptr) const;

    // A file the pass found below the top: the folder it lies in as watched (none when it is not),
    // and its path relative to the top, whose name starts at `nameAt`.
    struct Found {
        WatchedStats::Folder* folder = nullptr;
        std::string relative;
        size_t nameAt = 0;
        std::string_view name() const { return std::string_view(relative).substr(nameAt); }
    };
    // The files below the top whose names `accept` takes, down to `maxDepth` folders below it, each
    // folder listed from its stat as kept: the files FS::find gives, in its order and by its rules
    // (hidden items passed over, folders among them, unless `includeHidden`; links to folders not
    // followed; FIFOs, sockets and devices given as files, never opened). A folder that cannot be
    // listed gives nothing, as there.
    std::vector<Found> find(int maxDepth, bool includeHidden, const std::function<bool(std::string_view name)>& accept) const;

private:
    void findIn(const FS::Listing& listed, WatchedStats::Folder* folder, const std::string& relative, int depth, int maxDepth,
                bool includeHidden, const std::function<bool(std::string_view name)>& accept, std::vector<Found>& out) const;

    const std::string top_;
    const struct stat status_;
    const OpenFolder base_;
    WatchedStats& stats_;
    WatchedStats::Folder* const watched_;
};

}  // namespace ludrel
