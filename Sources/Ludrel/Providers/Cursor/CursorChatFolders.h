#pragma once
// The Cursor Agent tool's chats as a scan finds them before it reads any: the transcript logs' folders
// held open, the chat folders under "chats" and "acp-sessions" with the stats of what they hold, and
// each chat's change stamp. Used by CursorAgentCLI's scan and store listing alone.
//
// A scan's LogFolders and ChatFolders live on its own thread while chatFolders examines the folders
// on all cores: a LoggedChat's standing folder is settled there through its atomic, and nothing else
// is written by two threads. Stats come from the process's WatchedStats when one is given.

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/PlaceTable.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/WatchedStats.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

namespace ludrel::CursorAgentCLI {

// A name the tool's folders hide (its own dot files).
inline bool hidden(std::string_view name) { return name.starts_with('.'); }

// What one stat of a file found.
struct FileStatus {
    int error = ENOENT;  // 0 when the stat worked
    struct stat status {};

    static FileStatus of(const std::string& path) { return at(AT_FDCWD, path.c_str()); }
    // The file at `path` within the folder open as `folder` (AT_FDCWD: the path as it stands).
    static FileStatus at(int folder, const char* path) {
        FileStatus out;
        out.error = ::fstatat(folder, path, &out.status, 0) == 0 ? 0 : errno;
        return out;
    }
    static FileStatus of(const WatchedStats::Status& status) { return FileStatus{.error = status.error, .status = status.status}; }
    bool exists() const { return error == 0; }
    // There, if perhaps not readable: a store that cannot be read is still its chat's (and is said).
    bool present() const { return error == 0 || !FS::gone(std::error_code(error, std::generic_category())); }
    // The file's change stamp as FileScanner::fingerprint gives it; "-" for a file it could not examine.
    std::string_view stamp(FileFingerprint::TextBuffer& buffer) const {
        return error == 0 ? FileFingerprint::of(status).text(buffer) : std::string_view("-");
    }
    const struct stat* found() const { return error == 0 ? &status : nullptr; }
};

struct LogFolder;

// A chat found by its transcript log, with the chat folder of its id that stands for it: the last
// one listed, settled on all cores as the folders are examined (none: the chat has no folder).
struct LoggedChat {
    static constexpr uint32_t kNoFolder = UINT32_MAX;
    const TranscriptRef* ref = nullptr;
    const LogFolder* logFolder = nullptr;  // its log's folder, held open by the scan's LogFolders
    mutable std::atomic<uint32_t> folder{kNoFolder};

    // The folder listed `index`th is the chat's unless one listed later is.
    void claim(uint32_t index) const {
        uint32_t seen = folder.load(std::memory_order_relaxed);
        while ((seen == kNoFolder || seen < index) && !folder.compare_exchange_weak(seen, index, std::memory_order_relaxed)) {
        }
    }
};
// The chats found by their transcript logs, one an id (the last log given of an id stands), in one
// block with a table of their places by id: a scan makes them on its own thread, where a node each
// of a hash map was thousands of allocations to make and free at every rescan.
class LoggedChats {
    // The id of the chat at a place, for the table of their places.
    auto idOf() const {
        return [this](size_t place) { return std::string_view(chats_[place].ref->id); };
    }

public:
    explicit LoggedChats(size_t most) : chats_(std::make_unique<LoggedChat[]>(most)) { places_.reserve(most, 0, idOf()); }

    // The chat of the log's id, given the log (in place of an earlier one of its id).
    LoggedChat& add(const TranscriptRef& ref) {
        uint32_t& slot = places_.slot(ref.id, idOf());
        if (slot == 0) slot = static_cast<uint32_t>(++size_);
        LoggedChat& chat = chats_[slot - 1];
        chat.ref = &ref;
        return chat;
    }
    const LoggedChat* find(std::string_view id) const {
        const uint32_t place = places_.find(id, idOf());
        return place == 0 ? nullptr : &chats_[place - 1];
    }
    std::span<const LoggedChat> all() const { return {chats_.get(), size_}; }

private:
    std::unique_ptr<LoggedChat[]> chats_;
    size_t size_ = 0;
    PlaceTable places_;
};

// A folder of transcript logs, held open for a scan, and its logs' stats as `stats` keeps them
// (none: each is stat'ed). Opened and examined by the first thread that asks.
struct LogFolder {
    explicit LogFolder(std::string path) : open(std::move(path)) {}
    OpenFolder open;
    WatchedStats* stats = nullptr;
    mutable std::once_flag examined;
    mutable WatchedStats::Folder* watched = nullptr;

