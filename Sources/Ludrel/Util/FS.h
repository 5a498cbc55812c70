#pragma once
// File-system helpers shared by the readers and the scanner, and the file fingerprint by which
// they tell whether a file changed since it was read.
//
// Probing helpers never fail (absent, empty or false); the writes the user asks for (appending a
// record to another program's log, moving an item to the Trash) throw, and the atomic replacement
// of our own files returns its error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>  // Util/Coding.h uses std::numeric_limits without including it
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct FileFingerprint {
    int64_t size = 0;
    // Modification time in whole milliseconds since 1970 (nanoseconds truncated).
    int64_t mtimeMs = 0;
    uint64_t inode = 0;
    // Status-change time in nanoseconds since 1970: a file rewritten in place and given its old size
    // and modification time back still changes it.
    int64_t ctimeNs = 0;

    // One stat (links followed); absent when the item cannot be examined. Folders have one too.
    static std::optional<FileFingerprint> of(const std::string& path);
    // The fingerprint of a status already taken (an open file's).
    static FileFingerprint of(const struct stat& status);

    // Seconds since 1970.
    double mtime() const { return static_cast<double>(mtimeMs) / 1000.0; }
    // "size|mtimeMs|inode|ctimeNs": a file source's change stamp, compared only for equality.
    std::string text() const;
    // The same text written into `buffer`, for a stamp compared without a string of its own.
    using TextBuffer = std::array<char, 4 * 21 + 3>;
    std::string_view text(TextBuffer& buffer) const;
    // "size|mtimeMs|inode", the stamp of readers whose keys leave the status-change time out, written
    // at `at` with the two separators given (room for 3 * 21 + 2 characters); returns its end.
    static constexpr std::size_t kShortTextRoom = 3 * 21 + 2;
    char* shortText(char* at, char second = '|', char third = '|') const;
    // The same text as a string of its own: the keys that begin with it are stored, so every reader
    // that keys by it takes it from here.
    std::string shortText() const;

    void fields(Archive& ar) {
        ar("size", size);
        ar("mtimeMs", mtimeMs);
        ar("inode", inode);
        ar("ctimeNs", ctimeNs);
    }
    bool operator==(const FileFingerprint&) const = default;
};

namespace FS {

// ---- Reading other programs' files ----
//
// Other programs' files are opened only through InputFile: without blocking (a FIFO, socket or
// device named like a log must never hang a scan), closed on exec, and refused unless they are
// regular files (links followed). Whole-file reads are capped.

// The most bytes a whole-file read of another program's file takes (16 MiB).
inline constexpr int64_t kMaxWholeFileBytes = int64_t{16} << 20;

// The errors of this layer beside the system's: an item that is not a regular file, and a file
// larger than a read's cap. Their messages are sentence fragments ("not a regular file").
const std::error_category& fileCategory();
std::error_code notARegularFile();
std::error_code fileTooLarge();
// A file read whole that does not parse as JSON.
std::error_code notValidJSON();

class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The open file's status; valid only when open.
    const struct stat& status() const { return status_; }
    int64_t size() const { return static_cast<int64_t>(status_.st_size); }
    // Why the open failed (the system's errno in the generic category, or notARegularFile()).
    std::error_code error() const { return error_; }

private:
    int fd_ = -1;
    struct stat status_ {};
    std::error_code error_;
};

// Reads the whole regular file into `out` (replaced). Returns the error, none on success: the
// open's, a read's (never passed off as a shorter file), or fileTooLarge() when it holds more than
// `limit` bytes, also when it grew past them while read.
// `spare` bytes more are reserved after the content, so that a caller may append that many without
// the bytes being moved.
std::error_code readWhole(const std::string& path, std::string& out, int64_t limit = kMaxWholeFileBytes, std::size_t spare = 0);

// The whole file in `out`, followed by JSONText::kPadding zero bytes that a JSON parser may read
// past its end (reserved with the read, so the bytes are never moved to make room); the view covers
// the file's bytes alone and lives as long as `out` is untouched. None on any error of readWhole.
std::optional<std::string_view> readPadded(const std::string& path, std::string& out, int64_t limit);

// "Could not read <path>: <error>." The path shown as display text (see displayPath).
std::string couldNotRead(const std::string& path, std::error_code error);

