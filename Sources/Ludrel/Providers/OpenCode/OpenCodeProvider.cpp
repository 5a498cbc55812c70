#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/LogScan.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/OpenCode/OpenCodeLegacyStore.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Folders OpenCode's desktop apps keep their data in, under the XDG data folder; each is tried
// with and without a final "/opencode".
constexpr const char* kDesktopFolders[] = {"ai.opencode.desktop", "ai.opencode.desktop.beta",
                                           "ai.opencode.desktop.dev", "OpenCodeGo"};
constexpr double kLiveLookBack = 1200;

bool isDatabaseName(std::string_view name) { return name.starts_with("opencode") && name.ends_with(".db"); }

bool holdsStore(const std::string& folder) {
    if (FS::isDir(folder + "/storage/session")) return true;
    const std::vector<std::string> names = FS::children(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& n) { return isDatabaseName(n); });
}

bool isV2(const SessionSummary& s) {
    return std::find(s.storage.related.begin(), s.storage.related.end(), "session_v2") != s.storage.related.end();
}

bool isStoredInDatabase(const SessionSummary& s) { return s.storage.kind == StorageRef::Kind::sqliteRow && s.storage.key; }

// Marks the stamp of a session's source whose session another store's copy stands for: the stamp no
// listing gives, so the copy is built again at its store's next change.
constexpr std::string_view kCopyMark = "|copy";

// Whether a session's usage is its own running totals: it holds none of its calls.
bool countsTotalsOnly(const SessionSummary& s) { return !s.calls || s.calls->empty(); }

// Takes into the listed copy of a session the calls another copy holds that it lacks. A listed copy
// that counts only the session's running totals counts the other's calls instead: the totals stand
// for those calls.
void takeCalls(SessionSummary& listed, const SessionSummary& other) {
    if (countsTotalsOnly(other)) return;
    if (countsTotalsOnly(listed)) {
        listed.tokens = TokenUsage{};
        listed.requests = 0;
        listed.recordedCost.reset();
        listed.usage.clear();
    }
    CallLedger::take(listed, other);
}

// The later copy of a session two stores hold: the one updated last, then the one with more
// messages, then the one of the store searched first.
bool newerCopy(const SessionSummary& a, size_t aStore, const SessionSummary& b, size_t bStore) {
    const double at = a.updatedAt.value_or(0), bt = b.updatedAt.value_or(0);
    if (at != bt) return at > bt;
    if (a.messageCount + a.promptCount != b.messageCount + b.promptCount)
        return a.messageCount + a.promptCount > b.messageCount + b.promptCount;
    return aStore < bStore;
}

// Several stores (the channels' "opencode-<channel>.db") may hold one session, each model call of
// it once in each: only the latest copy is listed, taking in the calls an older copy holds that it
// lacks, so every call counts once; a latest copy that holds only the session's running totals
// counts the calls instead. A source whose copy is left out keeps no session and its
// store's stamp with the copy mark. Returns the stores that hold a source left out for a copy that
// no store lists now, or that was read anew since `cache` (without the calls it took in): they are
// to be read again.
std::vector<size_t> keepLatestCopies(std::vector<std::vector<CachedSource>>& stores, const std::vector<std::string>& dbPaths,
                                     const std::map<std::string, CachedSource>& cache) {
    // One store holds no copy of another's, and none left out before that is to be read again: the
    // usual single database, whose thousands of ids are not worth a table.
    if (stores.size() < 2 && std::none_of(stores.begin(), stores.end(), [](const std::vector<CachedSource>& store) {
            return std::any_of(store.begin(), store.end(), [](const CachedSource& s) {
                return s.summaries.empty() && s.fingerprint.ends_with(kCopyMark);
            });
        }))
        return {};
    struct Copy {
        size_t store, source;
    };
    // By session id (a text of its own: left-out copies lose their summaries below).
    std::unordered_map<std::string, Copy> latest;
    bool repeated = false;
    for (size_t d = 0; d < stores.size(); ++d)
        for (size_t i = 0; i < stores[d].size(); ++i)
            if (stores[d][i].summaries.size() == 1) {
                const SessionSummary& s = stores[d][i].summaries.get().front();
                auto [it, first] = latest.try_emplace(s.nativeID(), Copy{d, i});
                if (first || it->second.store == d) continue;
                repeated = true;
                const SessionSummary& other = stores[it->second.store][it->second.source].summaries.get().front();
                if (newerCopy(s, d, other, it->second.store)) it->second = Copy{d, i};
            }
    std::vector<size_t> again;
    for (size_t d = 0; d < stores.size(); ++d) {
        const std::string prefix = dbPaths[d] + "#";
        for (size_t i = 0; i < stores[d].size(); ++i) {
            CachedSource& source = stores[d][i];
            if (source.summaries.empty()) {
                // Left out before: read again once no store lists the session, or once the copy
                // listed was read anew.
                if (!source.fingerprint.ends_with(kCopyMark) || source.key.size() <= prefix.size() ||
                    std::find(again.begin(), again.end(), d) != again.end())
                    continue;
                auto listed = latest.find(source.key.substr(prefix.size()));
                bool readAnew = false;
                if (listed != latest.end()) {
                    const CachedSource& copy = stores[listed->second.store][listed->second.source];
                    auto was = cache.find(copy.key);
                    readAnew = was == cache.end() || !copy.summaries.sharesWith(was->second.summaries);
                }
                if (listed == latest.end() || readAnew) again.push_back(d);
                continue;
            }
            if (!repeated || source.summaries.size() != 1) continue;
            const Copy& keep = latest.at(source.summaries.get().front().nativeID());
            if (keep.store == d && keep.source == i) continue;
            takeCalls(stores[keep.store][keep.source].summaries.edit().front(), source.summaries.get().front());
            source.summaries.edit().clear();
            if (!source.fingerprint.ends_with(kCopyMark)) source.fingerprint += kCopyMark;
        }
    }
    return again;
}

}  // namespace

