#include "Ludrel/Providers/Antigravity/AntigravityProvider.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using AntigravityHints::BrainDoc;
using AntigravityHints::Hints;
using AntigravityHints::Root;

namespace {

constexpr const char* kEncryptedNote = "Encrypted — metadata only";

std::optional<double> earliest(std::initializer_list<std::optional<double>> times) {
    std::optional<double> out;
    for (const std::optional<double>& t : times)
        if (t && (!out || *t < *out)) out = t;
    return out;
}

std::optional<double> latest(std::initializer_list<std::optional<double>> times) {
    std::optional<double> out;
    for (const std::optional<double>& t : times)
        if (t && (!out || *t > *out)) out = t;
    return out;
}

int64_t fileSize(const std::string& path) {
    const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
    return fp ? fp->size : 0;
}

// The typed prompts of an encrypted conversation, one user event per history row.
std::vector<TesselEvent> historyEvents(const Hints& hints, const std::string& id) {
    std::vector<TesselEvent> out;
    if (auto rows = hints.history.find(id); rows != hints.history.end())
        for (const AntigravityHints::HistoryRow& row : rows->second) {
            TesselEvent e;
            e.kind = TesselEvent::Kind::user;
            e.text = row.text;
            e.at = row.at;
            out.push_back(std::move(e));
        }
    return out;
}

// What each kind of side file says of the conversation, as three hashes, the end of its change stamp.
// Whether a side file that cannot be read now said something else of the conversation when its
// source was last read (`stamp`, that read's change stamp).
bool lostHints(const Hints& hints, const std::string& id, std::string_view stamp) {
    const std::array<std::string, 3> parts = hints.parts(id);
    std::array<std::string_view, 3> was;
    for (size_t i = 3; i-- > 0;) {
        const size_t hash = stamp.rfind('#');
        if (hash == std::string_view::npos) return true;
        was[i] = stamp.substr(hash + 1);
        stamp = stamp.substr(0, hash);
    }
    for (size_t i = 0; i < 3; ++i)
        if (hints.unreadableParts[i] && was[i] != Md5::hex(parts[i])) return true;
    return false;
}

std::string brainFolder(const SessionSummary& session) {
    return session.storage.related.empty() ? std::string() : session.storage.related.front();
}

}  // namespace

AntigravityProvider::AntigravityProvider() : descriptor_(defaultDescriptor(AgentID::antigravity)) {}

std::vector<Root> AntigravityProvider::roots(const ProviderContext& ctx) {
    if (auto found = ctx.overrides.find(AgentID::antigravity); found != ctx.overrides.end() && !found->second.empty()) {
        std::string folder = PathDisplay::expand(found->second, ctx.home);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (FS::isDir(folder + "/conversations") || FS::isDir(folder + "/brain"))
            return {{folder, folder.ends_with("-cli") ? "CLI" : "IDE"}};
        return {{folder + "/antigravity", "IDE"}, {folder + "/antigravity-cli", "CLI"}};
    }
    const std::string base = ctx.home + "/.gemini";
    return {{base + "/antigravity", "IDE"}, {base + "/antigravity-cli", "CLI"}};
}

AgentInstallation AntigravityProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation out;
    const std::vector<Root> all = roots(ctx);
    for (const Root& root : all)
        if (FS::isDir(root.path + "/conversations") || FS::isDir(root.path + "/brain")) out.dataPaths.push_back(root.path);
    out.binaryPath = findBinary(ctx, "agy");
    out.isInstalled = out.binaryPath.has_value() || !out.dataPaths.empty();
    for (const Root& root : all) out.noteUnreadable(root.path + "/conversations");
    return out;
}

std::vector<std::string> AntigravityProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    for (const Root& root : roots(ctx))
        for (const char* sub : {"conversations", "brain", "annotations", "cache"}) out.push_back(root.path + "/" + sub);
    return out;
}

