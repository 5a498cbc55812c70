#include "Ludrel/Providers/Windsurf/WindsurfProvider.h"

#include <algorithm>
#include <set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Antigravity/AntigravityHints.h"
#include "Ludrel/Providers/Kit/ChatPanelStore.h"
#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Providers/Kit/EditorHosts.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

constexpr const char* kCascade = "Cascade";

std::optional<std::string> windsurfOverrideFolder(const ProviderContext& ctx) {
    auto found = ctx.overrides.find(AgentID::windsurf);
    if (found == ctx.overrides.end() || found->second.empty()) return std::nullopt;
    std::string folder = PathDisplay::expand(found->second, ctx.home);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string idOf(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.size() > 3 ? name.substr(0, name.size() - 3) : name;
}

bool isCascade(const SessionSummary& s) { return s.storage.key == kCascade; }

std::optional<double> earlierOf(std::optional<double> a, std::optional<double> b) {
    if (a && b) return std::min(*a, *b);
    return a ? a : b;
}

std::optional<double> laterOf(std::optional<double> a, std::optional<double> b) {
    if (a && b) return std::max(*a, *b);
    return a ? a : b;
}

}  // namespace

WindsurfProvider::WindsurfProvider() : descriptor_(defaultDescriptor(AgentID::windsurf)) {}

std::vector<std::string> WindsurfProvider::dataRoots(const ProviderContext& ctx) {
    if (std::optional<std::string> folder = windsurfOverrideFolder(ctx); folder && FS::isDir(*folder + "/cascade")) return {*folder};
    return {ctx.home + "/.codeium/windsurf", ctx.home + "/.codeium/windsurf-next"};
}

std::vector<std::string> WindsurfProvider::userDirs(const ProviderContext& ctx) {
    if (std::optional<std::string> folder = windsurfOverrideFolder(ctx); folder && FS::isDir(*folder + "/workspaceStorage"))
        return {*folder};
    std::vector<std::string> out;
    for (std::string_view label : {"Windsurf", "Windsurf Next"})
        if (const EditorHosts::Host* host = EditorHosts::byLabel(label)) out.push_back(EditorHosts::userDir(ctx, *host));
    return out;
}

AgentInstallation WindsurfProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    for (const std::string& root : dataRoots(ctx))
        if (FS::isDir(root + "/cascade")) out.dataPaths.push_back(root + "/cascade");
    for (const std::string& user : userDirs(ctx))
        if (FS::isDir(user + "/workspaceStorage")) out.dataPaths.push_back(user + "/workspaceStorage");
    out.binaryPath = findBinary(ctx, "windsurf", {ctx.home + "/.codeium/windsurf/bin"});
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    if (!out.dataPaths.empty()) out.note = "Cascade history is encrypted — metadata only";
    for (const std::string& root : dataRoots(ctx)) out.noteUnreadable(root + "/cascade");
    return out;
}

std::vector<std::string> WindsurfProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const std::string& root : dataRoots(ctx)) out.push_back(root + "/cascade");
    for (const std::string& user : userDirs(ctx)) out.push_back(user + "/workspaceStorage");
    return out;
}

