#pragma once
// A folder held open while the items below it are examined, so that a stat of one of them walks the
// few components below the folder rather than the whole path again: a rescan of thousands of
// sources in one folder is mostly these stats, and here a stat of a name in an open folder costs
// about two thirds of a stat of its whole path.
//
// Opened by the first thread that asks for it, so that a scan's own thread does not open folders one
// after another before its parallel pass; any thread may ask at once. A folder that cannot be opened
// has each item stat'ed by its whole path. The folder is the one open when first asked for: one
// renamed or replaced while it is held is examined as it was, so hold it for one pass only.

#include <sys/stat.h>

#include <atomic>
#include <string>

namespace ludrel {

class OpenFolder {
public:
    explicit OpenFolder(std::string path) : path_(std::move(path)) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    const std::string& path() const { return path_; }
    // The folder's descriptor (O_PATH); negative when it could not be opened.
    int fd() const;
    // The path below the folder ("a/b" of "<folder>/a/b"), or null for a path that is not below it.
    const char* below(const std::string& path) const;
    // ::stat of `path` (links followed): relative to the folder when the path lies below it and the
    // folder is open. 0, or -1 with errno set, as ::stat.
    int stat(const std::string& path, struct stat& out) const;

private:
    static constexpr int kUnopened = -2;
    std::string path_;
    mutable std::atomic<int> fd_{kUnopened};
};

}  // namespace ludrel