// A path for display: its bytes as the file system gave them, with every sequence that is not
// UTF-8 shown as U+FFFD. Paths are kept and stored as their bytes; only what is shown is repaired.
std::string displayPath(std::string_view path);

// ---- Listing folders ----

struct Entry {
    std::string name;
    bool isDir = false;  // as the listing reports it: a symbolic link is not a folder
    // Anything but a folder, a regular file or a link (a FIFO, socket or device): never read.
    bool isSpecial = false;
    bool isLink = false;
    bool operator==(const Entry&) const = default;
};

// A file time in nanoseconds since 1970, and the real-time clock's present time, the one file times
// are taken from, in the same unit.
inline int64_t nanosOf(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }
int64_t nowNanos();

// File times come from a coarse clock, so two changes within one tick leave a folder's modification
// time equal: a listing taken less than this long after the folder last changed may miss an item
// added in the same tick, and is not taken as final (the cache below uses it but does not keep it).
inline constexpr int64_t kListingSettleNanos = 1'000'000'000;
// Whether a listing of a folder last changed at `changedNanos`, taken at `now` (both nanoseconds
// since 1970), is final.
inline bool listingSettled(int64_t changedNanos, int64_t now) { return now - changedNanos >= kListingSettleNanos; }

// A folder's items as the cache holds them, shared and never changed once listed. A listing held
// stays whole while the folder changes: the cache takes a new listing in place of its pointer and
// leaves the old one to its holders. Never null. Keep the pointer while reading the items: in
// `for (const Entry& e : *FS::listing(f))` the pointer is gone before the loop starts.
using Listing = std::shared_ptr<const std::vector<Entry>>;

// The folder's items (hidden ones included, unsorted), from a process-wide cache while the folder's
// modification time and inode are unchanged. Missing path or not a folder: empty, nothing cached.
// A folder that cannot be listed lists as empty and is not cached; `listable` below tells it apart.
// Borrowed from the cache, without a copy: a rescan reads thousands of unchanged listings.
Listing listing(const std::string& folder);
// The same for a folder the caller has just examined (`status`, a stat of it with links followed),
// which spares a stat of its whole path again: thousands of small folders are cheaper so.
Listing listing(const std::string& folder, const struct stat& status);
// Copies of the same, for a caller that keeps or changes the items.
std::vector<Entry> entries(const std::string& folder);
std::vector<Entry> entries(const std::string& folder, const struct stat& status);
std::vector<std::string> children(const std::string& folder);

// Whether the folder could be listed. A folder that is gone (or is no folder) answers its error
// too, ENOENT or ENOTDIR: only those mean its items are gone; any other error (no permission, an
// I/O error) leaves what its items were unknown.
std::error_code listable(const std::string& folder);

// Whether an error of a read or a listing means the item is gone (ENOENT, ENOTDIR), not that it
// cannot be read for now.
inline bool gone(const std::error_code& e) {
    return e == std::errc::no_such_file_or_directory || e == std::errc::not_a_directory;
}

// Depth-first walk over `entries`; files directly in the root are at depth 0. Returns the paths
// (folder + "/" + name) of the files the filter accepts. Hidden items (names beginning with ".")
// are skipped, folders included, unless includeHidden. Symbolic links to folders are not followed.
// FIFOs, sockets and devices (and links to them) the filter accepts are returned like files, never
// opened here: the file scanner says it skipped them (a session file replaced by a FIFO is not
// dropped in silence).
std::vector<std::string> find(const std::string& root, int maxDepth, bool includeHidden,
                              const std::function<bool(const std::string& path)>& filter);
// Runs `one(i)` for every i in [0, count), in any order, on any threads, and returns once all have.
using SideBySide = std::function<void(std::size_t count, const std::function<void(std::size_t i)>& one)>;
// The same walk and the same paths in the same order, with the folders at `spreadDepth` (the root's
// own subfolders at 1) each walked through `spread`: the filter is then called on several threads
// at once.
std::vector<std::string> find(const std::string& root, int maxDepth, bool includeHidden,
                              const std::function<bool(const std::string& path)>& filter, int spreadDepth,
                              const SideBySide& spread);

