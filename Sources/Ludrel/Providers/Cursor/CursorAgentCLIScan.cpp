#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Cursor/CursorChatFolders.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SortedOrder.h"
#include "Ludrel/Util/WatchedStats.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace ludrel::CursorAgentCLI {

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
            std::string failure, locked;
            const Location location = it->location();
            if (std::optional<SessionSummary> s = summary(location, hints, &failure, &locked)) sessions.push_back(std::move(*s));
            else if (!failure.empty()) return FileScanner::ParseOutcome::failed(std::move(failure));
            const bool stale = recentStamp[static_cast<size_t>(it - chats.begin())];
            CachedSource source(key, stale ? std::string(CachedSource::staleFingerprint) : fingerprint, std::move(sessions));
            // A store read past the tool's lock may lack its latest changes: read again at the next scan.
            if (!locked.empty()) return SQLiteSessionScan::readPastLock(std::move(source), *location.storeDB);
            return source;
        });
}

}  // namespace ludrel::CursorAgentCLI
