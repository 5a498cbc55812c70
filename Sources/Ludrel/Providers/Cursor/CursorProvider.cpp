#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"

#include <algorithm>
#include <set>
#include <atomic>
#include <charconv>
#include <exception>
#include <mutex>
#include <string_view>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"
#include "Ludrel/Providers/Cursor/CursorEditor.h"
#include "Ludrel/Providers/Cursor/CursorWorkspaceIndex.h"
#include "Ludrel/Providers/Kit/ChatPanelStore.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PrefixRange.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/SystemFolders.h"

namespace ludrel {

namespace {

constexpr std::string_view kCLIKey = "cursor-cli";
constexpr const char* kGone = "This Cursor chat is no longer in state.vscdb.";
constexpr const char* kChatGone = "This Cursor chat is no longer stored.";
// A composer updated this recently may be written again at the same sizes and counts: its bubble
// bytes join its stamp.
constexpr double kRecentSeconds = 1200;
constexpr double kGeneratingSeconds = 900;
constexpr size_t kRecentBubbles = 8;

// The folders the scan copied from parents into sub-sessions (source key, newline, session id →
// folder), kept in a source of its own so the next scan tells them from a session's own folder.
constexpr std::string_view kFilledKey = "cursor#parent-folders";
struct FilledFolders {
    std::map<std::string, std::string> folders;
    void fields(Archive& ar) { ar("folders", folders); }
};

// The editor's workspace folders, kept in the index source for scans that do not open the database.
struct FolderList {
    std::vector<std::string> folders;
    void fields(Archive& ar) { ar("folders", folders); }
};

std::optional<std::string> expandedOverride(const ProviderContext& ctx) {
    auto found = ctx.overrides.find(AgentID::cursor);
    if (found == ctx.overrides.end() || found->second.empty()) return std::nullopt;
    return PathDisplay::expand(found->second, ctx.home);
}

std::optional<std::string> expandedEnv(const ProviderContext& ctx, const char* name) {
    auto found = ctx.env.find(name);
    if (found == ctx.env.end()) return std::nullopt;
    std::optional<std::string> value = trimmedNonEmpty(found->second);
    if (!value) return std::nullopt;
    return PathDisplay::expand(*value, ctx.home);
}

bool isCLI(const SessionSummary& s) { return s.storage.key == kCLIKey; }
bool isLegacy(const SessionSummary& s) { return !isCLI(s) && s.storage.kind == StorageRef::Kind::other; }

std::string globalDB(const ProviderContext& ctx) { return CursorProvider::userDir(ctx) + "/globalStorage/state.vscdb"; }

std::optional<std::string> cwdText(const SessionSummary& s) {
    return s.cwd ? std::optional<std::string>(*s.cwd) : std::nullopt;
}

// The document's bubbles stored nowhere: neither read nor kept inline.
size_t missingCount(const CursorEditor::Doc& doc, const CursorEditor::Bubbles& bubbles) {
    size_t missing = 0;
    for (const CursorEditor::Doc::Header& h : doc.headers)
        if (!bubbles.count(h.id) && !doc.inline_.count(h.id)) ++missing;
    return missing;
}

std::vector<std::string> missingNote(size_t missing) {
    if (missing == 0) return {};
    return {std::to_string(missing) + " message" + (missing == 1 ? "" : "s") + " no longer stored by Cursor"};
}

struct EditorRead {
    std::vector<TesselEvent> events;
    size_t missing = 0;
};

EditorRead editorEvents(const SessionSummary& session, bool withFileContents) {
    SQLiteDB db = SQLiteDB::openForReading(session.storage.path);
    std::optional<CursorEditor::Doc> doc = CursorEditor::loadDoc(db, session.nativeID());
    if (!doc) throw ProviderError::notFound(kGone);
    CursorEditor::Bubbles bubbles = CursorEditor::fullBubbles(db, session.nativeID());
    EditorRead out;
    out.missing = missingCount(*doc, bubbles);
    out.events = CursorEditor::events(*doc, bubbles, cwdText(session), true, withFileContents ? &db : nullptr);
    return out;
}

}  // namespace

CursorProvider::CursorProvider() : descriptor_(defaultDescriptor(AgentID::cursor)) {}

std::string CursorProvider::userDir(const ProviderContext& ctx) {
    if (std::optional<std::string> folder = expandedOverride(ctx); folder && FS::isDir(*folder + "/globalStorage")) return *folder;
    return ctx.appSupport() + "/Cursor/User";
}

std::string CursorProvider::configDir(const ProviderContext& ctx) {
    if (std::optional<std::string> folder = expandedOverride(ctx);
        folder && (FS::isDir(*folder + "/chats") || FS::isDir(*folder + "/projects")))
        return *folder;
    if (std::optional<std::string> env = expandedEnv(ctx, "CURSOR_CONFIG_DIR")) return *env;
    return ctx.home + "/.cursor";
}

std::string CursorProvider::dataDir(const ProviderContext& ctx) {
    if (std::optional<std::string> folder = expandedOverride(ctx); folder && FS::isDir(*folder + "/projects")) return *folder;
    if (std::optional<std::string> env = expandedEnv(ctx, "CURSOR_DATA_DIR")) return *env;
    return ctx.home + "/.cursor";
}

AgentInstallation CursorProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    auto add = [&](const std::string& path) {
        if (std::find(out.dataPaths.begin(), out.dataPaths.end(), path) == out.dataPaths.end()) out.dataPaths.push_back(path);
    };
    const std::string global = userDir(ctx) + "/globalStorage";
    if (FS::exists(global + "/state.vscdb")) add(global);
    if (FS::isDir(dataDir(ctx) + "/projects")) add(dataDir(ctx) + "/projects");
    if (FS::isDir(configDir(ctx) + "/chats")) add(configDir(ctx) + "/chats");
    out.binaryPath = findBinary(ctx, "cursor-agent");
    if (!out.binaryPath) out.binaryPath = findBinary(ctx, "cursor");
    for (const std::string& folder : SystemFolders::current().applications)
        if (!out.binaryPath && FS::exists(folder + "/cursor/cursor")) out.binaryPath = folder + "/cursor/cursor";
    if (!out.binaryPath)
        for (const std::string& name : FS::children(ctx.home + "/Applications"))
            if (name.starts_with("Cursor") && name.ends_with(".AppImage")) {
                out.binaryPath = ctx.home + "/Applications/" + name;
                break;
            }
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    out.noteUnreadable(global);
    return out;
}