bool exists(const std::string& path);  // links followed
// Whether something may stand at the path: it exists, or it cannot be examined for another reason
// than being gone (a link loop, a folder above that cannot be searched). A store that is there but
// cannot be read is still the agent's, and its sessions are kept.
bool present(const std::string& path);
bool isDir(const std::string& path);   // links followed
std::optional<double> mtime(const std::string& path);  // seconds since 1970, millisecond precision
// When the file was made (statx birth time), else its modification time; absent when it cannot be
// examined. Not every file system records a birth time.
std::optional<double> created(const std::string& path);
// The whole file as JSON, a top-level scalar allowed; absent when unreadable, not a regular file,
// larger than readJSONCap (a store of sessions may hold large JSON files) or invalid.
inline constexpr int64_t readJSONCap = int64_t(256) << 20;
std::optional<JSONValue> readJSON(const std::string& path);
// The same with why it gave none: readWhole's error (ENOENT or ENOTDIR for a file that is gone), or
// notValidJSON(). A side file that is gone says nothing; one that is there and gave nothing does.
std::optional<JSONValue> readJSON(const std::string& path, std::error_code& why, int64_t limit = readJSONCap);
// The same for a file whose top level must be an object, with the caller's cap: a side file of a
// few fields is refused long before a store's session document would be.
std::optional<JSONObject> readJSONObject(const std::string& path, int64_t limit = readJSONCap);

// ---- Writing ----

// Writes all of `bytes` at the descriptor's position (retrying short writes); returns the error
// number, 0 on success.
int writeAll(int fd, std::string_view bytes);

// How far writeAtomically carries a write to the disk. `whole`: the file and then its folder are
// synced, so that after a crash the path holds the new file. `content`: the file alone; after a crash
// the path holds the old file or the new one, both whole. For a file rebuilt from scratch at every
// start, where the folder's sync is only a wait. `nothing`: neither; after a crash the path may hold
// the new file cut short or zeroed. Only for a file that replaces none, whose reader catches such a
// file and loses by it only work it does again.
enum class Sync { whole, content, nothing };

// Replaces `path` with what `content` writes to the descriptor it is given (returning the error
// number, 0 on success), so that a reader sees the old file or the new one, never a part: a
// temporary file beside it (".<name>.tmp-XXXXXX", mode 0600, locked while it is written) is
// written, synced unless `sync` is `nothing`, renamed over the path, and the folder is synced as
// `sync` says. On failure
// the temporary file is removed and the path left as it was. `beforeRename`, when given, is called
// with the written temporary file still open (the index maps what it wrote). The new file gets
// `mode`'s permission bits when given. Returns the error, none on success.
std::error_code writeAtomically(const std::string& path, const std::function<int(int fd)>& content,
                                const std::function<void(int fd)>& beforeRename = {},
                                std::optional<unsigned> mode = std::nullopt, Sync sync = Sync::whole);
// The same with the whole content at hand.
std::error_code writeAtomically(const std::string& path, std::string_view bytes,
                                std::optional<unsigned> mode = std::nullopt, Sync sync = Sync::whole);

// Removes the temporary files writeAtomically left beside `path` when its process was killed
// mid-write; a temporary file a writer still holds is left alone.
void removeStaleTemporaries(const std::string& path);

// How appendLine treats the file.
struct AppendOptions {
    // Create the file (mode 0644) when it is missing; otherwise a missing file is an error.
    bool create = false;
    // Set the file's modification time back to what it was before the write.
    bool keepModificationTime = false;
    // Write only when the file is empty or ends with a line feed. A file that does not is one whose
    // last line its own program is still writing: a line of ours would land inside that line. The
    // last byte is read through the same open file just before the write, so the window for the
    // program to start a line in between is that of one system call.
    bool onlyAfterFinishedLine = false;
};

// Thrown by appendLine when the file could not be opened, or is not a regular file.
struct OpenError : std::system_error {
    using std::system_error::system_error;
};

// Appends one line, plus a leading line feed when the file does not end with one, with a single
// O_APPEND write, so a line the file's own program appends at the same time never lands inside
// ours; then syncs the file. Returns false, having written nothing, only when onlyAfterFinishedLine
// is set and the file's last line is unfinished. Throws OpenError when the file cannot be opened
// (nothing is written), std::system_error when the write or the sync fails.
bool appendLine(const std::string& path, std::string_view line, AppendOptions options = {});

// appendLine to an existing file, its modification time kept.
inline void appendLinePreservingTimes(const std::string& path, std::string_view line) {
    (void)appendLine(path, line, AppendOptions{.create = false, .keepModificationTime = true});
}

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