    WatchedStats::Folder* watchedFolder() const {
        std::call_once(examined, [&] {
            struct stat status {};
            if (stats && ::stat(open.path().c_str(), &status) == 0) watched = stats->root(open.path(), status);
        });
        return watched;
    }
};

// The folders of the chats' transcript logs, each held open once, so that the stat of a log walks
// its own name alone rather than the whole path again, and, given `stats`, is one it keeps while
// nothing in the folder changes.
class LogFolders {
public:
    explicit LogFolders(WatchedStats* stats = nullptr) : stats_(stats) {}

    // The folder of the log at `path`, to give its chat once as the chat is found, rather than look
    // it up at each stat (none for a path that names no folder).
    const LogFolder* folderFor(std::string_view path) {
        const std::string_view folder = folderOf(path);
        if (folder.empty()) return nullptr;
        auto [it, fresh] = open_.try_emplace(folder, nullptr);
        if (fresh) {
            LogFolder& made = folders_.emplace_back(std::string(folder));
            made.stats = stats_;
            it->second = &made;
        }
        return it->second;
    }
    // The log's stat, as FileStatus::of gives it.
    FileStatus of(const std::string& path) const {
        const std::string_view folder = folderOf(path);
        auto it = folder.empty() ? open_.end() : open_.find(folder);
        return at(it == open_.end() ? nullptr : it->second, path);
    }
    FileStatus of(const LoggedChat& chat) const { return at(chat.logFolder, chat.ref->path); }

private:
    static FileStatus at(const LogFolder* folder, const std::string& path) {
        if (!folder) return FileStatus::of(path);
        const char* name = path.c_str() + folder->open.path().size() + 1;
        // The folder is opened only for a log whose stat is not kept.
        if (WatchedStats::Folder* watched = folder->watchedFolder())
            return FileStatus::of(folder->stats->stat(watched, name, folder->open, name));
        const int fd = folder->open.fd();
        return fd < 0 ? FileStatus::of(path) : FileStatus::at(fd, name);
    }

    // The folder part of a path of a file in one ("" for any other).
    static std::string_view folderOf(std::string_view path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()) return {};
        return path.substr(0, slash);
    }
    WatchedStats* stats_;
    std::deque<LogFolder> folders_;  // stays put as it grows
    std::unordered_map<std::string_view, const LogFolder*> open_;  // views into the locations' paths
};

// A chat's change stamp: its transcript's, its store's (with the store's log) and its metadata's,
// "-" for a file it does not have, joined by "#". Written into a buffer of its own: a rescan of
// thousands of unchanged chats makes no string for a stamp it only compares. It is `recent` when one
// of the files was written within `recent`'s window: the tool rewrites its store in place, so a write
// in the same tick of the clock could leave the same stamp.
class ChatStamp {
public:
    ChatStamp(const RecentWrites& recent, const FileStatus* transcript, const FileStatus* store, const FileStatus* log,
              const FileStatus* meta) {
        for (const FileStatus* file : {transcript, store, log, meta})
            if (file && recent.holdOf(file->found())) recent_ = true;
        FileFingerprint::TextBuffer buffer;
        append(transcript ? transcript->stamp(buffer) : "-");
        append("#");
        SQLiteDB::FingerprintBuffer storeBuffer;
        append(store ? SQLiteDB::fingerprint(store->found(), log ? log->found() : nullptr, storeBuffer) : "-");
        append("#");
        append(meta ? meta->stamp(buffer) : "-");
    }
    std::string_view text() const { return std::string_view(text_.data(), size_); }
    bool recent() const { return recent_; }

private:
    void append(std::string_view part) {
        std::copy(part.begin(), part.end(), text_.begin() + size_);
        size_ += part.size();
    }
    std::array<char, 2 * std::tuple_size_v<FileFingerprint::TextBuffer> + std::tuple_size_v<SQLiteDB::FingerprintBuffer> + 2> text_;
    size_t size_ = 0;
    bool recent_ = false;
};

