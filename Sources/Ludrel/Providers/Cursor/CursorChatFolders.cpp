/*
 * Finds the chat folders in two steps: the calling thread lists the parents, then a worker pool
 * examines each folder's files. The list is complete before the pool starts, and its order
 * matters, because the highest index that claims a logged chat becomes that chat's folder. With
 * stamping on, each chat folder also gets a change stamp built from the same stats, and
 * examinedAfter compares such a stamp with the cached fingerprint to decide whether the cached
 * source is reused. Stats go through the watched cache when one is given, else through an open
 * parent descriptor or the full path.
 */
#include "Ludrel/Providers/Cursor/CursorChatFolders.h"

#include "Ludrel/Index/WorkerPool.h"

#include <algorithm>
#include <iterator>

namespace ludrel::CursorAgentCLI {

void ChatFolder::examine(bool withLog, WatchedStats* stats, FileStatus& store, FileStatus& meta, FileStatus& log) {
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
        // The folder is gone: all three files take its error, and both flags keep their false
        // defaults.
        store = meta = log = self;
        return;
    }
    auto held = [&](std::string_view name) {
        // No listing, or an empty one, proves nothing, so each file is then examined; a name
        // missing from a real listing is taken as absent without a stat.
        return !listed || listed->empty() ||
               std::any_of(listed->begin(), listed->end(), [&](const FS::Entry& e) { return e.name == name; });
    };
    auto file = [&](std::string_view name) { return this->file(parentFD, name, stats, inner); };
    store = held("store.db") ? file("store.db") : FileStatus{};
    meta = held("meta.json") ? file("meta.json") : FileStatus{};
    // Without a store, log keeps the value the caller passed in, a default status in chatFolders.
    if (withLog && store.present()) log = held("store.db-wal") ? file("store.db-wal") : FileStatus{};
    hasStore = store.present();
    hasMeta = meta.exists();
}

FileStatus ChatFolder::file(int parentFD, std::string_view name, WatchedStats* stats, WatchedStats::Folder* inner) const {
    if (parentFD < 0 && !stats) return FileStatus::of(folder() + "/" + std::string(name));
    // "<id>/<name>", on the stack for an id of up to a hundred-odd bytes (the tool's are UUIDs):
    // a chat's two stats make no string.
    std::array<char, 128> small;
    std::string large;
    const size_t size = id.size() + 1 + name.size();
    char* relative = small.data();
    // The equality leaves room for the terminator: 127 characters fit the array, 128 do not. For a
    // 36-character id and "store.db-wal" the size is 36 + 1 + 12 = 49.
    if (size >= small.size()) {
        large.resize(size);
        relative = large.data();
    }
    std::copy(id.begin(), id.end(), relative);
    relative[id.size()] = '/';
    std::copy(name.begin(), name.end(), relative + id.size() + 1);
    // For large this writes a null over the string's own terminator, which the language allows.
    relative[size] = '\0';
    if (stats) return FileStatus::of(stats->stat(inner, name, *parent, relative));
    return FileStatus::at(parentFD, relative);
}

FileScanner::Examined examinedAfter(const std::string& key, const ChatStamp& stamp, const std::map<std::string, CachedSource>& cache,
                                    std::map<std::string, CachedSource>::const_iterator& next) {
    // Keys arriving in the map's order can hit the first test without a search; any other key is
    // searched for, so order affects speed only.
    const auto hit = next != cache.end() && next->first == key ? next : cache.find(key);
    const std::string_view text = stamp.text();
    if (hit == cache.end()) return FileScanner::Examined{.key = key, .fingerprint = std::string(text)};
    // Only a hit moves next, so a new key between two cached ones does not spoil the guess for the
    // following one.
    next = std::next(hit);
    if (hit->second.fingerprint == text) return FileScanner::Examined{.cached = &hit->second, .reused = hit->second};
    return FileScanner::Examined{.key = key, .fingerprint = std::string(text), .cached = &hit->second};
}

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
    // Hidden names are in the count too, so it is an upper bound.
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
    // Each task writes its own element of out, which no longer grows; the claim on a logged chat,
    // which tasks can share, is atomic.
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
        // Without a transcript the chat is keyed by its store's path, or its metadata's when it
        // has no store; the isChat test above guarantees that one of the two is set.
        if (ref) transcript = logs ? logs->of(*c.log) : FileStatus::of(ref->path);
        else c.ownKey = c.hasStore ? *c.storePath() : *c.metaPath();
        c.stamp.emplace(recent, transcript ? &*transcript : nullptr, c.hasStore ? &store : nullptr, c.hasStore ? &log : nullptr,
                        c.hasMeta ? &meta : nullptr);
    }, WorkerPool::foreground());
    return found;
}

}  // namespace ludrel::CursorAgentCLI