OpenCodeProvider::OpenCodeProvider() : descriptor_(defaultDescriptor(AgentID::opencode)) {}

// ---------------------------------------------------------------- stores

const AgentRoots& OpenCodeProvider::agentRoots() {
    static const AgentRoots roots(AgentID::opencode, {});
    return roots;
}

std::vector<std::string> OpenCodeProvider::dataDirs(const ProviderContext& ctx) {
    std::vector<std::string> out = agentRoots().roots(ctx);
    if (agentRoots().isOverridden(ctx)) return out;
    for (const char* name : kDesktopFolders) {
        const std::string folder = ctx.xdgData() + "/" + name;
        for (const std::string& candidate : {folder + "/opencode", folder})
            if (holdsStore(candidate)) out.push_back(candidate);
    }
    return out;
}

std::vector<std::string> OpenCodeProvider::dbPaths(const ProviderContext& ctx) {
    const std::vector<std::string> dirs = dataDirs(ctx);
    std::vector<std::string> out;
    auto add = [&](const std::string& path) {
        if (FS::exists(path) && std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
    };
    if (auto env = ctx.envValue("OPENCODE_DB"); env && *env != ":memory:") {
        const std::string first = dirs.empty() ? agentRoots().primary(ctx) : dirs.front();
        add(env->starts_with('/') ? *env : first + "/" + *env);
    }
    for (const std::string& dir : dirs) {
        std::vector<std::string> names;
        for (const std::string& n : FS::children(dir))
            if (isDatabaseName(n)) names.push_back(n);
        std::sort(names.begin(), names.end());
        const bool hasMain = std::find(names.begin(), names.end(), "opencode.db") != names.end();
        for (const std::string& n : names)
            if (!(hasMain && n == "opencode-next.db")) add(dir + "/" + n);
    }
    return out;
}

std::vector<std::string> OpenCodeProvider::storageRoots(const ProviderContext& ctx) {
    std::vector<std::string> out;
    for (const std::string& dir : dataDirs(ctx))
        if (OpenCodeLegacyStore::holdsSessions(dir + "/storage")) out.push_back(dir + "/storage");
    return out;
}

AgentInstallation OpenCodeProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    out.dataPaths = dbPaths(ctx);
    for (std::string& root : storageRoots(ctx)) out.dataPaths.push_back(std::move(root));
    out.binaryPath = findBinary(ctx, "opencode", {ctx.home + "/.opencode/bin"});
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    for (const std::string& dir : agentRoots().roots(ctx)) out.noteUnreadable(dir);
    return out;
}

std::vector<std::string> OpenCodeProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& dir : dataDirs(ctx))
        if (FS::isDir(dir)) out.push_back(dir);
    return out;
}

std::optional<std::string> OpenCodeProvider::resumeCommand(const SessionSummary& session) const {
    return resumeWith("opencode", session);
}

std::optional<std::string> OpenCodeProvider::resumeWith(std::string_view program, const SessionSummary& session) {
    if (session.parentID) return std::nullopt;
    const std::string command = std::string(program) + " --session " + ShellQuote::quote(session.nativeID());
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, command);
}