// One chat folder under "chats" or "acp-sessions", with the stats of the files it holds.
struct ChatFolder {
    std::string id;
    const std::string* parentPath = nullptr;  // the folder it lies in
    const std::string* hash = nullptr;  // the hash folder's name ("chats" only), kept by the listing
    bool acp = false;
    const OpenFolder* parent = nullptr;  // the folder it lies in, open
    // The folder it lies in as `stats` keeps its items' stats (none: they are stat'ed each time).
    WatchedStats::Folder* watchedParent = nullptr;
    // What the stats of its store and metadata found, kept as flags: thousands of folders are made
    // on the scan's own thread, and a stat each would make each folder several times larger.
    bool hasStore = false;  // there, if perhaps not readable (FileStatus::present)
    bool hasMeta = false;   // there and examined (FileStatus::exists)
    // Taken only for a scan, as the chat of the folder's name reads when this folder stands for it:
    // its key when it has no transcript log (its store's or metadata's path), and its change stamp.
    // The cache is searched later, in the order of the chats' keys (see scan).
    std::string ownKey;
    std::optional<ChatStamp> stamp;
    const LoggedChat* log = nullptr;  // the chat of its name when a transcript log found it

    // Whether the folder is a chat's: a "chats" folder holds a store or metadata, an "acp-sessions" one a store.
    bool isChat() const { return hasStore || (!acp && hasMeta); }
    // Its path, made only for a chat that is read: a rescan of thousands of unchanged folders names
    // each one once, for its listing, in a buffer of its thread's.
    std::string folder() const { return *parentPath + "/" + id; }
    std::optional<std::string> storePath() const { return hasStore ? std::optional(folder() + "/store.db") : std::nullopt; }
    std::optional<std::string> metaPath() const { return hasMeta ? std::optional(folder() + "/meta.json") : std::nullopt; }
    std::optional<StoreEntry> entry() const {
        if (!isChat()) return std::nullopt;
        return StoreEntry{.store = storePath(), .meta = metaPath(), .hash = hash ? std::optional(*hash) : std::nullopt, .acp = acp};
    }
    // The store, its log (when `withLog`) and the metadata, examined. The folder is looked at first:
    // its listing, kept by FS while the folder is unchanged, tells which of them it holds, and only
    // those are examined, which spares an unchanged rescan the stats of files a chat does not have.
    // A folder that lists nothing (or cannot be listed) has each file examined. Given `stats`, the
    // stats are those it keeps while nothing in the folder changed, a file's absence among them, so
    // that a folder it watches is not listed.
    void examine(bool withLog, WatchedStats* stats, FileStatus& store, FileStatus& meta, FileStatus& log);
    // The file `name` in the folder: a stat relative to the open parent (kept by `stats` through the
    // folder as it watches it, `inner`), else of the whole path.
    FileStatus file(int parentFD, std::string_view name, WatchedStats* stats, WatchedStats::Folder* inner) const;
};

// The chat under `key` as a scan stamped it, with the cache's source for the key, taken over when the
// stamp is that source's, as FileScanner::examined gives it. `next` is the cache's source after the one
// found last: the next key's when the keys come in the cache's order, which is then not searched.
FileScanner::Examined examinedAfter(const std::string& key, const ChatStamp& stamp, const std::map<std::string, CachedSource>& cache,
                                    std::map<std::string, CachedSource>::const_iterator& next);

// The chat folders found, with the names of the hash folders they lie in.
struct ChatFolders {
    std::deque<std::string> hashes;  // the hash folders' names the folders point at; stays put as it grows
    std::deque<std::string> parents;  // the paths of the folders they lie in, which they point at
    std::vector<ChatFolder> list;
};

// The chat folders of "chats", then of "acp-sessions" (a later folder of an id stands over an earlier
// one), their stores and metadata examined on all cores, as the scan waits for them. Given the chats
// a scan found by their transcripts, the chat of each folder's name is stamped in the same pass, as
// it reads when the folder stands for it: the store's log and the chat's transcript examined too.
// Given `stats`, the files' stats are those it keeps while their folders are unchanged.
ChatFolders chatFolders(const std::string& configDir, const LoggedChats* stamping, const LogFolders* logs, WatchedStats* stats,
                        const RecentWrites& recent);

}  // namespace ludrel::CursorAgentCLI