std::vector<std::string> CursorProvider::watchPaths(const ProviderContext& ctx) const {
    return {userDir(ctx) + "/globalStorage", dataDir(ctx) + "/projects", configDir(ctx) + "/chats", configDir(ctx) + "/acp-sessions"};
}

ScanOutput CursorProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string editorPrefix = globalDB(ctx) + "#";
    const std::string storagePrefix = userDir(ctx) + "/workspaceStorage/";
    // Each part's sources, in the cache's order: each one goes in at the end of its part. The
    // editor's, thousands of composers, are read where they lie in the cache rather than copied.
    std::map<std::string, CachedSource> legacyCache, cliCache;
    for (const auto& [key, source] : cache) {
        if (key.starts_with(editorPrefix)) continue;
        const bool legacyKey = key.starts_with(storagePrefix) && key.ends_with("/state.vscdb");
        std::map<std::string, CachedSource>& part = legacyKey ? legacyCache : cliCache;
        if (key != kFilledKey) part.emplace_hint(part.end(), key, source);
    }

    // The command-line tool's logs name their project folders: composers without a folder of their
    // own take the folder of the log that shares their id.
    const std::vector<CursorAgentCLI::TranscriptRef> transcripts = CursorAgentCLI::transcripts(dataDir(ctx) + "/projects");
    std::map<std::string, std::string> transcriptCwd;
    const std::map<std::string, std::string> decoded = CursorAgentCLI::decodedProjectDirs(transcripts);
    for (const CursorAgentCLI::TranscriptRef& ref : transcripts)
        if (auto folder = decoded.find(ref.projectDir); folder != decoded.end()) transcriptCwd[ref.id] = folder->second;

    EditorScan editor = scanEditor(ctx, cache, transcriptCwd);
    ScanOutput cli = CursorAgentCLI::scan(ctx, configDir(ctx), cliCache, transcripts, editor.editorIDs, editor.folders);
    ScanOutput legacy = scanLegacyChats(ctx, legacyCache);

    ScanOutput out = std::move(editor.output);
    for (ScanOutput* part : {&cli, &legacy}) {
        for (CachedSource& source : part->sources) out.sources.push_back(std::move(source));
        out.parsedCount += part->parsedCount;
        out.reusedCount += part->reusedCount;
        out.errors.insert(out.errors.end(), part->errors.begin(), part->errors.end());
    }
    // A workspace store read past the editor's lock by both the editor's index and its older chats.
    out.sayOnce();
    FilledFolders filled;
    if (auto state = cache.find(std::string(kFilledKey)); state != cache.end())
        if (std::optional<FilledFolders> previous = ResumeCodec::decode<FilledFolders>(state->second.resume)) filled = *previous;
    filled.folders = fillParentFolders(out.sources, filled.folders);
    if (!filled.folders.empty())
        out.sources.emplace_back(std::string(kFilledKey), "v1", std::vector<SessionSummary>{}, ResumeCodec::encode(filled));
    return out;
}

