#include "Ludrel/Providers/Kiro/KiroLogs.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/FingerprintText.h"
#include "Ludrel/Util/KeepMarked.h"
#include "Ludrel/Util/OpenFolder.h"
#include "Ludrel/Util/PlaceTable.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::KiroLogs {

namespace {

constexpr std::string_view kIDELog = "messages.jsonl";

// A folder logs are listed from, held open for the pass, with the cache's sources of its logs by the
// rest of their keys past the folder: in a table searched by a hash of that rest, for a search by a
// short name on any core in one or two probes (a binary search over the names met a dozen of them
// a log, each a cache miss away in the cache's memory).
struct Folder {
    Folder(std::string path, bool nested, WatchedStats::Folder* watched) : open(std::move(path)), nested(nested), watched(watched) {}
    OpenFolder open;  // opened only for a stat that is not kept
    bool nested;  // its logs lie in its session folders (the IDE's), not in it
    WatchedStats::Folder* watched;  // as the pass's stats watch it; none: its items are stat'ed each time
    struct Cached {
        std::string_view rest;
        const CachedSource* source;
    };
    std::vector<Cached> cached;
    PlaceTable places;  // of `cached`, by `rest`

    auto restOf() const {
        return [this](size_t place) { return cached[place].rest; };
    }
};

struct Log {
    const Folder* folder;
    std::string_view name;  // the log's, or its session folder's for an IDE log; held by its folder's listing
};

// The cache's sources of the folder's logs: for a folder of flat logs, the keys right below it (a run
// of keys in a folder below it is stepped over with one search), for the IDE's all keys below it.
void indexCache(Folder& folder, const std::map<std::string, CachedSource>& cache) {
    const std::string prefix = folder.open.path() + "/";
    std::vector<Folder::Cached>& found = folder.cached;
    for (auto it = cache.lower_bound(prefix); it != cache.end() && it->first.starts_with(prefix);) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        if (const size_t slash = rest.find('/'); slash != std::string_view::npos && !folder.nested) {
            // '0' follows '/': the first key past the sub-folder's run.
            it = cache.lower_bound(prefix + std::string(rest.substr(0, slash)) + '0');
            continue;
        }
        found.push_back({rest, &it->second});
        ++it;
    }
    if (!found.empty()) folder.places.reserve(found.size(), found.size(), folder.restOf());
}

const CachedSource* cachedOf(const Folder& folder, std::string_view rest) {
    const uint32_t place = folder.places.find(rest, folder.restOf());
    return place == 0 ? nullptr : folder.cached[place - 1].source;
}

bool endsWithCLI(std::string_view folder) { return folder == "cli" || folder.ends_with("/cli"); }

// The names below the log's folder of the log and of its metadata file, on the stack.
struct Names {
    char own[2 * NAME_MAX + 32];
    char meta[2 * NAME_MAX + 32];
    size_t ownSize = 0, metaSize = 0;
    size_t inSession = 0;  // where the names within an IDE log's session folder start, past "<session>/"

    std::string_view ownName() const { return {own + inSession, ownSize - inSession}; }
    std::string_view metaName() const { return {meta + inSession, metaSize - inSession}; }
};

// The names as KiroProvider::metaPath gives the metadata file for the whole path: "session.json"
// beside a "messages.jsonl" outside a "cli" folder, else the log's name with ".json" for ".jsonl".
// False when they do not fit.
bool namesOf(const Log& log, Names& out) {
    const std::string_view name = log.name;
    if (name.size() > NAME_MAX) return false;
    std::string_view ownName, metaName;
    size_t at = 0;
    if (log.folder->nested) {
        std::memcpy(out.own, name.data(), name.size());
        out.own[name.size()] = '/';
        at = name.size() + 1;
        ownName = kIDELog;
        metaName = name == "cli" ? std::string_view("messages.json") : std::string_view("session.json");
    } else {
        ownName = name;
        metaName = name == kIDELog && !endsWithCLI(log.folder->open.path()) ? std::string_view("session.json")
                                                                             : std::string_view();
    }
    out.inSession = at;
    std::memcpy(out.meta, out.own, at);
    std::memcpy(out.own + at, ownName.data(), ownName.size());
    out.ownSize = at + ownName.size();
    out.own[out.ownSize] = '\0';
    if (metaName.empty()) {
        // A flat log is listed by its ".jsonl".
        const std::string_view stem = ownName.substr(0, ownName.size() - 6);
        std::memcpy(out.meta + at, stem.data(), stem.size());
        std::memcpy(out.meta + at + stem.size(), ".json", 6);
        out.metaSize = at + stem.size() + 5;
    } else {
        std::memcpy(out.meta + at, metaName.data(), metaName.size());
        out.metaSize = at + metaName.size();
        out.meta[out.metaSize] = '\0';
    }
    return true;
}

