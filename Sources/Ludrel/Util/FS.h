#pragma once
// File-system helpers shared by the readers and the scanner, and the file fingerprint by which
// they tell whether a file changed since it was read.
//
// Probing helpers never fail (absent, empty or false); only the two writes the user asks for
// (appending a record to another program's log, moving an item to the Trash) throw.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>  // Util/Coding.h uses std::numeric_limits without including it
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct FileFingerprint {
    int64_t size = 0;
    // Modification time in whole milliseconds since 1970 (nanoseconds truncated).
    int64_t mtimeMs = 0;
    uint64_t inode = 0;

    // One stat (links followed); absent when the item cannot be examined. Folders have one too.
    static std::optional<FileFingerprint> of(const std::string& path);

    // Seconds since 1970.
    double mtime() const { return static_cast<double>(mtimeMs) / 1000.0; }
    // "size|mtimeMs|inode": a file source's change stamp, compared only for equality.
    std::string text() const;

    void fields(Archive& ar) {
        ar("size", size);
        ar("mtimeMs", mtimeMs);
        ar("inode", inode);
    }
    bool operator==(const FileFingerprint&) const = default;
};

namespace FS {

struct Entry {
    std::string name;
    bool isDir = false;  // as the listing reports it: a symbolic link is not a folder
    bool operator==(const Entry&) const = default;
};

// The folder's items (hidden ones included, unsorted), from a process-wide cache while the folder's
// modification time and inode are unchanged. Missing path or not a folder: empty, nothing cached.
// An unreadable folder lists as empty until it changes.
std::vector<Entry> entries(const std::string& folder);
std::vector<std::string> children(const std::string& folder);

// Depth-first walk over `entries`; files directly in the root are at depth 0. Returns the paths
// (folder + "/" + name) of the files the filter accepts. Hidden items (names beginning with ".")
// are skipped, folders included, unless includeHidden. Symbolic links to folders are not followed.
std::vector<std::string> find(const std::string& root, int maxDepth, bool includeHidden,
                              const std::function<bool(const std::string& path)>& filter);

bool exists(const std::string& path);  // links followed
bool isDir(const std::string& path);   // links followed
std::optional<double> mtime(const std::string& path);  // seconds since 1970, millisecond precision
// The whole file as JSON, a top-level scalar allowed; absent when unreadable or invalid, when it is
// not a regular file (opened without blocking, so a FIFO never hangs) or larger than readJSONCap.
inline constexpr int64_t readJSONCap = int64_t(256) << 20;
std::optional<JSONValue> readJSON(const std::string& path);

// Appends one line (plus a leading line feed when the file does not end with one) to an existing
// file with a single O_APPEND write, flushes it, and sets the modification time back to what it
// was. Throws std::system_error; a missing file is not created.
void appendLinePreservingTimes(const std::string& path, std::string_view line);

// Moves the item to the user's Trash (the freedesktop.org Trash layout): the home trash under
// $XDG_DATA_HOME/Trash, or for an item on another file system that device's $topdir/.Trash-$uid.
// Never deletes outright: when no trash can take the item, throws std::system_error and leaves it.
// Returns where the item now lies.
std::string trash(const std::string& path);

}  // namespace FS
}  // namespace ludrel

template <>
struct std::hash<ludrel::FileFingerprint> {
    size_t operator()(const ludrel::FileFingerprint& f) const noexcept;
};
template <>
struct std::hash<ludrel::FS::Entry> {
    size_t operator()(const ludrel::FS::Entry& e) const noexcept;
};