std::map<std::string, std::string> CursorProvider::fillParentFolders(std::vector<CachedSource>& sources,
                                                                      const std::map<std::string, std::string>& filledBefore) {
    // Only a sub-agent's session takes its parent's folder, and most scans find none: the rest is
    // spared a map of every session's folder.
    const bool anyChild = std::any_of(sources.begin(), sources.end(), [](const CachedSource& source) {
        return std::any_of(source.summaries->begin(), source.summaries->end(), [](const SessionSummary& s) { return bool(s.parentID); });
    });
    if (!anyChild) return {};
    auto filledKey = [](const CachedSource& source, const SessionSummary& s) { return source.key + "\n" + s.nativeID(); };
    // A folder copied at an earlier scan is not the session's own: it is copied again from the
    // parent as it is now.
    for (CachedSource& source : sources) {
        auto copied = [&](const SessionSummary& s) {
            auto hit = filledBefore.find(filledKey(source, s));
            return s.parentID && s.cwd && hit != filledBefore.end() && hit->second == *s.cwd;
        };
        if (std::none_of(source.summaries->begin(), source.summaries->end(), copied)) continue;
        for (SessionSummary& s : source.summaries.edit())
            if (copied(s)) s.cwd = std::nullopt;
    }
    std::map<std::string, std::string> folders;
    for (const CachedSource& source : sources)
        for (const SessionSummary& s : *source.summaries)
            if (!s.parentID && s.cwd) folders[s.nativeID()] = *s.cwd;
    std::map<std::string, std::string> filled;
    for (CachedSource& source : sources) {
        const bool due = std::any_of(source.summaries->begin(), source.summaries->end(), [&](const SessionSummary& s) {
            return !s.cwd && s.parentID && folders.count(*s.parentID);
        });
        if (!due) continue;
        for (SessionSummary& s : source.summaries.edit())
            if (!s.cwd && s.parentID)
                if (auto hit = folders.find(*s.parentID); hit != folders.end()) {
                    s.cwd = hit->second;
                    filled[filledKey(source, s)] = hit->second;
                }
    }
    return filled;
}