// A folder's listing, and the folder as `stats` watches it, from one stat of it.
std::pair<FS::Listing, WatchedStats::Folder*> listingOf(const std::string& path, WatchedStats& stats) {
    struct stat status {};
    // A folder that cannot be examined lists nothing and is not watched, as a status of no folder says.
    if (::stat(path.c_str(), &status) != 0) status = {};
    return {FS::listing(path, status), stats.root(path, status)};
}

// "<log's>#<metadata file's or ->" written into `out`.
std::string_view stampText(const FileFingerprint& log, const FileFingerprint* meta, char (&out)[2 * sizeof(FileFingerprint::TextBuffer) + 1]) {
    FileFingerprint::TextBuffer buffer;
    const std::string_view own = log.text(buffer);
    std::memcpy(out, own.data(), own.size());
    size_t at = own.size();
    out[at++] = '#';
    if (meta) {
        const std::string_view side = meta->text(buffer);
        std::memcpy(out + at, side.data(), side.size());
        at += side.size();
    } else {
        out[at++] = '-';
    }
    return std::string_view(out, at);
}

// Whether `stamp` is stampText's for these, read off it rather than written: '#' is in no
// fingerprint's text, so the first one parts the two.
bool stampIs(std::string_view stamp, const FileFingerprint& log, const FileFingerprint* meta) {
    const size_t hash = stamp.find('#');
    if (hash == std::string_view::npos) return false;
    const std::string_view side = stamp.substr(hash + 1);
    return FingerprintText::is(stamp.substr(0, hash), log) && (meta ? FingerprintText::is(side, *meta) : side == "-");
}

}  // namespace