// ---------------------------------------------------------------- scan

ScanOutput OpenCodeProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    return scanStores(dbPaths(ctx), storageRoots(ctx), cache);
}

ScanOutput OpenCodeProvider::scanStores(const std::vector<std::string>& dbPaths,
                                        const std::vector<std::string>& storageRoots,
                                        const std::map<std::string, CachedSource>& cache,
                                        const std::function<void(CachedSource&)>& relabel,
                                        OldStoreErrors oldStoreErrors, std::string_view store) {
    ScanOutput out;
    // The usage records skipped in the rows each database's reads met, said once a database when
    // every read is done. A build made again over a checkpoint stands for the one before it.
    std::map<std::string, int64_t> uncounted;
    auto scanStore = [&uncounted](const std::string& db, const std::map<std::string, CachedSource>& from) {
        int64_t skipped = 0;
        ScanOutput part = SQLiteSessionScan::scan(
            db, from, OpenCodeDB::list,
            [db, &skipped](SQLiteDB& handle, const std::vector<SQLiteSessionScan::Listed>& changed,
                           const SQLiteSessionScan::Cache& previous) {
                return OpenCodeDB::build(handle, db, changed, previous, &skipped);
            });
        uncounted[db] += skipped;
        return part;
    };
    std::vector<std::vector<CachedSource>> stores;
    for (const std::string& db : dbPaths) {
        ScanOutput part = scanStore(db, cache);
        stores.push_back(std::move(part.sources));
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    // A store whose left-out copies lost the copy that stood for them is read again now, those
    // sources and its marker dropped, so their sessions come back at once.
    const std::vector<size_t> again = keepLatestCopies(stores, dbPaths, cache);
    for (size_t d : again) {
        std::map<std::string, CachedSource> kept;
        for (const CachedSource& s : stores[d])
            if (s.key != dbPaths[d] + "#" && !(s.summaries.empty() && s.fingerprint.ends_with(kCopyMark))) kept.emplace(s.key, s);
        ScanOutput part = scanStore(dbPaths[d], kept);
        stores[d] = std::move(part.sources);
        out.parsedCount += part.parsedCount;
        for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    if (!again.empty()) keepLatestCopies(stores, dbPaths, cache);
    for (const std::string& db : dbPaths)
        if (auto said = LogScan::detail::skippedCounts(store, db, uncounted[db])) out.errors.push_back(std::move(*said));
    std::unordered_set<std::string> inDatabase;
    // Sessions a database lists with only their running totals, by id, with their place in the
    // output: the old store's copy, where it holds the calls, counts them instead.
    std::unordered_map<std::string, size_t> totalsOnly;
    for (size_t d = 0; d < stores.size(); ++d) {
        const std::string prefix = dbPaths[d] + "#";
        if (out.sources.empty()) out.sources.reserve(stores[d].size());
        for (CachedSource& s : stores[d]) {
            // Only the old store's sessions are looked up in it.
            if (!storageRoots.empty() && s.key.starts_with(prefix) && s.key.size() > prefix.size()) {
                std::string id = s.key.substr(prefix.size());
                const SessionSummary* one = s.summaries.size() == 1 ? &s.summaries.get().front() : nullptr;
                if (one && countsTotalsOnly(*one) && (!one->tokens.isZero() || one->recordedCost))
                    totalsOnly.emplace(std::move(id), out.sources.size());
                else
                    inDatabase.insert(std::move(id));
            }
            out.sources.push_back(std::move(s));
        }
    }
    for (const std::string& root : storageRoots) {
        std::vector<std::string> files;
        for (std::string& f : OpenCodeLegacyStore::sessionFiles(root)) {
            std::string_view name = f;
            name.remove_prefix(name.rfind('/') + 1);
            if (name.ends_with(".json")) name.remove_suffix(5);
            if (!inDatabase.count(std::string(name))) files.push_back(std::move(f));
        }
        const RecentWrites recent = RecentWrites::now();  // before the stamps it judges
        ScanOutput part = FileScanner::scan(
            files, cache, FileScanner::defaultConcurrency(),
            [&recent](const std::string& key) { return OpenCodeLegacyStore::fingerprint(key, &recent); }, {},
            [](const std::string& key, const std::string& fingerprint, const CachedSource*) -> FileScanner::ParseOutcome {
                return OpenCodeLegacyStore::parse(key, fingerprint);
            });
        for (CachedSource& s : part.sources) {
            // The database lists the session: its copy here is not listed again, its calls count
            // there, and it is read anew at the next scan (the stamp no file gives) while the
            // database's copy still holds none of them.
            if (s.summaries.size() == 1)
                if (auto db = totalsOnly.find(s.summaries.get().front().nativeID()); db != totalsOnly.end()) {
                    takeCalls(out.sources[db->second].summaries.edit().front(), s.summaries.get().front());
                    s.summaries.edit().clear();
                    s.fingerprint += kCopyMark;
                }
            out.sources.push_back(std::move(s));
        }
        out.parsedCount += part.parsedCount;
        out.reusedCount += part.reusedCount;
        if (oldStoreErrors == OldStoreErrors::reported)
            for (std::string& e : part.errors) out.errors.push_back(std::move(e));
    }
    if (relabel)
        for (CachedSource& s : out.sources) relabel(s);
    return out;
}

// ---------------------------------------------------------------- sessions

OpenCodeDB::LoadedEntries OpenCodeProvider::load(const SessionSummary& session) {
    if (isStoredInDatabase(session)) {
        return OpenCodeDB::loadEntries(session.storage.path, *session.storage.key,
                                       isV2(session) ? std::optional<bool>(true) : std::nullopt, std::nullopt);
    }
    std::optional<OpenCodeLegacyStore::Loaded> loaded = OpenCodeLegacyStore::load(session.storage.path);
    if (!loaded) throw ProviderError::notFound("Session file is gone.");
    OpenCodeDB::LoadedEntries out;
    out.session = std::move(loaded->session);
    out.entries = std::move(loaded->entries);
    out.legacyDiffs = std::move(loaded->legacyDiffs);
    return out;
}

Transcript OpenCodeProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return OpenCodeRender::transcript(load(session).entries);
}

TranscriptRead OpenCodeProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                    const std::optional<TranscriptCursor>& resuming) const {
    return transcriptOf(session, resuming);
}

