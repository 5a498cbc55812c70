#include "Ludrel/Providers/Kiro/KiroLogs.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/KeepMarked.h"
#include "Ludrel/Util/OpenFolder.h"

namespace ludrel::KiroLogs {

namespace {

constexpr std::string_view kIDELog = "messages.jsonl";

// A folder logs are listed from, held open for the pass, with the cache's sources of its logs by the
// rest of their keys past the folder (in the cache's order, for a search by a short name on any core
// rather than down the cache's tree of whole paths).
struct Folder {
    explicit Folder(std::string path, bool nested) : open(std::move(path)), nested(nested) {}
    OpenFolder open;
    bool nested;  // its logs lie in its session folders (the IDE's), not in it
    std::vector<std::pair<std::string_view, const CachedSource*>> cached;
};

struct Log {
    const Folder* folder;
    std::string_view name;  // the log's, or its session folder's for an IDE log; held by its folder's listing
};

// The cache's sources of the folder's logs: for a folder of flat logs, the keys right below it (a run
// of keys in a folder below it is stepped over with one search), for the IDE's all keys below it.
void indexCache(Folder& folder, const std::map<std::string, CachedSource>& cache) {
    const std::string prefix = folder.open.path() + "/";
    for (auto it = cache.lower_bound(prefix); it != cache.end() && it->first.starts_with(prefix);) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        if (const size_t slash = rest.find('/'); slash != std::string_view::npos && !folder.nested) {
            // '0' follows '/': the first key past the sub-folder's run.
            it = cache.lower_bound(prefix + std::string(rest.substr(0, slash)) + '0');
            continue;
        }
        folder.cached.emplace_back(rest, &it->second);
        ++it;
    }
}

const CachedSource* cachedOf(const Folder& folder, std::string_view rest) {
    const auto it = std::lower_bound(folder.cached.begin(), folder.cached.end(), rest,
                                     [](const auto& entry, std::string_view name) { return entry.first < name; });
    return it != folder.cached.end() && it->first == rest ? it->second : nullptr;
}

bool endsWithCLI(std::string_view folder) { return folder == "cli" || folder.ends_with("/cli"); }

// The names below the log's folder of the log and of its metadata file, as KiroProvider::metaPath
// gives it for the whole path: "session.json" beside a "messages.jsonl" outside a "cli" folder,
// else the log's name with ".json" for ".jsonl". False when they do not fit.
bool namesOf(const Log& log, char (&own)[2 * NAME_MAX + 32], char (&meta)[2 * NAME_MAX + 32]) {
    const std::string_view name = log.name;
    if (name.size() > NAME_MAX) return false;
    std::string_view ownName, metaName;
    size_t at = 0;
    if (log.folder->nested) {
        std::memcpy(own, name.data(), name.size());
        own[name.size()] = '/';
        at = name.size() + 1;
        ownName = kIDELog;
        metaName = name == "cli" ? std::string_view("messages.json") : std::string_view("session.json");
    } else {
        ownName = name;
        metaName = name == kIDELog && !endsWithCLI(log.folder->open.path()) ? std::string_view("session.json")
                                                                             : std::string_view();
    }
    std::memcpy(meta, own, at);
    std::memcpy(own + at, ownName.data(), ownName.size());
    own[at + ownName.size()] = '\0';
    if (metaName.empty()) {
        // A flat log is listed by its ".jsonl".
        const std::string_view stem = ownName.substr(0, ownName.size() - 6);
        std::memcpy(meta + at, stem.data(), stem.size());
        std::memcpy(meta + at + stem.size(), ".json", 6);
    } else {
        std::memcpy(meta + at, metaName.data(), metaName.size());
        meta[at + metaName.size()] = '\0';
    }
    return true;
}

// ::stat of the item `rest` below the folder: relative to it while it is open, else by its whole path.
int statBelow(const OpenFolder& folder, const char* rest, struct stat& out) {
    if (const int fd = folder.fd(); fd >= 0) return ::fstatat(fd, rest, &out, 0);
    return ::stat((folder.path() + "/" + rest).c_str(), &out);
}

// "<log's>#<metadata file's or ->" written into `out`.
std::string_view stampText(const struct stat& log, const struct stat* meta, char (&out)[2 * sizeof(FileFingerprint::TextBuffer) + 1]) {
    FileFingerprint::TextBuffer buffer;
    const std::string_view own = FileFingerprint::of(log).text(buffer);
    std::memcpy(out, own.data(), own.size());
    size_t at = own.size();
    out[at++] = '#';
    if (meta) {
        const std::string_view side = FileFingerprint::of(*meta).text(buffer);
        std::memcpy(out + at, side.data(), side.size());
        at += side.size();
    } else {
        out[at++] = '-';
    }
    return std::string_view(out, at);
}

}  // namespace