CursorProvider::EditorScan CursorProvider::scanEditor(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                                                      const std::map<std::string, std::string>& transcriptCwd) {
    const std::string user = userDir(ctx);
    const std::string dbPath = user + "/globalStorage/state.vscdb";
    const std::string prefix = dbPath + "#";
    const std::string indexKey = prefix + "index";

    EditorScan out;
    // This scan's part of the cache: one run of its keys, in the order of the composer ids.
    const PrefixRange range = prefixRange(cache, prefix);
    const auto indexHit = cache.find(indexKey);
    const CachedSource* indexSource = indexHit == cache.end() ? nullptr : &indexHit->second;
    // The cache's sources and composer ids as they were, for a scan that keeps them all.
    auto keptCached = [&](bool withIndex) {
        std::vector<CachedSource> kept;
        for (const auto& [key, source] : range)
            if (withIndex || key != indexKey) kept.push_back(source);
        return kept;
    };
    auto cachedIDs = [&] {
        std::set<std::string> ids;
        for (const auto& [key, source] : range)
            if (key != indexKey) ids.emplace_hint(ids.end(), key.substr(prefix.size()));
        return ids;
    };
    std::vector<std::string> previousFolders;
    if (indexSource)
        if (std::optional<FolderList> list = ResumeCodec::decode<FolderList>(indexSource->resume)) previousFolders = list->folders;

    if (!FS::exists(dbPath)) return out;

    const std::string indexFingerprint = "v1|" + SQLiteDB::fingerprint(dbPath) + "|" +
                                         FileScanner::fingerprint(user + "/workspaceStorage").value_or("-");
    if (indexSource && indexSource->fingerprint == indexFingerprint) {
        out.output.sources = keptCached(true);
        out.output.reusedCount = static_cast<int64_t>(out.output.sources.size());
        out.editorIDs = cachedIDs();
        out.folders = std::move(previousFolders);
        return out;
    }

    auto indexWith = [&](const std::string& fingerprint, const std::vector<std::string>& folders) {
        return CachedSource(indexKey, fingerprint, {}, ResumeCodec::encode(FolderList{folders}));
    };

    std::optional<SQLiteDB> db;
    CursorEditor::Listing listing;
    try {
        db.emplace(SQLiteDB::openForReading(dbPath));
        listing = CursorEditor::listing(*db);
    } catch (const std::exception&) {
        out.output.sources = keptCached(false);
        out.output.sources.push_back(indexWith("retry", previousFolders));
        out.output.reusedCount = static_cast<int64_t>(out.output.sources.size());
        out.output.errors.push_back("Cursor: couldn't read state.vscdb");
        out.editorIDs = cachedIDs();
        out.folders = std::move(previousFolders);
        return out;
    }
    // Rows read past the running editor's lock may be out of date: take them, but look again next time.
    bool provisional = db->openedImmutable();
    const bool lockedOut = db->lockedOut();

    // Each composer as the listing gives it, with the cache's source for it found by walking the
    // cache's run beside the listing (both in the order of the ids): an unchanged composer is taken
    // over here, and only a changed one gets a key, a stamp and a place among those to read.
    std::vector<FileScanner::Examined> examined;
    examined.reserve(listing.docSizes.size());
    std::map<std::string, std::string> toRead;  // key → stamp of the composers not taken over
    size_t takenOver = 0;
    auto next = range.begin();
    // A first scan counts the bubbles of every composer: under one lock of the database.
    std::optional<SQLiteDB::ReadTransaction> counting(std::in_place, *db);
    for (const auto& [id, size] : listing.docSizes) {
        while (next != range.end() && std::string_view(next->first).substr(prefix.size()) < id) ++next;
        const CachedSource* cached =
            next != range.end() && std::string_view(next->first).substr(prefix.size()) == id ? &next->second : nullptr;
        const auto header = listing.headerTimes.find(id);
        const int64_t headerTime = header == listing.headerTimes.end() ? 0 : header->second;
        char sizeBuffer[24], headerBuffer[24];
        const std::string_view sizeText(sizeBuffer, std::to_chars(sizeBuffer, sizeBuffer + sizeof sizeBuffer, size).ptr - sizeBuffer);
        const std::string_view headerText(headerBuffer,
                                          std::to_chars(headerBuffer, headerBuffer + sizeof headerBuffer, headerTime).ptr - headerBuffer);
        // "<document bytes>|<bubble rows>|<header time>[|<bubble bytes>]". The editor rewrites the
        // document with every bubble it adds, so while the document and header time hold, the
        // last count stands; only changed composers are counted (all of them on a first scan).
        std::optional<std::string> count;
        if (cached) {
            const std::string_view old = cached->fingerprint;
            const size_t first = old.find('|');
            const size_t second = first == std::string_view::npos ? first : old.find('|', first + 1);
            if (second != std::string_view::npos && old.substr(0, first) == sizeText &&
                old.substr(second + 1, old.find('|', second + 1) - second - 1) == headerText)
                count = std::string(old.substr(first + 1, second - first - 1));
        }
        if (!count) {
            try {
                count = std::to_string(CursorEditor::bubbleCount(*db, id));
            } catch (const std::exception&) {
                count = "-";
                provisional = true;
            }
        }
        std::string fp;
        fp.reserve(sizeText.size() + count->size() + headerText.size() + 2);
        fp.append(sizeText).append("|").append(*count).append("|").append(headerText);
        std::optional<double> newest;
        if (cached && !cached->summaries->empty()) newest = cached->summaries->front().updatedAt;
        if (headerTime >= 1)
            if (std::optional<double> at = DateParse::epoch(headerTime); at && (!newest || *at > *newest)) newest = at;
        if (newest && ctx.now - *newest < kRecentSeconds) fp += "|" + std::to_string(CursorEditor::bubbleBytes(*db, id));
        if (cached && cached->fingerprint == fp) {
            examined.push_back(FileScanner::Examined{.cached = cached, .reused = *cached});
            ++takenOver;
            continue;
        }
        std::string key = prefix + id;
        toRead.emplace(key, fp);
        examined.push_back(FileScanner::Examined{.key = std::move(key), .fingerprint = std::move(fp), .cached = cached});
    }
    counting.reset();

    std::set<std::string> distinct;
    for (const auto& [name, folder] : CursorEditor::workspaceFolders(user)) distinct.insert(folder.path);
    out.folders.assign(distinct.begin(), distinct.end());

    const bool allCurrent = !range.empty() && toRead.empty();
    CursorEditor::WorkspaceIndex index;
    if (!allCurrent) {
        std::map<std::string, std::string> known;
        for (const auto& [id, folder] : transcriptCwd)
            if (listing.docSizes.count(id)) known.emplace(id, folder);
        index = CursorEditor::workspaceIndex(user, &*db, std::move(known));
    }

    std::atomic<bool> keptOld{false};
    // Composers are read on several workers, each through a connection it takes from here and puts
    // back: one connection a worker rather than one a composer, whose opening cost as much as the
    // reading of a small composer.
    std::mutex idleLock;
    std::set<std::string> parsed;  // under idleLock
    std::vector<SQLiteDB> idle;
    idle.push_back(std::move(*db));
    db.reset();
    auto borrow = [&]() -> SQLiteDB {
        {
            std::lock_guard lock(idleLock);
            if (!idle.empty()) {
                SQLiteDB conn = std::move(idle.back());
                idle.pop_back();
                return conn;
            }
        }
        return SQLiteDB::openForReading(dbPath);
    };
    // The composers' keys are the global database's path, "#" and the id: all in its folder, whose
    // cached sources no composer names leave the output (the index source among them: a new one
    // follows).
    ScanOutput scanned = FileScanner::scanExamined(
        std::move(examined), {user + "/globalStorage"}, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key, const std::string& fp, const CachedSource* old) -> FileScanner::ParseOutcome {
            const std::string id = key.substr(prefix.size());
            {
                std::lock_guard lock(idleLock);
                parsed.insert(key);
            }
            std::optional<SQLiteDB> conn;
            try {
                conn.emplace(borrow());
            } catch (const std::exception&) {
                keptOld = true;
                return old ? std::optional<CachedSource>(*old) : std::nullopt;
            }
            struct GiveBack {
                std::optional<SQLiteDB>& conn;
                std::mutex& lock;
                std::vector<SQLiteDB>& idle;
                ~GiveBack() {
                    std::lock_guard hold(lock);
                    idle.push_back(std::move(*conn));
                }
            } giveBack{conn, idleLock, idle};
            // The document and its bubbles from one state of the database, under one lock of it.
            std::optional<SQLiteDB::ReadTransaction> reading(std::in_place, *conn);
            CachedSource source(key, fp, {});
            std::optional<CursorEditor::Doc> doc = CursorEditor::loadDoc(*conn, id);
            if (doc) {
                CursorEditor::Bubbles bubbles;
                if (!doc->headers.empty()) bubbles = CursorEditor::lightBubbles(*conn, id);
                auto size = listing.docSizes.find(id);
                if (std::optional<SessionSummary> s = CursorEditor::summary(dbPath, id, *doc, bubbles,
                                                                            size == listing.docSizes.end() ? 0 : size->second, index))
                    source.summaries.edit().push_back(std::move(*s));
            }
            reading.reset();
            if (conn->openedImmutable() && source.summaries->empty() && old) {
                keptOld = true;
                return CachedSource(*old);
            }
            return source;
        });

    bool clean = !keptOld && !provisional;
    // A connection a checkpoint crossed may have paired a composer's stamp with rows of another
    // state, and the names and folders read from a workspace store past the editor's lock are what
    // its file held on disk: what was built stands for now, under a stamp no listing gives, so it is
    // built again.
    if (!index.lockedOut.empty() || std::any_of(idle.begin(), idle.end(), [](const SQLiteDB& c) { return c.mixedStates(); })) {
        clean = false;
        for (CachedSource& source : scanned.sources)
            if (parsed.count(source.key)) source.fingerprint = "unsettled:" + source.fingerprint;
    }
    // The sources taken over come first, each under the stamp the listing gave it; every other
    // source must carry the stamp its composer was read under.
    for (size_t i = takenOver; i < scanned.sources.size(); ++i) {
        auto fp = toRead.find(scanned.sources[i].key);
        if (fp == toRead.end() || fp->second != scanned.sources[i].fingerprint) clean = false;
    }
    out.output = std::move(scanned);
    if (lockedOut) out.output.errors.push_back(SQLiteSessionScan::lockedSentence(dbPath));
    for (const std::string& workspace : index.lockedOut) out.output.errors.push_back(SQLiteSessionScan::lockedSentence(workspace));
    out.output.sources.push_back(indexWith(clean ? indexFingerprint : std::string("retry"), out.folders));
    for (const auto& [id, size] : listing.docSizes) out.editorIDs.emplace_hint(out.editorIDs.end(), id);
    return out;
}

