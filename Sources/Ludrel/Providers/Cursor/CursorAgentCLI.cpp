#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Cursor/CursorFormat.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/PlaceTable.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/SortedOrder.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

namespace ludrel::CursorAgentCLI {

namespace {

bool hidden(std::string_view name) { return name.starts_with('.'); }

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            if (i > start) out.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

// ---- project folder names ----

class ProjectWalk {
public:
    std::optional<std::string> walk(const std::string& path, std::span<const std::string> rest, int depth) {
        if (rest.empty()) return path;
        if (depth > 0 && (!best_ || rest.size() < best_->second.size()))
            best_ = {path, std::vector<std::string>(rest.begin(), rest.end())};
        if (depth > 23) return std::nullopt;
        if (++listings_ > maxListings) return std::nullopt;
        struct Candidate {
            std::string name;
            size_t n;
        };
        std::vector<Candidate> candidates;
        for (std::string& child : FS::children(path)) {
            const std::vector<std::string> tokens = split(child, "-._ ");
            const size_t n = tokens.size();
            if (n == 0 || n > rest.size()) continue;
            if (std::equal(tokens.begin(), tokens.end(), rest.begin())) candidates.push_back({std::move(child), n});
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.n > b.n; });
        for (const Candidate& c : candidates) {
            const std::string childPath = (path == "/" ? std::string() : path) + "/" + c.name;
            if (!FS::isDir(childPath)) continue;
            if (std::optional<std::string> found = walk(childPath, rest.subspan(c.n), depth + 1)) return found;
            if (listings_ > maxListings) return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<std::string> partial() const {
        if (!best_ || split(best_->first, "/").size() <= 1) return std::nullopt;
        // The folder, then the parts it did not match joined as the encoding joined them.
        std::string out = best_->first;
        char separator = '/';
        for (const std::string& part : best_->second) {
            out += separator;
            out += part;
            separator = '-';
        }
        return out;
    }

private:
    int listings_ = 0;
    std::optional<std::pair<std::string, std::vector<std::string>>> best_;
};

// Whole matches by name; a remembered folder that is gone is looked for again.
std::mutex memoLock;
std::unordered_map<std::string, std::string>& memo() {
    static std::unordered_map<std::string, std::string> m;
    return m;
}
constexpr size_t kMemoLimit = 4096;

// ---- the listing of transcript logs ----

// Whether a chat folder's log or a sub-agent's log found later stands for the id instead of `old`:
// a top-level log wins over a sub-agent's, and of two logs of one place a ".jsonl" found first stays.
bool replaces(const TranscriptRef& old, const TranscriptRef& ref) {
    if (old.parentID && !ref.parentID) return true;
    if (old.parentID && ref.parentID && *old.parentID != *ref.parentID) return true;
    if (!old.parentID && ref.parentID) return false;
    return !old.path.ends_with(".jsonl");
}

std::string capitalisedWords(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        if (c == ' ' || c == '\t' || c == '\n') {
            start = true;
            continue;
        }
        c = static_cast<char>(start ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        start = false;
    }
    return out;
}

std::optional<double> earliest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> out;
    for (const std::optional<double>& v : values)
        if (v && (!out || *v < *out)) out = v;
    return out;
}
std::optional<double> latest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> out;
    for (const std::optional<double>& v : values)
        if (v && (!out || *v > *out)) out = v;
    return out;
}

bool counts(const TesselEvent& e) {
    return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
}

std::vector<TesselEvent> logEvents(const std::string& path, const std::optional<std::string>& cwd, TesselDetail detail) {
    return path.ends_with(".jsonl") ? jsonlEvents(path, cwd, detail) : textEvents(path, cwd);
}

// ---- chat folders ----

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
    void examine(bool withLog, WatchedStats* stats, FileStatus& store, FileStatus& meta, FileStatus& log) {
        // The parent is opened only for a stat that is not kept.
        if (!parent) stats = nullptr;
        const int parentFD = stats ? -1 : parent ? parent->fd() : -1;
        // Its path, for the listing's cache, in a buffer its thread keeps from folder to folder.
        thread_local std::string path;
        path.assign(*parentPath).append(1, '/').append(id);
        WatchedStats::Folder* inner = nullptr;
        const FileStatus self = stats           ? FileStatus::of(stats->statFolder(watchedParent, id, *parent, id.c_str(), &inner))
                                : parentFD >= 0 ? FileStatus::at(parentFD, id.c_str())
                                                : FileStatus::of(path);
        FS::Listing listed;
        // A folder `stats` watches keeps the stats of the files it lacks too: its listing spares nothing.
        if (self.exists() && !inner) listed = FS::listing(path, self.status);
        else if (!self.present()) {
            store = meta = log = self;
            return;
        }
        auto held = [&](std::string_view name) {
            return !listed || listed->empty() ||
                   std::any_of(listed->begin(), listed->end(), [&](const FS::Entry& e) { return e.name == name; });
        };
        auto file = [&](std::string_view name) { return this->file(parentFD, name, stats, inner); };
        store = held("store.db") ? file("store.db") : FileStatus{};
        meta = held("meta.json") ? file("meta.json") : FileStatus{};
        if (withLog && store.present()) log = held("store.db-wal") ? file("store.db-wal") : FileStatus{};
        hasStore = store.present();
        hasMeta = meta.exists();
    }
    // The file `name` in the folder: a stat relative to the open parent (kept by `stats` through the
    // folder as it watches it, `inner`), else of the whole path.
    FileStatus file(int parentFD, std::string_view name, WatchedStats* stats, WatchedStats::Folder* inner) const {
        if (parentFD < 0 && !stats) return FileStatus::of(folder() + "/" + std::string(name));
        // "<id>/<name>", on the stack for an id of up to a hundred-odd bytes (the tool's are UUIDs):
        // a chat's two stats make no string.
        std::array<char, 128> small;
        std::string large;
        const size_t size = id.size() + 1 + name.size();
        char* relative = small.data();
        if (size >= small.size()) {
            large.resize(size);
            relative = large.data();
        }
        std::copy(id.begin(), id.end(), relative);
        relative[id.size()] = '/';
        std::copy(name.begin(), name.end(), relative + id.size() + 1);
        relative[size] = '\0';
        if (stats) return FileStatus::of(stats->stat(inner, name, *parent, relative));
        return FileStatus::at(parentFD, relative);
    }
};