std::vector<FileScanner::Examined> examine(const std::string& root, const std::map<std::string, CachedSource>& cache,
                                           const FileScanner::StaleFn& stale) {
    std::deque<Folder> folders;  // stays put as it grows: the logs point into it
    std::vector<FS::Listing> listings;  // hold the names
    std::vector<Log> logs;
    const FS::Listing top = FS::listing(root);
    listings.push_back(top);
    for (const std::string& path : {root + "/cli", root}) {
        const FS::Listing listed = path == root ? top : FS::listing(path);
        listings.push_back(listed);
        Folder* folder = nullptr;
        for (const FS::Entry& e : *listed) {
            if (e.isDir || !e.name.ends_with(".jsonl")) continue;
            if (!folder) folder = &folders.emplace_back(path, false);
            logs.push_back(Log{folder, e.name});
        }
    }
    for (const FS::Entry& group : *top) {
        if (!group.isDir || group.name == "cli" || group.name.starts_with('.')) continue;
        Folder& folder = folders.emplace_back(root + "/" + group.name, true);
        const FS::Listing sessions = FS::listing(folder.open.path());
        listings.push_back(sessions);
        for (const FS::Entry& session : *sessions)
            if (session.isDir) logs.push_back(Log{&folder, session.name});
    }
    for (Folder& folder : folders) indexCache(folder, cache);

    std::vector<FileScanner::Examined> out(logs.size());
    std::vector<char> listed(logs.size(), 1);
    constexpr size_t chunkSize = 32;
    WorkerPool::forEachIndex(logs.size(), chunkSize, [&](size_t i) {
        const Log& log = logs[i];
        const Folder& folder = *log.folder;
        char own[2 * NAME_MAX + 32], meta[2 * NAME_MAX + 32];
        if (!namesOf(log, own, meta)) {
            listed[i] = 0;  // no listing gives such a name
            return;
        }
        FileScanner::Examined& e = out[i];
        e.cached = cachedOf(folder, own);
        struct stat st;
        if (statBelow(folder.open, own, st) != 0) {
            // A session folder without its log holds no session; a flat log gone since its listing
            // leaves, or is kept when it cannot be examined for now (the scan tells which).
            if (folder.nested) listed[i] = 0;
            else e.key = folder.open.path() + "/" + own;
            return;
        }
        struct stat side;
        const bool hasSide = statBelow(folder.open, meta, side) == 0;
        char text[2 * sizeof(FileFingerprint::TextBuffer) + 1];
        const std::string_view stamp = stampText(st, hasSide ? &side : nullptr, text);
        if (e.cached && e.cached->fingerprint == stamp) {
            if (!(stale && stale(*e.cached))) {
                e.reused = *e.cached;
                return;
            }
            // A source to read again though unchanged goes to the scan as a new one, which the scan
            // would otherwise take over for its stamp. (It holds no session that a failed read
            // would have kept.)
            e.cached = nullptr;
        }
        e.key = folder.open.path() + "/" + own;
        e.fingerprint = std::string(stamp);
    }, WorkerPool::foreground());

    keepMarked(out, listed);
    return out;
}

}  // namespace ludrel::KiroLogs