ScanOutput CursorProvider::scanLegacyChats(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) {
    const std::string storage = userDir(ctx) + "/workspaceStorage";
    std::map<std::string, std::string> fingerprints;
    std::vector<std::string> keys;
    for (const std::string& name : FS::children(storage)) {
        const std::string db = storage + "/" + name + "/state.vscdb";
        if (!FS::exists(db)) continue;
        keys.push_back(db);
        fingerprints[db] = "chat|" + SQLiteDB::fingerprint(db) + "|" +
                           FileScanner::fingerprint(storage + "/" + name + "/workspace.json").value_or("-");
    }
    const FileScanner::FingerprintFn fingerprint = [&](const std::string& key) -> std::optional<std::string> {
        return fingerprints.at(key);
    };
    return FileScanner::scan(keys, cache, FileScanner::defaultConcurrency(), fingerprint, {},
                             [&](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
                                 bool locked = false;
                                 std::optional<std::vector<ChatPanelStore::Chat>> chats = ChatPanelStore::chats(key, &locked);
                                 if (!chats)
                                     return FileScanner::ParseOutcome::failed("Could not read the Cursor chats in " +
                                                                              FS::displayPath(key) + ".");
                                 // A database without chat data holds no chats: ones deleted since leave.
                                 CachedSource out(key, fp, {});
                                 for (const ChatPanelStore::Chat& chat : *chats)
                                     if (std::optional<SessionSummary> s = ChatPanelStore::summary(chat, AgentID::cursor, "Chat"))
                                         out.summaries.edit().push_back(std::move(*s));
                                 if (locked) return SQLiteSessionScan::readPastLock(std::move(out), key);
                                 return out;
                             });
}

