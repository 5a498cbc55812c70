/*
 * Serves two kinds of session through one provider: task folders, which go to the shared
 * `ClineFamilyEngine`, and command-line sessions, which go to `ClineSDK`. After a scan, `isTask`
 * picks the path by the summary's storage kind. A scan lists the command-line sessions first,
 * because their ids are handed to the engine with the task scan, and then merges both outputs.
 * Opening a session whose files are gone throws from `transcript` but gives an empty report from
 * `artifacts`.
 */
#include "Ludrel/Providers/Cline/ClineProvider.h"

#include <set>
#include <unordered_map>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Providers/Cline/ClineSDK.h"
#include "Ludrel/Providers/Cline/ClineStores.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

bool isTask(const SessionSummary& s) { return s.storage.kind == StorageRef::Kind::directory; }

// The newest write among a session's files: a command-line session's log grows while its manifest
// stands still.
std::optional<double> lastWrite(const SessionSummary& s) {
    // A file without a time is passed over, so a missing manifest does not hide a newer log: times
    // of 100 for the manifest and 250 for the log give 250. The result is none only when no file
    // has a time.
    std::optional<double> newest = LiveHeuristics::fileMtime(s.storage.path);
    for (const std::string& path : s.storage.related)
        if (std::optional<double> t = LiveHeuristics::fileMtime(path); t && (!newest || *t > *newest)) newest = t;
    return newest;
}

}  // namespace

ClineProvider::ClineProvider() : ClineProvider(WatchedStats::shared()) {}

// Only the address of `stats` is kept here, so it must outlive the provider.
ClineProvider::ClineProvider(WatchedStats& stats)
    : descriptor_(defaultDescriptor(AgentID::cline)), engine_(ClineStores::cline(), stats), stats_(&stats) {}

AgentInstallation ClineProvider::detect(const ProviderContext& ctx) const {
    std::vector<std::string> data;
    if (std::string folder = ClineSDK::sessionsFolder(ctx); FS::isDir(folder)) data.push_back(std::move(folder));
    AgentInstallation out = engine_.detect(ctx, std::move(data));
    out.noteUnreadable(ClineStores::clineDataDir(ctx));
    out.noteUnreadable(ClineSDK::sessionsFolder(ctx));
    return out;
}

std::vector<std::string> ClineProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    if (std::string folder = ClineSDK::sessionsFolder(ctx); FS::isDir(folder)) out.push_back(std::move(folder));
    for (std::string& path : engine_.watchPaths(ctx)) out.push_back(std::move(path));
    return out;
}

ScanOutput ClineProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    std::vector<ClineSDK::File> files;
    std::unordered_map<std::string, size_t> keys;  // a key named twice is the later file's
    std::set<std::string> sessionIDs;
    for (ClineSDK::File& f : ClineSDK::files(ctx, *stats_)) {
        // A sub-agent's id is left out, so it cannot hide a task. The id is copied before `f` is
        // moved from below.
        if (!f.parentID) sessionIDs.insert(f.nativeID);
        // `files.size()` is the slot a new key is about to take. A repeated key overwrites its
        // slot instead of adding one, so keys a, b, a leave two files, the third in slot 0, and
        // the stored positions stay right.
        auto [at, fresh] = keys.try_emplace(f.key(), files.size());
        if (fresh) files.push_back(std::move(f));
        else files[at->second] = std::move(f);
    }
    std::vector<FileScanner::Examined> examined;
    examined.reserve(files.size());
    for (const ClineSDK::File& f : files) {
        const auto hit = cache.find(f.key());
        // The pointer leads into `cache`, not to a copy; null marks a file with no earlier result.
        examined.push_back(FileScanner::Examined{f.key(), f.stamp, hit == cache.end() ? nullptr : &hit->second});
    }
    std::unordered_map<std::string_view, const ClineSDK::File*> byKey;
    for (const ClineSDK::File& f : files) byKey.emplace(f.key(), &f);
    ScanOutput sessions = FileScanner::scanExamined(
        std::move(examined), {ClineSDK::sessionsFolder(ctx)}, cache, FileScanner::defaultConcurrency(),
        [&](const std::string& key, const std::string& fingerprint, const CachedSource* previous) -> FileScanner::ParseOutcome {
            return ClineSDK::parse(*byKey.at(key), fingerprint, previous);
        });
    // A task the command-line tool also keeps as a session is listed once, as the session.
    std::vector<ScanOutput> parts;
    parts.push_back(std::move(sessions));
    parts.push_back(engine_.scanTasks(ctx, cache, sessionIDs));
    // A session's sub-agents share its manifest: one that cannot be read is said once.
    ScanOutput out = ClineFamilyEngine::merge(std::move(parts));
    out.sayOnce();
    return out;
}

namespace {

ClineSDK::Loaded loadFull(const SessionSummary& session) {
    const ClineSDK::File file = ClineSDK::fileOf(session);
    // Either file is enough to go on: a session whose manifest was deleted still loads from its
    // messages, and the error comes only when both are missing.
    if (!FS::exists(file.manifest) && !(file.messages && FS::exists(*file.messages)))
        throw ProviderError::notFound("Session files are gone.");
    return ClineSDK::load(file, TesselDetail::full);
}

}  // namespace

Transcript ClineProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    if (isTask(session)) return ClineFamilyEngine::transcript(session);
    return ClineSDK::transcript(loadFull(session));
}

ArtifactReport ClineProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    if (isTask(session)) return ClineFamilyEngine::artifacts(session);
    try {
        return TesselRender::artifacts(loadFull(session).events);
    } catch (const ProviderError&) {
        // Only a `ProviderError` becomes an empty report; other exceptions pass to the caller.
        return {};
    }
}

std::map<std::string, LiveState> ClineProvider::liveStates(const SessionList& sessions,
                                                           const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    std::vector<SessionSummary> tasks, cli;
    for (const SessionSummary& s : sessions) (isTask(s) ? tasks : cli).push_back(s);
    std::map<std::string, LiveState> states = engine_.liveStates(SessionList(tasks), ctx, processes);
    std::map<std::string, LiveState> own = LiveHeuristics::byMtime(SessionList(cli), ctx.now, processes, AgentID::cline, lastWrite);
    for (const SessionSummary& s : cli) {
        // A state found from write times stands. `isOpen` is asked only about the remaining
        // sessions whose recorded status is one of these three, so a session with another status
        // is not reported open here.
        if (own.count(s.id())) continue;
        if (s.agentStatus != "running" && s.agentStatus != "idle" && s.agentStatus != "pending") continue;
        if (ClineSDK::isOpen(s)) own[s.id()] = LiveState::open;
    }
    // `merge` moves over only ids that `states` lacks, so on a clash the engine's answer is kept.
    states.merge(own);
    return states;
}

std::optional<std::string> ClineProvider::resumeCommand(const SessionSummary& session) const {
    // Neither a task nor a sub-agent gets a command; only a top-level command-line session does.
    if (isTask(session) || session.parentID) return std::nullopt;
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    // The id becomes part of a shell line, so it is quoted to remain a single argument.
    return ShellQuote::cdAnd(cwd, "cline --id " + ShellQuote::quote(session.nativeID()));
}

std::optional<std::string> ClineProvider::openURL(const SessionSummary& session) const {
    if (!isTask(session)) return std::nullopt;
    return ClineFamilyEngine::openURL(session);
}

}  // namespace ludrel