ScanOutput AntigravityProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::vector<Root> all = roots(ctx);
    const std::shared_ptr<const Hints> hints = AntigravityHints::read(all);

    struct Source {
        std::string id;
        const Root* root;
        bool wal = false, annotation = false, brain = false;
        // A ".pb" of the same id lies beside the chosen ".db".
        bool encrypted = false;
    };
    std::unordered_map<std::string, Source> sources;
    std::vector<std::string> keys;
    for (const Root& root : all) {
        // One listing per folder tells which side files exist, so an unchanged conversation costs
        // a stat of each file it has rather than of every file it might have.
        const std::vector<std::string> names = FS::children(root.path + "/conversations");
        const std::unordered_set<std::string_view> present(names.begin(), names.end());
        const std::vector<std::string> annotationNames = FS::children(root.path + "/annotations");
        const std::unordered_set<std::string_view> annotations(annotationNames.begin(), annotationNames.end());
        const std::vector<std::string> brainNames = FS::children(root.path + "/brain");
        const std::unordered_set<std::string_view> brains(brainNames.begin(), brainNames.end());
        // id → file name; a ".db" takes the place of a ".pb" of the same id.
        std::map<std::string, std::string> chosen;
        for (const std::string& name : names) {
            const bool db = name.ends_with(".db"), pb = name.ends_with(".pb");
            if ((!db && !pb) || name.size() <= 3) continue;
            const std::string id = name.substr(0, name.size() - 3);
            if (db) chosen[id] = name;
            else chosen.try_emplace(id, name);
        }
        sources.reserve(sources.size() + chosen.size());
        for (const auto& [id, name] : chosen) {
            std::string path = root.path + "/conversations/" + name;
            keys.push_back(path);
            sources.emplace(std::move(path), Source{id, &root, present.count(name + "-wal") > 0,
                                                    annotations.count(id + ".pbtxt") > 0, brains.count(id) > 0,
                                                    name.ends_with(".db") && present.count(id + ".pb") > 0});
        }
    }

    // Only reads the files and the listing above: taken on all cores. A conversation (its database
    // or encrypted file) or its log written within the window of recent writes has a stamp of its
    // own (RecentWrites): the agent changes it in place, so a write of the same size in the same
    // tick would leave its stamp.
    const RecentWrites recent = RecentWrites::now();
    const FileScanner::ConcurrentFingerprint fingerprint([&](const std::string& path) -> std::optional<std::string> {
        const Source& s = sources.at(path);
        std::optional<std::string> own = recent.stamp(path);
        if (!own) return std::nullopt;
        const std::string& base = s.root->path;
        auto mark = [](bool present, const std::string& file) {
            return present ? FileScanner::fingerprint(file).value_or("-") : std::string("-");
        };
        const std::string log = s.wal ? recent.stamp(path + "-wal").value_or("-") : std::string("-");
        // The side files' stamps come last: a read that lost one finds them from the end.
        return *own + "#" + log + "#" + mark(s.annotation, base + "/annotations/" + s.id + ".pbtxt") +
               "#" + mark(s.brain, base + "/brain/" + s.id) + "#" + mark(s.encrypted, base + "/conversations/" + s.id + ".pb") +
               "#" + hints->partStamps(s.id);
    });
    ScanOutput output = FileScanner::scan(keys, cache, FileScanner::defaultConcurrency(), fingerprint, {},
                             [&](const std::string& path, const std::string& fp, const CachedSource* previous) -> FileScanner::ParseOutcome {
                                 const Source& s = sources.at(path);
                                 // Another database among the conversations is no session; where
                                 // the id also has its encrypted file, that is the conversation.
                                 std::string conversation = path;
                                 if (path.ends_with(".db") && CortexTrajectory::isOtherDatabase(path)) {
                                     conversation = path.substr(0, path.size() - 3) + ".pb";
                                     if (!s.encrypted) {
                                         CachedSource none;
                                         none.key = path;
                                         none.fingerprint = fp;
                                         return none;
                                     }
                                 }
                                 std::string failure;
                                 bool locked = false;
                                 std::optional<SessionSummary> session = summary(conversation, s.id, *s.root, *hints, &failure, &locked);
                                 if (!session) return FileScanner::ParseOutcome::failed(UnreadableSources::sentence(path, failure));
                                 // What a side file that cannot be read now said of a session is
                                 // not taken away: a session such a file now says less of stays as
                                 // it was.
                                 if (previous && !hints->unreadable.empty() && lostHints(*hints, s.id, previous->fingerprint))
                                     return FileScanner::ParseOutcome::failed(hints->unreadable.front());
                                 CachedSource out;
                                 out.key = path;
                                 out.fingerprint = fp;
                                 out.summaries.edit().push_back(std::move(*session));
                                 if (locked) return SQLiteSessionScan::readPastLock(std::move(out), path);
                                 return out;
                             });
    // The side files' sentences once each, however many sessions kept what they said.
    for (const std::string& line : hints->unreadable) output.errors.push_back(line);
    output.sayOnce();
    return output;
}