// The chat under `key` as a scan stamped it, with the cache's source for the key, taken over when the
// stamp is that source's, as FileScanner::examined gives it. `next` is the cache's source after the one
// found last: the next key's when the keys come in the cache's order, which is then not searched.
FileScanner::Examined examinedAfter(const std::string& key, const ChatStamp& stamp, const std::map<std::string, CachedSource>& cache,
                                    std::map<std::string, CachedSource>::const_iterator& next) {
    const auto hit = next != cache.end() && next->first == key ? next : cache.find(key);
    const std::string_view text = stamp.text();
    if (hit == cache.end()) return FileScanner::Examined{.key = key, .fingerprint = std::string(text)};
    next = std::next(hit);
    if (hit->second.fingerprint == text) return FileScanner::Examined{.cached = &hit->second, .reused = hit->second};
    return FileScanner::Examined{.key = key, .fingerprint = std::string(text), .cached = &hit->second};
}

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
                        const RecentWrites& recent) {
    ChatFolders found;
    std::vector<ChatFolder>& out = found.list;
    std::deque<OpenFolder> open;  // stays put as it grows
    // Listed first and counted, so that the folders are made in place.
    struct Listing {
        const std::string* hash;
        const std::string* folder;
        std::vector<FS::Entry> entries;
        WatchedStats::Folder* watched;
    };
    // A folder's items, and the folder as `stats` watches it, from the one stat of it.
    auto listed = [&](const std::string& folder) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) return std::pair<std::vector<FS::Entry>, WatchedStats::Folder*>();
        return std::pair(FS::entries(folder, status), stats ? stats->root(folder, status) : nullptr);
    };
    std::vector<Listing> listings;
    size_t count = 0;
    const std::string chats = configDir + "/chats";
    for (FS::Entry& hash : FS::entries(chats)) {
        if (hidden(hash.name)) continue;
        const std::string& hashFolder = found.parents.emplace_back(chats + "/" + hash.name);
        auto [entries, watched] = listed(hashFolder);
        count += entries.size();
        listings.push_back({&found.hashes.emplace_back(std::move(hash.name)), &hashFolder, std::move(entries), watched});
    }
    const std::string& acp = found.parents.emplace_back(configDir + "/acp-sessions");
    auto [acpEntries, acpWatched] = listed(acp);
    out.reserve(count + acpEntries.size());
    for (Listing& listing : listings) {
        const OpenFolder* parent = nullptr;
        for (FS::Entry& entry : listing.entries) {
            if (hidden(entry.name)) continue;
            if (!parent) parent = &open.emplace_back(*listing.folder);
            out.push_back(ChatFolder{.id = std::move(entry.name), .parentPath = listing.folder, .hash = listing.hash, .parent = parent,
                                     .watchedParent = listing.watched});
        }
    }
    const OpenFolder* acpParent = nullptr;
    for (FS::Entry& entry : acpEntries) {
        if (hidden(entry.name)) continue;
        if (!acpParent) acpParent = &open.emplace_back(acp);
        out.push_back(
            ChatFolder{.id = std::move(entry.name), .parentPath = &acp, .acp = true, .parent = acpParent, .watchedParent = acpWatched});
    }
    WorkerPool::forEachIndex(out.size(), 16, [&](size_t i) {
        ChatFolder& c = out[i];
        FileStatus store, meta, log;
        c.examine(stamping != nullptr, stats, store, meta, log);
        if (!stamping || !c.isChat()) return;
        if (const LoggedChat* chat = stamping->find(c.id)) {
            c.log = chat;
            c.log->claim(static_cast<uint32_t>(i));
        }
        const TranscriptRef* ref = c.log ? c.log->ref : nullptr;
        std::optional<FileStatus> transcript;
        if (ref) transcript = logs ? logs->of(*c.log) : FileStatus::of(ref->path);
        else c.ownKey = c.hasStore ? *c.storePath() : *c.metaPath();
        c.stamp.emplace(recent, transcript ? &*transcript : nullptr, c.hasStore ? &store : nullptr, c.hasStore ? &log : nullptr,
                        c.hasMeta ? &meta : nullptr);
    }, WorkerPool::foreground());
    return found;
}

}  // namespace