std::vector<FileScanner::Examined> examine(const std::string& root, const std::map<std::string, CachedSource>& cache,
                                           const FileScanner::StaleFn& stale, WatchedStats& stats) {
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::deque<Folder> folders;  // stays put as it grows: the logs point into it
    std::vector<FS::Listing> listings;  // hold the names
    std::vector<Log> logs;
    const auto [top, topWatched] = listingOf(root, stats);
    listings.push_back(top);
    for (const std::string& path : {root + "/cli", root}) {
        const auto [listing, watched] = path == root ? std::pair(top, topWatched) : listingOf(path, stats);
        listings.push_back(listing);
        Folder* folder = nullptr;
        for (const FS::Entry& e : *listing) {
            if (e.isDir || !e.name.ends_with(".jsonl")) continue;
            if (!folder) folder = &folders.emplace_back(path, false, watched);
            logs.push_back(Log{folder, e.name});
        }
    }
    for (const FS::Entry& group : *top) {
        if (!group.isDir || group.name == "cli" || group.name.starts_with('.')) continue;
        std::string path = root + "/" + group.name;
        const auto [sessions, watched] = listingOf(path, stats);
        Folder& folder = folders.emplace_back(std::move(path), true, watched);
        listings.push_back(sessions);
        for (const FS::Entry& session : *sessions)
            if (session.isDir) logs.push_back(Log{&folder, session.name});
    }
    if (logs.empty()) return {};

    // What the stats found of each log: its stamps, or that it or its names could not be examined.
    struct Seen {
        enum class State : char { noName, noLog, noMeta, both } state = State::noName;
        FileFingerprint log, meta;
    };
    std::vector<Seen> seen(logs.size());
    std::vector<FileScanner::Examined> out(logs.size());
    std::vector<char> listed(logs.size(), 1);
    auto statOne = [&](size_t i) {
        Names names;
        const Log& log = logs[i];
        if (!namesOf(log, names)) return;  // no listing gives such a name
        const Folder& folder = *log.folder;
        Seen& s = seen[i];
        // The folder the log and its metadata file lie in, as the stats watch it: an IDE log's session
        // folder is watched through its group's watch.
        WatchedStats::Folder* watched = folder.watched;
        if (folder.nested && watched) {
            char session[NAME_MAX + 1];
            std::memcpy(session, log.name.data(), log.name.size());
            session[log.name.size()] = '\0';
            WatchedStats::Folder* inner = nullptr;
            if (stats.statFolder(watched, log.name, folder.open, session, &inner).error != 0) {
                s.state = Seen::State::noLog;
                return;
            }
            watched = inner;
        }
        const WatchedStats::Status own = stats.stat(watched, names.ownName(), folder.open, names.own);
        if (own.error != 0) {
            s.state = Seen::State::noLog;
            return;
        }
        s.log = FileFingerprint::of(own.status);
        const WatchedStats::Status meta = stats.stat(watched, names.metaName(), folder.open, names.meta);
        if (meta.error != 0) {
            s.state = Seen::State::noMeta;
            return;
        }
        s.meta = FileFingerprint::of(meta.status);
        s.state = Seen::State::both;
    };
    // Finds the cached sources of the logs from `from` to `to` and fetches them ahead: each source,
    // its key and its stamp lie a cache miss or two apart in the cache's memory, so a run of them is
    // looked up and fetched at once, the misses overlapping, rather than met one after another as
    // each is compared.
    auto find = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            Names names;
            if (!namesOf(logs[i], names)) continue;
            if (const CachedSource* cached = out[i].cached = cachedOf(*logs[i].folder, {names.own, names.ownSize})) {
                __builtin_prefetch(cached);
                __builtin_prefetch(reinterpret_cast<const char*>(cached) + 64);
            }
        }
        for (size_t i = from; i < to; ++i)
            if (out[i].cached) __builtin_prefetch(out[i].cached->fingerprint.data());
    };
    // Settles the logs from `from` to `to`, their cached sources found: compared with their stamps
    // and taken over, or made ready to be read.
    auto settle = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Seen& s = seen[i];
            if (s.state == Seen::State::noName) {
                listed[i] = 0;
                continue;
            }
            const Log& log = logs[i];
            const Folder& folder = *log.folder;
            FileScanner::Examined& e = out[i];
            const FileFingerprint* side = s.state == Seen::State::both ? &s.meta : nullptr;
            if (s.state != Seen::State::noLog && e.cached && stampIs(e.cached->fingerprint, s.log, side)) {
                if (!(stale && stale(*e.cached))) {
                    e.reused = *e.cached;
                    continue;
                }
                // A source to read again though unchanged goes to the scan as a new one, which the
                // scan would otherwise take over for its stamp. (It holds no session that a failed
                // read would have kept.)
                e.cached = nullptr;
            }
            Names names;
            namesOf(log, names);
            if (s.state == Seen::State::noLog) {
                // A session folder without its log holds no session; a flat log gone since its
                // listing leaves, or is kept when it cannot be examined for now (the scan tells
                // which).
                if (folder.nested) listed[i] = 0;
                else e.key = folder.open.path() + "/" + names.own;
                continue;
            }
            e.key = folder.open.path() + "/" + names.own;
            char text[2 * sizeof(FileFingerprint::TextBuffer) + 1];
            e.fingerprint = std::string(stampText(s.log, side, text));
            // Written within the window of recent writes: a stamp no other scan gives, so that what
            // is read under it is read again.
            if (recent.holdOf(s.log) || (side && recent.holdOf(*side))) *e.fingerprint += RecentWrites::uniqueMark();
        }
    };

    // The first chunk indexes the cache while the other threads, once awake, start on the stats
    // (the index, a walk down the cache's tree, took a third of a millisecond on this thread alone
    // before any stat); a chunk of logs stat'ed once the index is there is settled at once, while
    // its stamps are at hand, and those stat'ed before it are settled after the pass.
    constexpr size_t chunkSize = 32;
    const size_t chunks = (logs.size() + chunkSize - 1) / chunkSize;
    std::atomic<bool> indexed{false};
    std::vector<char> settled(chunks, 0);
    WorkerPool::forEachChunk(1 + chunks, [&](size_t chunk) {
        if (chunk == 0) {
            for (Folder& folder : folders) indexCache(folder, cache);
            indexed.store(true, std::memory_order_release);
            return;
        }
        const size_t from = (chunk - 1) * chunkSize, to = std::min(logs.size(), from + chunkSize);
        for (size_t i = from; i < to; ++i) statOne(i);
        if (!indexed.load(std::memory_order_acquire)) return;
        find(from, to);
        settle(from, to);
        settled[chunk - 1] = 1;
    }, WorkerPool::foreground());
    std::vector<size_t> later;
    for (size_t chunk = 0; chunk < chunks; ++chunk)
        if (!settled[chunk]) later.push_back(chunk);
    auto settleChunk = [&](size_t k) {
        const size_t from = later[k] * chunkSize, to = std::min(logs.size(), from + chunkSize);
        find(from, to);
        settle(from, to);
    };
    // Should the index have come last (its thread held up), the many chunks left go on all cores again.
    if (later.size() > 2) WorkerPool::forEachChunk(later.size(), settleChunk, WorkerPool::foreground());
    else
        for (size_t k = 0; k < later.size(); ++k) settleChunk(k);

    keepMarked(out, listed);
    return out;
}

}  // namespace ludrel::KiroLogs