ScanOutput WindsurfProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const RecentWrites recent = RecentWrites::now();  // before any stat
    std::map<std::string, std::string> rootOf;  // conversation file → its data root
    std::map<std::string, std::string> fingerprints;
    std::vector<std::string> keys;
    for (const std::string& root : dataRoots(ctx)) {
        // The listings tell which "-wal" and brain folders exist: only those are examined.
        const std::vector<std::string> names = FS::children(root + "/cascade");
        const std::set<std::string> present(names.begin(), names.end());
        const std::vector<std::string> brainNames = FS::children(root + "/brain");
        const std::set<std::string> brains(brainNames.begin(), brainNames.end());
        std::map<std::string, std::string> chosen;  // id → name; a ".db" takes a ".pb"'s place
        for (const std::string& name : names) {
            const bool db = name.ends_with(".db"), pb = name.ends_with(".pb");
            if ((!db && !pb) || name.size() <= 3) continue;
            if (db) chosen[name.substr(0, name.size() - 3)] = name;
            else chosen.try_emplace(name.substr(0, name.size() - 3), name);
        }
        auto mark = [](bool exists, const std::string& path) {
            return exists ? FileScanner::fingerprint(path).value_or("-") : std::string("-");
        };
        for (const auto& [id, name] : chosen) {
            const std::string path = root + "/cascade/" + name;
            rootOf[path] = root;
            keys.push_back(path);
            // Cascade changes a conversation (its database, or its encrypted file) in place: one (or
            // its log) written within the window of recent writes has a stamp of its own
            // (RecentWrites), as a write of the same size in the same tick would leave its stamp.
            const std::string own = recent.stamp(path).value_or("-");
            const std::string log = present.count(name + "-wal") ? recent.stamp(path + "-wal").value_or("-") : std::string("-");
            fingerprints[path] = own + "#" + log + "#" + mark(brains.count(id), root + "/brain/" + id);
        }
    }
    for (const std::string& user : userDirs(ctx)) {
        const std::string storage = user + "/workspaceStorage";
        for (const FS::Entry& entry : FS::entries(storage)) {
            const std::string db = storage + "/" + entry.name + "/state.vscdb";
            if (!FS::exists(db)) continue;
            keys.push_back(db);
            fingerprints[db] = SQLiteDB::fingerprint(db) + "#" +
                               FileScanner::fingerprint(storage + "/" + entry.name + "/workspace.json").value_or("-");
        }
    }

    const FileScanner::FingerprintFn fingerprint = [&](const std::string& key) -> std::optional<std::string> {
        if (!FS::exists(key)) return std::nullopt;
        return fingerprints.at(key);
    };
    return FileScanner::scan(
        keys, cache, FileScanner::defaultConcurrency(), fingerprint, {},
        [&](const std::string& key, const std::string& fp, const CachedSource* cached) -> FileScanner::ParseOutcome {
            CachedSource out;
            out.key = key;
            out.fingerprint = fp;
            if (auto root = rootOf.find(key); root != rootOf.end()) {
                std::string failure;
                bool locked = false;
                std::optional<SessionSummary> s = cascadeSummary(key, root->second, failure, &locked);
                if (!s) return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(key, failure));
                // An encrypted conversation's times are its file's, and every write moves them: the
                // start an earlier read saw stays, whatever the file became since.
                if (cached && !cached->summaries.empty() && key.ends_with(".pb")) {
                    const SessionSummary& before = cached->summaries.front();
                    if (before.id() == s->id() && before.createdAt && (!s->createdAt || *before.createdAt < *s->createdAt))
                        s->createdAt = before.createdAt;
                }
                out.summaries.edit().push_back(std::move(*s));
                if (locked) return SQLiteSessionScan::readPastLock(std::move(out), key);
                return out;
            }
            bool locked = false;
            std::optional<std::vector<ChatPanelStore::Chat>> chats = ChatPanelStore::chats(key, &locked);
            if (!chats) return FileScanner::ParseOutcome::failed("Could not read the Windsurf chats in " + FS::displayPath(key) + ".");
            for (const ChatPanelStore::Chat& chat : *chats)
                if (std::optional<SessionSummary> s = ChatPanelStore::summary(chat, AgentID::windsurf, "Chat"))
                    out.summaries.edit().push_back(std::move(*s));
            if (locked) return SQLiteSessionScan::readPastLock(std::move(out), key);
            return out;
        });
}