std::vector<TesselEvent> CursorProvider::legacyChatEvents(const SessionSummary& session) {
    if (std::optional<std::vector<ChatPanelStore::Chat>> chats = ChatPanelStore::chats(session.storage.path))
        for (ChatPanelStore::Chat& chat : *chats)
            if (chat.id == session.nativeID()) return std::move(chat.events);
    throw ProviderError::notFound(kChatGone);
}

Transcript CursorProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    if (isLegacy(session)) return TesselRender::transcript(legacyChatEvents(session));
    if (isCLI(session)) return CursorAgentCLI::transcript(session);
    EditorRead read = editorEvents(session, false);
    return TesselRender::transcript(read.events, missingNote(read.missing));
}

TranscriptRead CursorProvider::transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                                  const std::optional<TranscriptCursor>& resuming) const {
    if (isLegacy(session) || isCLI(session)) return {transcript(session, ctx), std::nullopt};
    const std::string& path = session.storage.path;
    const std::optional<FileFingerprint> before = FileFingerprint::of(path);
    SQLiteDB db = SQLiteDB::openForReading(path);
    std::optional<CursorEditor::Doc> doc = CursorEditor::loadDoc(db, session.nativeID());
    if (!doc) throw ProviderError::notFound(kGone);
    std::set<std::string> recent;
    const size_t from = doc->headers.size() > kRecentBubbles ? doc->headers.size() - kRecentBubbles : 0;
    for (size_t i = from; i < doc->headers.size(); ++i) recent.insert(doc->headers[i].id);
    std::optional<CursorEditor::BubbleCache> reusable;
    if (resuming) reusable = resuming->resumable<CursorEditor::BubbleCache>(path);
    auto [bubbles, cache] = CursorEditor::fullBubbles(db, session.nativeID(), recent, reusable, cwdText(session));
    const size_t missing = missingCount(*doc, bubbles);
    TranscriptRead out{TesselRender::transcript(CursorEditor::events(*doc, bubbles, cwdText(session), true, nullptr), missingNote(missing)),
                       std::nullopt};
    out.cursor = TranscriptCursor(path, 0, before ? before->inode : 0, std::move(cache));
    return out;
}