// ---- Locations ----

std::vector<std::string> Location::paths() const {
    std::vector<std::string> out;
    for (const std::optional<std::string>* p : {&transcript, &storeDB, &metaJSON})
        if (*p) out.push_back(**p);
    return out;
}

std::vector<TranscriptRef> transcripts(const std::string& projectsRoot) {
    // Every log found, in the order found; which of an id's stays is settled after, in that order.
    struct Found {
        TranscriptRef ref;
        bool topFile;  // a log lying in agent-transcripts itself
    };
    // Each project's log folder is listed (the folders on all cores), then the items listed are
    // examined on all cores in chunks, each chunk's logs kept in the order listed, so that the logs
    // are found in the order one walk would find them: a rescan of thousands of chats is these few
    // thousand names looked at again.
    struct Folder {
        std::string project, path;
        FS::Listing items;
    };
    std::vector<Folder> listed;
    for (FS::Entry& project : FS::entries(projectsRoot))
        if (!hidden(project.name)) listed.push_back({std::move(project.name), {}, {}});
    WorkerPool::forEachIndex(listed.size(), 4, [&](size_t i) {
        Folder& folder = listed[i];
        folder.path = projectsRoot + "/" + folder.project + "/agent-transcripts";
        folder.items = FS::listing(folder.path);
    }, WorkerPool::foreground());
    std::vector<std::pair<const Folder*, const std::string*>> items;
    for (const Folder& folder : listed)
        for (const FS::Entry& item : *folder.items)
            if (!hidden(item.name)) items.emplace_back(&folder, &item.name);
    constexpr size_t kChunk = 64;
    std::vector<std::vector<Found>> chunks((items.size() + kChunk - 1) / kChunk);
    WorkerPool::forEachChunk(chunks.size(), [&](size_t chunk) {
        std::vector<Found>& found = chunks[chunk];
        found.reserve(std::min(items.size(), (chunk + 1) * kChunk) - chunk * kChunk);
        for (size_t i = chunk * kChunk; i < std::min(items.size(), (chunk + 1) * kChunk); ++i) {
            const Folder& folder = *items[i].first;
            const std::string& entry = *items[i].second;
            std::string path;
            path.reserve(folder.path.size() + 1 + entry.size());
            path.append(folder.path).append(1, '/').append(entry);
            const std::string_view suffix = entry.ends_with(".jsonl") ? ".jsonl" : entry.ends_with(".txt") ? ".txt" : "";
            if (!suffix.empty()) {
                found.push_back({TranscriptRef{.id = entry.substr(0, entry.size() - suffix.size()), .path = std::move(path),
                                               .projectDir = folder.project},
                                 true});
                continue;
            }
            if (!FS::isDir(path)) continue;
            for (std::string_view ext : {".jsonl", ".txt"}) {
                const std::string log = path + "/" + entry + std::string(ext);
                // Whatever stands at the log's name is its log (a link that leads nowhere, a FIFO),
                // so that a log that cannot be read keeps its session's key and is said.
                if (struct stat st {}; ::lstat(log.c_str(), &st) == 0) {
                    found.push_back({TranscriptRef{.id = entry, .path = log, .projectDir = folder.project}, false});
                    break;
                }
            }
            const std::string subagents = path + "/subagents";
            for (const std::string& name : FS::children(subagents)) {
                const std::string_view ext = name.ends_with(".jsonl") ? ".jsonl" : name.ends_with(".txt") ? ".txt" : "";
                if (ext.empty()) continue;
                found.push_back({TranscriptRef{.id = name.substr(0, name.size() - ext.size()), .path = subagents + "/" + name,
                                               .parentID = entry, .projectDir = folder.project},
                                 false});
            }
        }
    }, WorkerPool::foreground());
    size_t count = 0;
    for (const std::vector<Found>& chunk : chunks) count += chunk.size();
    std::vector<Found> found;
    found.reserve(count);
    for (std::vector<Found>& chunk : chunks) std::move(chunk.begin(), chunk.end(), std::back_inserter(found));
    const std::vector<uint32_t> order = sortedOrder(found.size(), [&](size_t i) { return std::string_view(found[i].ref.id); });
    std::vector<TranscriptRef> out;
    out.reserve(found.size());
    for (const uint32_t i : order) {
        Found& f = found[i];
        if (out.empty() || out.back().id != f.ref.id) {
            out.push_back(std::move(f.ref));
            continue;
        }
        TranscriptRef& kept = out.back();
        // A log in agent-transcripts replaces what came before unless that is a top-level ".jsonl".
        if (f.topFile) {
            if (!kept.parentID && kept.path.ends_with(".jsonl")) continue;
            kept = std::move(f.ref);
        } else if (replaces(kept, f.ref)) {
            kept = std::move(f.ref);
        }
    }
    return out;
}