std::optional<SessionSummary> AntigravityProvider::summary(const std::string& path, const std::string& id, const Root& root,
                                                           const Hints& hints, std::string* failure, bool* lockedOut) {
    // The encrypted ".pb" is never read, but the session's times and size are its: it must be a
    // file that can be read.
    if (const std::error_code why = FS::InputFile(path).error(); why && !FS::gone(why)) {
        if (failure) *failure = why.message();
        return std::nullopt;
    }
    const std::string brain = root.path + "/brain/" + id;
    StorageRef storage = StorageRef::file(path, {brain});
    storage.key = root.source;
    SessionSummary s(AgentID::antigravity, id, std::move(storage));

    const AntigravityHints::MetaEntry* meta = [&]() -> const AntigravityHints::MetaEntry* {
        auto found = hints.meta.find(id);
        return found == hints.meta.end() ? nullptr : &found->second;
    }();
    const std::vector<BrainDoc> docs = AntigravityHints::brainDocs(brain);

    std::optional<CortexTrajectory::Info> info;
    std::vector<TesselEvent> events;
    if (path.ends_with(".db")) {
        std::string why;
        info = CortexTrajectory::read(path, false, &why);
        if (!why.empty()) {
            if (failure) *failure = std::move(why);
            return std::nullopt;
        }
        if (info) events = std::move(info->events);
        if (info && lockedOut) *lockedOut = info->lockedOut;
    } else {
        events = historyEvents(hints, id);
        s.extras["Storage"] = kEncryptedNote;
    }

    TesselSummaryBuilder b;
    for (const TesselEvent& e : events) b.ingest(e);
    for (const BrainDoc& doc : docs) {
        const ArtifactKind kind = ArtifactClassifier::classify(doc.path);
        if (kind == ArtifactKind::work) b.workFiles.insert(doc.path);
        else if (kind == ArtifactKind::memory || kind == ArtifactKind::config) b.ownFiles.insert(doc.path);
    }
    b.apply(s);
    s.source = root.source;

    // The folder: the store's, else where the conversation was last open, else the last typed
    // prompt's, else the cached metadata's.
    std::optional<std::string> cwd = info ? info->cwd : std::nullopt;
    if (!cwd)
        if (auto last = hints.lastWorkspace.find(id); last != hints.lastWorkspace.end()) cwd = last->second;
    if (!cwd)
        if (auto rows = hints.history.find(id); rows != hints.history.end())
            for (auto row = rows->second.rbegin(); row != rows->second.rend() && !cwd; ++row) cwd = row->workspace;
    if (!cwd && meta) cwd = meta->workspace;
    // The side files may name the folder by its file address; the session shows the path.
    if (cwd && !cwd->starts_with('/'))
        if (std::optional<std::string> folder = CortexTrajectory::fileURI(*cwd)) cwd = folder;
    if (cwd) s.cwd = *cwd;
    if (info && info->branch) s.gitBranch = *info->branch;

    std::optional<std::string> title = AntigravityHints::annotationTitle(root.path + "/annotations/" + id + ".pbtxt");
    if (!title && info) title = info->title;
    if (!title && meta) title = meta->title;
    if (!title && !docs.empty()) {
        auto task = std::find_if(docs.begin(), docs.end(), [](const BrainDoc& d) { return d.name == "task.md"; });
        title = task != docs.end() && task->summary ? task->summary : docs.front().summary;
    }
    s.generatedTitle = title;
    if (!s.firstPrompt && meta && meta->preview) s.firstPrompt = meta->preview;

    if (info && info->parentID && *info->parentID != id) {
        s.parentID = info->parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
    }
    if (meta && meta->isInternal) s.isProgrammatic = true;

    const std::optional<double> lastWrite = LiveHeuristics::mtimeWithWal(path);
    s.createdAt = earliest({b.firstTs, info ? info->createdAt : std::nullopt});
    if (!s.createdAt) {
        // A copied file was made after its last write: the earlier of the two is the start.
        s.createdAt = earliest({FS::created(path), lastWrite});
        for (const BrainDoc& doc : docs) s.createdAt = earliest({s.createdAt, doc.updatedAt});
    }
    if (!s.createdAt) s.createdAt = lastWrite;
    s.updatedAt = latest({b.lastTs, meta ? meta->updatedAt : std::nullopt});
    for (const BrainDoc& doc : docs) s.updatedAt = latest({s.updatedAt, doc.updatedAt});
    if (!s.updatedAt) s.updatedAt = lastWrite;
    if (!s.updatedAt) s.updatedAt = s.createdAt;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    s.sizeBytes = fileSize(path) + fileSize(path + "-wal");

    if (info) s.extras["Steps"] = std::to_string(info->steps);
    else if (meta && meta->steps) s.extras["Steps"] = std::to_string(*meta->steps);
    if (!docs.empty()) {
        std::string names;
        for (const BrainDoc& doc : docs) names += (names.empty() ? "" : ", ") + doc.name;
        s.extras["Brain"] = names;
    }

    SearchCorpus corpus = b.corpus;
    corpus.add(title);
    corpus.add(cwd);
    corpus.add(id);
    for (const BrainDoc& doc : docs) corpus.add(doc.summary);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

std::vector<TesselEvent> AntigravityProvider::events(const SessionSummary& session, const ProviderContext& ctx, bool& encrypted) {
    encrypted = false;
    if (session.storage.path.ends_with(".db"))
        if (std::optional<CortexTrajectory::Info> info = CortexTrajectory::read(session.storage.path, true))
            return std::move(info->events);
    encrypted = true;
    return historyEvents(*AntigravityHints::read(roots(ctx)), session.nativeID());
}

Transcript AntigravityProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    bool encrypted = false;
    std::vector<TesselEvent> list = events(session, ctx, encrypted);
    if (!encrypted) return TesselRender::transcript(list);
    for (TesselEvent& e : AntigravityHints::documentMessages(brainFolder(session), true)) list.push_back(std::move(e));
    // Untimed events first; equal times keep their order, so prompts come before documents.
    std::stable_sort(list.begin(), list.end(), [](const TesselEvent& a, const TesselEvent& b) {
        if (!a.at || !b.at) return !a.at && b.at;
        return *a.at < *b.at;
    });
    return TesselRender::transcript(list, {"This conversation is stored encrypted; showing typed prompts and the agent's documents."});
}

ArtifactReport AntigravityProvider::artifacts(const SessionSummary& session, const ProviderContext& ctx) const {
    bool encrypted = false;
    std::vector<TesselEvent> list = events(session, ctx, encrypted);
    for (TesselEvent& e : AntigravityHints::documentWrites(brainFolder(session))) list.push_back(std::move(e));
    return TesselRender::artifacts(list);
}

std::map<std::string, LiveState> AntigravityProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                                 const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::antigravity,
                                   [](const SessionSummary& s) { return LiveHeuristics::mtimeWithWal(s.storage.path); });
}

std::optional<std::string> AntigravityProvider::resumeCommand(const SessionSummary& session) const {
    if (session.storage.key != "CLI" || session.parentID || session.nativeID().starts_with('-')) return std::nullopt;
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, "agy --conversation " + ShellQuote::quote(session.nativeID()));
}

}  // namespace ludrel