ArtifactReport CursorProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    if (isCLI(session)) return CursorAgentCLI::artifacts(session);
    if (isLegacy(session)) return TesselRender::artifacts({});
    return TesselRender::artifacts(editorEvents(session, true).events);
}

std::map<std::string, LiveState> CursorProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                            const ProcessSnapshot& processes) const {
    SessionList cli, others;
    for (auto it = sessions.begin(); it != sessions.end(); ++it) (isCLI(*it) ? cli : others).push_back(it.ref());
    std::map<std::string, LiveState> out =
        LiveHeuristics::byMtime(others, ctx.now, ProcessSnapshot::empty(), AgentID::cursor,
                                [](const SessionSummary& s) { return s.updatedAt; });
    if (!cli.empty()) {
        std::map<std::string, LiveState> fromFiles =
            LiveHeuristics::byMtime(cli, ctx.now, processes, AgentID::cursor, [](const SessionSummary& s) {
                std::optional<double> newest;
                auto consider = [&](const std::string& path) {
                    if (std::optional<double> at = LiveHeuristics::fileMtime(path); at && (!newest || *at > *newest)) newest = at;
                };
                consider(s.storage.path);
                consider(s.storage.path + "-wal");
                for (const std::string& related : s.storage.related) consider(related);
                return newest;
            });
        for (auto& [id, state] : fromFiles) out[id] = state;
    }
    for (const SessionSummary& s : others) {
        auto status = s.extras.find("Status");
        if (status == s.extras.end() || status->second != "Generating" || !s.updatedAt) continue;
        if (ctx.now - *s.updatedAt < kGeneratingSeconds) out[s.id()] = LiveState::running;
    }
    return out;
}

std::optional<std::string> CursorProvider::resumeCommand(const SessionSummary& session) const {
    return CursorAgentCLI::resumeCommand(session);
}

std::optional<std::string> CursorProvider::openURL(const SessionSummary& session) const {
    if (!session.cwd || !session.cwd->starts_with('/')) return std::nullopt;
    return "cursor://file" + PercentEncoding::encode(*session.cwd, PercentEncoding::Allowed::path);
}

}  // namespace ludrel