std::map<std::string, StoreEntry> stores(const std::string& configDir) {
    std::map<std::string, StoreEntry> out;
    for (const ChatFolder& folder : chatFolders(configDir, nullptr, nullptr, nullptr, RecentWrites::now()).list)
        if (std::optional<StoreEntry> entry = folder.entry()) out[folder.id] = std::move(*entry);
    return out;
}

std::optional<std::string> decodeProjectDir(std::string_view name) {
    const std::vector<std::string> parts = split(name, "-");
    if (parts.size() < 2) return std::nullopt;
    const std::string key(name);
    {
        std::lock_guard lock(memoLock);
        if (auto hit = memo().find(key); hit != memo().end()) {
            if (FS::isDir(hit->second)) return hit->second;
            memo().erase(hit);
        }
    }
    ProjectWalk walk;
    if (std::optional<std::string> found = walk.walk("/", parts, 0)) {
        std::lock_guard lock(memoLock);
        if (memo().size() >= kMemoLimit) memo().clear();
        memo()[key] = *found;
        return found;
    }
    return walk.partial();
}

std::map<std::string, std::string> decodedProjectDirs(const std::vector<TranscriptRef>& refs) {
    std::map<std::string, std::string> out;
    std::set<std::string> tried;
    for (const TranscriptRef& ref : refs) {
        if (!tried.insert(ref.projectDir).second) continue;
        if (std::optional<std::string> folder = decodeProjectDir(ref.projectDir)) out[ref.projectDir] = *folder;
    }
    return out;
}