TranscriptRead OpenCodeProvider::transcriptOf(const SessionSummary& session, const std::optional<TranscriptCursor>& resuming) {
    if (!isStoredInDatabase(session)) return {OpenCodeRender::transcript(load(session).entries), std::nullopt};
    const std::string& path = session.storage.path;
    std::optional<OpenCodeDB::EntryCache> cache;
    if (resuming) cache = resuming->resumable<OpenCodeDB::EntryCache>(path);
    const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
    OpenCodeDB::LoadedEntries loaded = OpenCodeDB::loadEntries(
        path, *session.storage.key, isV2(session) ? std::optional<bool>(true) : std::nullopt, cache);
    TranscriptRead out;
    out.transcript = OpenCodeRender::transcript(loaded.entries);
    out.cursor = TranscriptCursor(path, 0, fp ? fp->inode : 0, std::move(loaded.cache));
    return out;
}

ArtifactReport OpenCodeProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    OpenCodeDB::LoadedEntries loaded = load(session);
    return OpenCodeRender::artifacts(loaded.entries, loaded.session, loaded.legacyDiffs);
}

std::map<std::string, LiveState> OpenCodeProvider::liveStates(const SessionList& sessions,
                                                              const ProviderContext& ctx,
                                                              const ProcessSnapshot& processes) const {
    return liveStatesOf(AgentID::opencode, sessions, ctx, processes);
}

std::map<std::string, LiveState> OpenCodeProvider::liveStatesOf(AgentID agent,
                                                                const SessionList& sessions,
                                                                const ProviderContext& ctx,
                                                                const ProcessSnapshot& processes) {
    std::map<std::string, LiveState> states = LiveHeuristics::byMtime(
        sessions, ctx.now, processes, agent, [](const SessionSummary& s) { return s.updatedAt; });
    std::map<std::string, std::vector<const SessionSummary*>> byDatabase;
    for (const SessionSummary& s : sessions) {
        if (!isStoredInDatabase(s) || !s.updatedAt || ctx.now - *s.updatedAt > kLiveLookBack) continue;
        auto it = states.find(s.id());
        if (it != states.end() && (it->second == LiveState::running || it->second == LiveState::waiting)) continue;
        byDatabase[s.storage.path].push_back(&s);
    }
    for (const auto& [path, group] : byDatabase) {
        try {
            SQLiteDB db = SQLiteDB::openForReading(path);
            for (const SessionSummary* s : group)
                if (OpenCodeDB::activity(db, s->nativeID(), isV2(*s)) == OpenCodeDB::Activity::busy)
                    states[s->id()] = LiveState::waiting;
        } catch (const SQLiteError&) {
            // A database that cannot be opened leaves its sessions as the write times judged them.
        }
    }
    return states;
}

}  // namespace ludrel