std::optional<SessionSummary> WindsurfProvider::cascadeSummary(const std::string& path, const std::string& root,
                                                               std::string& failure, bool* lockedOut) {
    // The encrypted ".pb" is never read, but the session's times and size are its: it must be a
    // file that can be read.
    if (const std::error_code why = FS::InputFile(path).error(); why && !FS::gone(why)) {
        failure = why.message();
        return std::nullopt;
    }
    const std::string id = idOf(path);
    const std::string brain = root + "/brain/" + id;
    StorageRef storage = StorageRef::file(path, {brain});
    storage.key = kCascade;
    SessionSummary s(AgentID::windsurf, id, std::move(storage));
    s.source = root.ends_with("-next") ? "Cascade (Next)" : kCascade;

    const std::vector<AntigravityHints::BrainDoc> docs = AntigravityHints::brainDocs(brain);
    std::optional<CortexTrajectory::Info> info;
    if (path.ends_with(".db")) {
        info = CortexTrajectory::read(path, false, &failure);
        if (!failure.empty()) return std::nullopt;
        if (info && lockedOut) *lockedOut = info->lockedOut;
    }

    TesselSummaryBuilder b;
    if (info)
        for (const TesselEvent& e : info->events) b.ingest(e);
    for (const AntigravityHints::BrainDoc& doc : docs)
        if (ArtifactClassifier::classify(doc.path) == ArtifactKind::work) b.workFiles.insert(doc.path);
    b.apply(s);

    if (!info) s.extras["Storage"] = "Encrypted — metadata only";
    std::optional<std::string> title = info ? info->title : std::nullopt;
    if (!title && !docs.empty()) title = docs.front().summary;
    s.generatedTitle = title;
    if (info && info->cwd) s.cwd = *info->cwd;
    if (info && info->branch) s.gitBranch = *info->branch;
    if (info && info->parentID && *info->parentID != id) {
        s.parentID = info->parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
    }

    const std::optional<double> lastWrite = LiveHeuristics::mtimeWithWal(path);
    s.createdAt = earlierOf(b.firstTs, info ? info->createdAt : std::nullopt);
    if (!s.createdAt) {
        // A copied file was made after its last write: the earlier of the two is the session's start.
        // A brain document written before either (a file copied or touched since the session's
        // work) is the start, which else came after the end its documents give.
        s.createdAt = earlierOf(FS::created(path), lastWrite);
        for (const AntigravityHints::BrainDoc& doc : docs) s.createdAt = earlierOf(s.createdAt, doc.updatedAt);
    }
    s.updatedAt = b.lastTs;
    for (const AntigravityHints::BrainDoc& doc : docs) s.updatedAt = laterOf(s.updatedAt, doc.updatedAt);
    if (!s.updatedAt) s.updatedAt = lastWrite;
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) s.sizeBytes = fp->size;

    SearchCorpus corpus = b.corpus;
    corpus.add(title);
    corpus.add(info ? info->cwd : std::nullopt);
    corpus.add(id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

Transcript WindsurfProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    if (isCascade(session)) {
        const std::string& path = session.storage.path;
        if (path.ends_with(".db"))
            if (std::optional<CortexTrajectory::Info> info = CortexTrajectory::read(path, true))
                return TesselRender::transcript(info->events);
        const std::string brain = session.storage.related.empty() ? std::string() : session.storage.related.front();
        return TesselRender::transcript(AntigravityHints::documentMessages(brain, false),
                                        {"Cascade stores this conversation encrypted; only metadata is available."});
    }
    if (std::optional<std::vector<ChatPanelStore::Chat>> chats = ChatPanelStore::chats(session.storage.path))
        for (const ChatPanelStore::Chat& chat : *chats)
            if (chat.id == session.nativeID()) return TesselRender::transcript(chat.events);
    throw ProviderError::notFound("This Windsurf chat is no longer stored.");
}

ArtifactReport WindsurfProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    if (!isCascade(session)) return TesselRender::artifacts({});
    std::vector<TesselEvent> events;
    if (session.storage.path.ends_with(".db"))
        if (std::optional<CortexTrajectory::Info> info = CortexTrajectory::read(session.storage.path, true))
            events = std::move(info->events);
    const std::string brain = session.storage.related.empty() ? std::string() : session.storage.related.front();
    for (TesselEvent& e : AntigravityHints::documentWrites(brain)) events.push_back(std::move(e));
    return TesselRender::artifacts(events);
}

std::map<std::string, LiveState> WindsurfProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                              const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::windsurf, [](const SessionSummary& s) {
        return isCascade(s) ? LiveHeuristics::mtimeWithWal(s.storage.path) : s.updatedAt;
    });
}

std::optional<std::string> WindsurfProvider::openURL(const SessionSummary& session) const {
    if (!session.cwd || !session.cwd->starts_with('/')) return std::nullopt;
    return "windsurf://file" + PercentEncoding::encode(*session.cwd, PercentEncoding::Allowed::path);
}

}  // namespace ludrel
