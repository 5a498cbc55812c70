#pragma once
// The stats of the files in a folder, taken one of two ways.
//
// Relative to the folder, which is opened once for a run of files in it: a stat of a whole path walks
// every folder above the file again, and that walk was most of what a rescan of thousands of unchanged
// logs in a few folders spent in stat.
//
// By the folder's listing: the folder is stat'ed and listed (FS::entries, kept while the folder is
// unchanged), and an item its listing does not hold is absent without a stat of its own; the others are
// stat'ed by their paths. For the files a folder may well lack (side files, a sub-folder only some
// sessions have), in folders of a few files each, whose absent items were most of the stats of such a
// rescan (there opening each folder costs more than the walks it spares). An item made in the folder,
// or taken away, changes the folder and so its listing. A folder that lists nothing, or cannot be
// listed, has each item stat'ed.
//
// Each answer is the one a stat of the path gives (links followed). Under an open folder (`under`),
// the stats and opens of paths below it are taken relative to it, which spares each the walk down
// to it. One thread's: a chunk of work on several threads keeps one of its own. The folder stays
// open (or its listing kept) until another folder's item is asked for, or the object is destroyed.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/OpenFolder.h"

namespace ludrel {

class FolderStamps {
public:
    enum class Listing { no, yes };
    explicit FolderStamps(Listing listing = Listing::no) : byListing_(listing == Listing::yes) {}
    FolderStamps(const FolderStamps&) = delete;
    FolderStamps& operator=(const FolderStamps&) = delete;
    ~FolderStamps() { closeFolder(); }

    // Whether the path is a folder (links followed), which is taken for the items asked for next.
    bool enter(const std::string& folder);
    // The item's status as ::stat of its path gives it; none when it cannot be examined (errno says
    // why, as it would after that stat).
    std::optional<struct stat> status(const std::string& path);
    std::optional<FileFingerprint> of(const std::string& path) {
        const std::optional<struct stat> st = status(path);
        if (!st) return std::nullopt;
        return FileFingerprint::of(*st);
    }
    // The folder the paths asked for next are examined from when they lie below it (none: from the
    // top). The caller keeps it open while this object uses it.
    void under(const OpenFolder* base) { base_ = base; }

private:
    void open(std::string_view folder);
    void closeFolder();
    int statPath(const std::string& path, struct stat& out) const {
        return base_ ? base_->stat(path, out) : ::stat(path.c_str(), &out);
    }

    const bool byListing_;
    const OpenFolder* base_ = nullptr;
    std::string folder_;
    int fd_ = -1;
    int openError_ = 0;
    bool isFolder_ = false;  // by its listing: the folder's stat said so
    bool open_ = false;
    FS::Listing listing_;  // the folder's, borrowed from the cache, when taken by its listing
    std::vector<std::string_view> listed_;  // its names, sorted; empty when the folder is not taken by its listing
};

}  // namespace ludrel