std::optional<std::string> hashDir(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    const std::vector<std::string> parts = split(*path, "/");
    for (size_t i = parts.size(); i-- > 0;)
        if (parts[i] == "chats") return i + 1 < parts.size() ? std::optional(parts[i + 1]) : std::nullopt;
    return std::nullopt;
}

// ---- Sessions ----

namespace {

// The log's prompts rarely carry a time; the store's, in the same order, do.
void timePrompts(std::vector<TesselEvent>& events, const std::vector<TesselEvent>& storeEvents) {
    std::vector<const TesselEvent*> prompts;
    for (const TesselEvent& e : storeEvents)
        if (e.kind == TesselEvent::Kind::user && !e.injected) prompts.push_back(&e);
    size_t next = 0;
    for (TesselEvent& e : events) {
        if (e.kind != TesselEvent::Kind::user || e.injected || next >= prompts.size()) continue;
        const TesselEvent* match = prompts[next++];
        if (!e.at) e.at = match->at;
    }
}

}  // namespace

std::optional<SessionSummary> summary(const Location& location, const std::map<std::string, std::string>& cwdHints,
                                      std::string* failure) {
    std::string storeFailure;
    std::optional<StoreReader> reader =
        location.storeDB ? StoreReader::open(*location.storeDB, TesselDetail::summary, &storeFailure) : std::nullopt;
    if (!storeFailure.empty()) {
        if (failure) *failure = UnreadableSources::sentence(*location.storeDB, storeFailure);
        return std::nullopt;
    }
    if (location.transcript)
        if (const std::error_code why = FS::InputFile(*location.transcript).error(); why && !FS::gone(why)) {
            if (failure) *failure = UnreadableSources::sentence(*location.transcript, why.message());
            return std::nullopt;
        }
    const std::optional<JSONObject> meta =
        location.metaJSON ? FS::readJSONObject(*location.metaJSON, FS::kMaxWholeFileBytes) : std::nullopt;

    const StoreInfo* store = reader ? &reader->info() : nullptr;
    std::optional<std::string> cwd = store ? store->cwd : std::nullopt;
    if (!cwd && meta)
        if (std::optional<std::string> given = meta->nonEmpty("cwd")) cwd = TesselRender::fileURLPath(*given).value_or(*given);
    auto hint = [&](const std::string& key) -> std::optional<std::string> {
        auto it = cwdHints.find(key);
        return it == cwdHints.end() ? std::nullopt : std::optional(it->second);
    };
    if (!cwd && location.projectDir) cwd = hint("dir:" + *location.projectDir);
    if (!cwd) {
        std::optional<std::string> hash = hashDir(location.storeDB);
        if (!hash) hash = hashDir(location.metaJSON);
        if (hash) cwd = hint("md5:" + *hash);
    }

    std::vector<TesselEvent> events;
    if (location.transcript) {
        events = logEvents(*location.transcript, cwd, TesselDetail::summary);
        // A log with bytes of which nothing reads is damaged, not empty: the store's events
        // would stand in for it with other figures.
        if (events.empty() && FS::InputFile(*location.transcript).size() > 0) {
            if (failure) *failure = UnreadableSources::sentence(*location.transcript, "no record in it could be read");
            return std::nullopt;
        }
    }
    // The store's conversation stands in for a log without events; else it lends the log's prompts
    // their times, which its prompts alone give.
    if (reader) reader->readConversation(events.empty() ? StoreReader::Entries::all : StoreReader::Entries::promptTimes);
    if (events.empty() && reader) events = std::move(reader->info().events);
    else if (store) timePrompts(events, store->events);
    if (std::none_of(events.begin(), events.end(), counts)) return std::nullopt;

    StorageRef storage = StorageRef::file(location.storeDB       ? *location.storeDB
                                          : location.transcript  ? *location.transcript
                                          : location.metaJSON    ? *location.metaJSON
                                                                 : location.id,
                                          location.paths());
    storage.key = std::string(storageKey);
    SessionSummary s(AgentID::cursor, location.id, std::move(storage));

    TesselSummaryBuilder b(store ? store->model : std::nullopt);
    for (const TesselEvent& e : events) b.ingest(e);
    if (store)
        for (const TurnSpan& span : store->turnSpans) b.activity.addSpan(span.end - span.durationMs / 1000.0, span.end);
    b.apply(s);

    s.source = location.isACP ? "ACP" : "CLI";
    if (cwd) s.cwd = *cwd;
    if (store) {
        if (store->branch) s.gitBranch = *store->branch;
        s.generatedTitle = store->name;
    }
    if (location.parentID) {
        s.parentID = location.parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
        s.extras["Subagent"] = "subagent";
    }

    std::vector<double> fileTimes;
    int64_t size = 0;
    for (const std::string& path : location.paths())
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) {
            fileTimes.push_back(fp->mtime());
            size += fp->size;
        }
    if (location.storeDB)
        if (std::optional<FileFingerprint> wal = FileFingerprint::of(*location.storeDB + "-wal")) fileTimes.push_back(wal->mtime());
    const std::optional<double> firstFile =
        fileTimes.empty() ? std::nullopt : std::optional(*std::min_element(fileTimes.begin(), fileTimes.end()));
    const std::optional<double> lastFile =
        fileTimes.empty() ? std::nullopt : std::optional(*std::max_element(fileTimes.begin(), fileTimes.end()));
    const std::optional<double> metaCreated = meta ? DateParse::epoch(DateParse::value(meta->find("createdAtMs"))) : std::nullopt;
    const std::optional<double> metaUpdated = meta ? DateParse::epoch(DateParse::value(meta->find("updatedAtMs"))) : std::nullopt;
    s.createdAt = earliest({b.firstTs, store ? store->startedAt : std::nullopt, store ? store->createdAt : std::nullopt, metaCreated});
    if (!s.createdAt) s.createdAt = firstFile;
    s.updatedAt = latest({b.lastTs, metaUpdated, lastFile});
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    const int64_t span = s.spanMs();
    s.activeMs = b.activity.totalActiveMs(span > 0 ? std::optional<int64_t>(span) : std::nullopt);
    s.sizeBytes = size;

    if (store) {
        if (store->mode && *store->mode != "default") s.extras["Mode"] = capitalisedWords(*store->mode);
        if (store->contextUsed && store->contextMax && *store->contextMax > 0)
            s.extras["Context"] = CursorFormat::compact(*store->contextUsed) + " of " + CursorFormat::compact(*store->contextMax) + " tokens";
    }

    SearchCorpus corpus = b.corpus;
    if (store) corpus.add(store->name);
    corpus.add(cwd);
    if (store) corpus.add(store->branch);
    corpus.add(location.id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::vector<TesselEvent> fullEvents(const SessionSummary& session) {
    std::vector<std::string> candidates{session.storage.path};
    candidates.insert(candidates.end(), session.storage.related.begin(), session.storage.related.end());
    std::optional<std::string> store, log;
    for (const std::string& p : candidates) {
        if (!store && p.ends_with("store.db")) store = p;
        if (!log && (p.ends_with(".jsonl") || p.ends_with(".txt"))) log = p;
    }
    const std::optional<std::string> cwd = session.cwd ? std::optional<std::string>(std::string(*session.cwd)) : std::nullopt;
    // As the summary reads it: the log where it holds events (its prompts timed from the store's),
    // else the store.
    std::optional<StoreReader> reader = store ? StoreReader::open(*store, TesselDetail::full) : std::nullopt;
    std::vector<TesselEvent> events = log ? logEvents(*log, cwd, TesselDetail::full) : std::vector<TesselEvent>();
    if (!reader) return events;
    reader->readConversation(events.empty() ? StoreReader::Entries::all : StoreReader::Entries::promptTimes);
    if (events.empty()) return std::move(reader->info().events);
    timePrompts(events, reader->info().events);
    return events;
}

bool isCLISession(const SessionSummary& session) { return session.storage.key == std::optional<std::string>(std::string(storageKey)); }

Transcript transcript(const SessionSummary& session) { return TesselRender::transcript(fullEvents(session)); }

ArtifactReport artifacts(const SessionSummary& session) { return TesselRender::artifacts(fullEvents(session)); }

std::optional<double> lastWrite(const SessionSummary& session) {
    std::optional<double> newest;
    auto take = [&](const std::string& path) {
        if (std::optional<double> t = LiveHeuristics::fileMtime(path); t && (!newest || *t > *newest)) newest = t;
    };
    take(session.storage.path);
    take(session.storage.path + "-wal");
    for (const std::string& p : session.storage.related) take(p);
    return newest;
}

std::optional<std::string> resumeCommand(const SessionSummary& session) {
    if (!isCLISession(session) || session.parentID || session.nativeID().empty() || session.nativeID().starts_with('-'))
        return std::nullopt;
    const std::optional<std::string_view> cwd = session.cwd ? std::optional<std::string_view>(*session.cwd) : std::nullopt;
    return ShellQuote::cdAnd(cwd, "cursor-agent --resume " + ShellQuote::quote(session.nativeID()));
}

namespace {

// One chat as a scan joins it: its transcript log, its standing chat folder, or both; under its key
// (its transcript's path, else its store's or metadata's).
struct Chat {
    const std::string* key = nullptr;
    const TranscriptRef* log = nullptr;
    ChatFolder* folder = nullptr;

    // What is known of the chat, made only for a chat that is read.
    Location location() const {
        Location out;
        if (log) out = Location{.id = log->id, .transcript = log->path, .parentID = log->parentID, .projectDir = log->projectDir};
        else out.id = folder->id;
        if (folder) {
            out.storeDB = folder->storePath();
            out.metaJSON = folder->metaPath();
            out.isACP = folder->acp;
        }
        return out;
    }
};

}  // namespace

ScanOutput scan(const ProviderContext& ctx, const std::string& configDir,
                const std::map<std::string, CachedSource>& cache, const std::vector<TranscriptRef>& transcripts,
                const std::set<std::string>& editorIDs, const std::vector<std::string>& folders) {
    // Taken before any stat, so that a file written while the scan runs is recent.
    const RecentWrites recent = RecentWrites::now();
    // Looked up by hash: thousands of chats are a few lookups each, and an unchanged rescan is little else.
    LoggedChats logged(transcripts.size());
    // A rescan's stats are mostly of files unchanged since the last: those the process's watches
    // have seen no change in are kept from then.
    WatchedStats& stats = WatchedStats::shared();
    stats.refresh();
    LogFolders logs(&stats);
    for (const TranscriptRef& ref : transcripts) {
        if (editorIDs.contains(ref.id) || (ref.parentID && editorIDs.contains(*ref.parentID))) continue;
        logged.add(ref).logFolder = logs.folderFor(ref.path);
    }
    // A chat's stamp is a stat of its transcript, of its folder and of the store, store's log and
    // metadata the folder holds (kept by `stats` from the last scan for the files it saw no change
    // in), which an unchanged tool costs and little else: taken in one pass on all cores at the
    // process's priority, with the folder that stands for each logged chat settled there too.
    ChatFolders found = chatFolders(configDir, &logged, &logs, &stats, recent);

    std::vector<Chat> chats;
    chats.reserve(logged.all().size() + found.list.size());
    // Of the folders of one id the last listed stands; those of logged chats were settled in the pass,
    // the few others are settled here.
    std::unordered_map<std::string_view, ChatFolder*> unlogged;
    for (size_t i = 0; i < found.list.size(); ++i) {
        ChatFolder& folder = found.list[i];
        if (!folder.isChat()) continue;
        if (!folder.log) unlogged[folder.id] = &folder;
        else if (folder.log->folder.load(std::memory_order_relaxed) == i)
            chats.push_back(Chat{.key = &folder.log->ref->path, .log = folder.log->ref, .folder = &folder});
    }
    for (const auto& [name, folder] : unlogged) {
        if (editorIDs.contains(folder->id)) continue;
        if (!folder->hasStore && folder->hasMeta) {
            // A chat folder the tool made but never used says so.
            if (std::optional<JSONObject> contents = FS::readJSONObject(*folder->metaPath(), FS::kMaxWholeFileBytes)) {
                const JSONValue* has = contents->find("hasConversation");
                if (has && (has->isBool() || has->isNumber()) && has->bool_() == std::optional<bool>(false)) continue;
            }
        }
        chats.push_back(Chat{.key = &folder->ownKey, .folder = folder});
    }
    for (const LoggedChat& chat : logged.all())
        if (chat.folder.load(std::memory_order_relaxed) == LoggedChat::kNoFolder) chats.push_back(Chat{.key = &chat.ref->path, .log = chat.ref});
    {
        std::vector<Chat> sorted;
        sorted.reserve(chats.size());
        for (const uint32_t i : sortedOrder(chats.size(), [&](size_t i) { return std::string_view(*chats[i].key); }))
            sorted.push_back(chats[i]);
        chats = std::move(sorted);
    }

    // Each chat's cached source is looked up in the keys' order, the cache's own, on all cores in
    // chunks: the source after the one a chunk found last is the next chat's, one comparison where a
    // search would visit a dozen nodes and their keys, scattered over the cache, for each of
    // thousands of chats. The transcripts of the chats without a folder are examined here too.
    std::vector<FileScanner::Examined> sources(chats.size());
    // Whether each chat's stamp is recent: a chat read under such a stamp is kept stale, to be read
    // again at the next scan. (The stamp itself is what the scan compares: were it stale, two reads
    // in a row under recent stamps would compare equal.)
    std::vector<char> recentStamp(chats.size(), 0);
    constexpr size_t kChunk = 32;
    WorkerPool::forEachChunk((chats.size() + kChunk - 1) / kChunk, [&](size_t chunk) {
        auto next = cache.end();
        for (size_t i = chunk * kChunk; i < std::min(chats.size(), (chunk + 1) * kChunk); ++i) {
            const Chat& chat = chats[i];
            if (chat.folder) {
                sources[i] = examinedAfter(*chat.key, *chat.folder->stamp, cache, next);
                recentStamp[i] = chat.folder->stamp->recent();
                continue;
            }
            const FileStatus transcript = logs.of(chat.log->path);
            const ChatStamp stamp(recent, &transcript, nullptr, nullptr, nullptr);
            sources[i] = examinedAfter(*chat.key, stamp, cache, next);
            recentStamp[i] = stamp.recent();
        }
    }, WorkerPool::foreground());

    // Folder hints cost a walk of the disk per project name: made by the first chat read, if any.
    std::map<std::string, std::string> hints;
    std::once_flag hinted;
    auto makeHints = [&] {
        std::set<std::string> candidates(folders.begin(), folders.end());
        candidates.insert(ctx.home);
        for (const auto& [name, folder] : decodedProjectDirs(transcripts)) {
            hints["dir:" + name] = folder;
            candidates.insert(folder);
        }
        for (const std::string& folder : candidates) hints["md5:" + Md5::hex(folder)] = folder;
    };

    return FileScanner::scanExamined(
        std::move(sources), cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key, const std::string& fingerprint, const CachedSource*) -> FileScanner::ParseOutcome {
            auto it = std::lower_bound(chats.begin(), chats.end(), key, [](const Chat& c, const std::string& k) { return *c.key < k; });
            if (it == chats.end() || *it->key != key) return std::nullopt;
            std::call_once(hinted, makeHints);
            std::vector<SessionSummary> sessions;
            std::string failure;
            if (std::optional<SessionSummary> s = summary(it->location(), hints, &failure)) sessions.push_back(std::move(*s));
            else if (!failure.empty()) return FileScanner::ParseOutcome::failed(std::move(failure));
            const bool stale = recentStamp[static_cast<size_t>(it - chats.begin())];
            return CachedSource(key, stale ? std::string(CachedSource::staleFingerprint) : fingerprint, std::move(sessions));
        });
}

}  // namespace ludrel::CursorAgentCLI
