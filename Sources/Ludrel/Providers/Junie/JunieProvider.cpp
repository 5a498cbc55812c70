/*
 * Finds the sessions Junie left on disk, reads their transcripts and tells which are in use. A
 * scan gathers one key for each command-line log and each IDE task chain, stamps each key from
 * cached stats, and passes keys and stamps to FileScanner with a parser for either kind. Parsing
 * itself belongs to JunieStore; the resumable transcript goes through JunieTranscriptParser.
 * Whether a session is a chain is read from its source, which then decides how its transcript is
 * built and whether it can be resumed. Registered instance files serve twice: they give a chain
 * its project folder during a scan, and they mark sessions as open in the live states.
 */
#include "Ludrel/Providers/Junie/JunieProvider.h"

#include <sys/stat.h>

#include <set>
#include <unordered_map>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/ProcessProbe.h"
#include "Ludrel/Providers/Junie/JunieStore.h"
#include "Ludrel/Providers/Junie/JunieTranscriptParser.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/Providers/Kit/SQLiteSessionScan.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

const AgentRoots& agentRoots() {
    static const AgentRoots roots(AgentID::junie, {"sessions"});
    return roots;
}

// "size|mtimeMs|inode" of a file or folder, from its stat; none when the stat failed. Followed by
// RecentWrites' unique mark when it was written within `recent`'s window, so that what is read under
// it is read again.
std::optional<std::string> ownKey(const WatchedStats::Status& found, const RecentWrites& recent) {
    if (found.error != 0) return std::nullopt;
    return recent.shortStamp(found.status);
}

// Trailing slashes are dropped first, so "/w/app/" and "/w/app" both give "app". The root alone
// gives an empty string, and a path without a slash gives itself.
std::string lastFolderName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// For "/s/ab12/events.jsonl" this gives "/s/ab12", and lastFolderName of that gives "ab12", the
// session's id. The scan relies on that pairing to get from a log back to its id.
std::string containingFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A session without a source counts as a command-line log here, while resumeCommand asks for the
// exact source "CLI" and gives no command for it.
bool isChain(const SessionSummary& s) { return s.source && std::string_view(*s.source) == "IDE"; }

}  // namespace

JunieProvider::JunieProvider() : JunieProvider(WatchedStats::shared()) {}

// The stats are borrowed, not owned: whoever passes them must keep them alive as long as this
// provider.
JunieProvider::JunieProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::junie)), stats_(&stats) {}

std::string JunieProvider::junieHome(const ProviderContext& ctx) { return agentRoots().configured(ctx); }

// Walks every IDE's cache folder and each project in it, and keeps a project only when its
// "issues" folder exists, so the callers can append "/issues" without checking that it was there.
// The name is cut at the last dot alone: "my.app.1a2b" becomes "my.app", and a name without a dot
// stays whole.
std::vector<JunieProvider::Matterhorn> JunieProvider::matterhornDirs(const ProviderContext& ctx) {
    std::vector<Matterhorn> out;
    const std::string caches = ctx.xdgCache() + "/JetBrains";
    for (const FS::Entry& ide : FS::entries(caches)) {
        if (!ide.isDir) continue;
        const std::string projects = caches + "/" + ide.name + "/projects";
        for (const FS::Entry& project : FS::entries(projects)) {
            if (!project.isDir) continue;
            const std::string dir = projects + "/" + project.name + "/matterhorn/.matterhorn";
            if (!FS::isDir(dir + "/issues")) continue;
            const size_t dot = project.name.rfind('.');
            out.push_back({dir, dot == std::string::npos ? project.name : project.name.substr(0, dot)});
        }
    }
    return out;
}

AgentInstallation JunieProvider::detect(const ProviderContext& ctx) const {
    const std::string home = junieHome(ctx);
    AgentInstallation out;
    if (FS::isDir(home + "/sessions")) out.dataPaths.push_back(home + "/sessions");
    for (const Matterhorn& m : matterhornDirs(ctx)) out.dataPaths.push_back(m.dir);
    out.binaryPath = findBinary(ctx, "junie");
    // An "instances" folder is enough to count as installed even with no sessions and no binary.
    // The note then explains why the session list is empty.
    const bool registered = FS::isDir(home + "/instances");
    out.isInstalled = !out.dataPaths.empty() || out.binaryPath || registered;
    if (out.dataPaths.empty() && registered) out.note = "IDE plugin registered, no sessions yet";
    out.noteUnreadable(home + "/sessions");
    return out;
}

std::vector<std::string> JunieProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out;
    const std::string sessions = junieHome(ctx) + "/sessions";
    if (FS::isDir(sessions)) out.push_back(sessions);
    for (const Matterhorn& m : matterhornDirs(ctx)) out.push_back(m.dir + "/issues");
    return out;
}

ScanOutput JunieProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    const std::string home = junieHome(ctx);
    const std::string sessions = home + "/sessions";

    stats_->refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    std::vector<std::string> keys;
    // Each key's own stamp, and a chain's task folder's, as the pass below found them.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> stamps;
    // A sessions folder that cannot be examined leaves the keys empty, and the scan goes on to the
    // task chains.
    if (struct stat status {}; ::stat(sessions.c_str(), &status) == 0) {
        const WatchedPass pass(sessions, status, *stats_);
        const FS::Listing listed = FS::listing(sessions, status);
        for (const FS::Entry& e : *listed) {
            if (!e.isDir) continue;
            WatchedStats::Folder* session = nullptr;
            // The folder's own stat is not part of the key. The call is made for the `session`
            // handle it fills in, through which the log inside that folder is examined next.
            pass.statFolder(pass.top(), e.name, e.name, &session);
            const std::string log = e.name + "/events.jsonl";
            std::optional<std::string> own = ownKey(pass.stat(session, "events.jsonl", log), recent);
            // A folder whose log has no stat is not a session. The check stands before both pushes
            // because `keys` and `stamps` are parallel: entry i of one belongs to entry i of the
            // other.
            if (!own) continue;
            keys.push_back(sessions + "/" + log);
            stamps.emplace_back(std::move(own), std::nullopt);
        }
    }
    std::map<std::string, JunieStore::IndexRow> rows;
    if (!keys.empty()) rows = JunieStore::index(sessions + "/index.jsonl");

    // A chain's project folder: the one instance folder named like the project's cache folder.
    const std::map<std::string, JunieStore::Instance> instances = JunieStore::instances(home + "/instances");
    std::map<std::string, std::optional<std::string>> chainProject;
    for (const Matterhorn& m : matterhornDirs(ctx)) {
        std::set<std::string> matches;
        for (const auto& [path, _] : instances)
            if (lastFolderName(path) == m.project) matches.insert(path);
        std::optional<std::string> project;
        // The cache folder gives only a name, so a match has to be unique. With instances in
        // "/a/app" and "/b/app", the project "app" matches both and its chains get no folder
        // rather than a wrong one.
        if (matches.size() == 1) project = *matches.begin();
        const std::string issues = m.dir + "/issues";
        struct stat status {};
        if (::stat(issues.c_str(), &status) != 0) continue;
        const WatchedPass pass(issues, status, *stats_);
        const FS::Listing listed = FS::listing(issues, status);
        for (const FS::Entry& e : *listed)
            if (e.name.starts_with("chain-") && e.name.ends_with(".json")) {
                const std::string key = issues + "/" + e.name;
                keys.push_back(key);
                chainProject[key] = project;
                // The task folder is watched: a task file written in it changes its stat alone.
                const std::string folder = e.name.substr(0, e.name.size() - 5);
                WatchedStats::Folder* tasks = nullptr;
                // Unlike a log, a chain keeps its key even when its stat failed. Its own stamp is
                // then empty and the fingerprint below gives none for it. A missing task folder
                // only leaves the companion stamp empty.
                stamps.emplace_back(ownKey(pass.stat(pass.top(), e.name, e.name), recent),
                                    ownKey(pass.statFolder(pass.top(), folder, folder, &tasks), recent));
            }
    }
    std::unordered_map<std::string_view, size_t> stampOf;  // by views of the keys, which stay put from here on
    stampOf.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) stampOf.emplace(keys[i], i);

    // Finds the index row by the name of the folder the log lies in. Both the fingerprint and the
    // parser use it, so the row that keys a log is also the row its summary is made from.
    auto rowOf = [&](const std::string& log) -> std::optional<JunieStore::IndexRow> {
        auto it = rows.find(lastFolderName(containingFolder(log)));
        if (it == rows.end()) return std::nullopt;
        return it->second;
    };
    // Lookups in the maps above only: taken on all cores.
    const FileScanner::ConcurrentFingerprint fingerprint([&](const std::string& key) -> std::optional<std::string> {
        const auto at = stampOf.find(key);
        if (at == stampOf.end()) return std::nullopt;
        const auto& [own, companion] = stamps[at->second];
        if (!own) return std::nullopt;
        auto chain = chainProject.find(key);
        if (chain == chainProject.end()) {
            // Keyed by the session's own index row, so a row added for another session reads no log again.
            const std::optional<JunieStore::IndexRow> row = rowOf(key);
            return *own + "#" + (row ? SQLiteSessionScan::stableHash(JunieStore::stamp(*row)) : std::string("-"));
        }
        // The project is part of the key because it comes from the instance files: when an
        // instance registers or goes, the chain's folder can change while the chain file and its
        // task folder stay the same. Each absent part becomes "-", giving for instance
        // "<own>#-#/w/app" for a chain without a task folder.
        return *own + "#" + companion.value_or("-") + "#" + chain->second.value_or("-");
    });
    // A file that yields no summary is still stored, with an empty list under its fingerprint, so
    // that the result "no session here" is kept as well.
    auto stored = [](const std::string& key, const std::string& fp, std::optional<SessionSummary> summary) {
        std::vector<SessionSummary> list;
        if (summary) list.push_back(std::move(*summary));
        return CachedSource(key, fp, std::move(list));
    };
    // A task chain is one JSON document; a CLI session's events are lines.
    const FileScanner::ParseFn chains = WholeFileSession::keeping(
        [&](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
            // The lookup cannot fail: the dispatch at the end of the scan sends a key here only
            // when `chainProject` holds it.
            return stored(key, fp, JunieStore::ideSummary(key, chainProject.at(key)));
        });
    const FileScanner::ParseFn logs = ReplacedText::keeping(
        [&](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
            return stored(key, fp, JunieStore::cliSummary(key, lastFolderName(containingFolder(key)), rowOf(key)));
        });
    return FileScanner::scan(keys, cache, FileScanner::defaultConcurrency(), fingerprint, {},
                             [&](const std::string& key, const std::string& fp, const CachedSource* previous) {
                                 // Membership in `chainProject` is what tells the two kinds of key
                                 // apart, here and in the fingerprint. A new kind of key has to be
                                 // told apart in both places.
                                 return (chainProject.count(key) ? chains : logs)(key, fp, previous);
                             });
}

Transcript JunieProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    const std::string& path = session.storage.path;
    // Checked before reading, so a deleted log is reported as gone instead of surfacing as the
    // system error that JunieStore::parse throws.
    if (!FS::exists(path)) throw ProviderError::notFound("Session file is gone.");
    if (isChain(session)) {
        std::optional<JunieStore::Chain> chain = JunieStore::chain(path);
        if (!chain) throw ProviderError::failed("Couldn't read this Junie task chain.");
        return TesselRender::transcript(JunieStore::chainEvents(*chain),
                                        {"Junie IDE task logs aren't parsed — task prompts and plans only."});
    }
    return TesselRender::transcript(JunieStore::parse(path).events);
}

TranscriptRead JunieProvider::transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                                 const std::optional<TranscriptCursor>& resuming) const {
    // A chain is rendered whole each time and returns no cursor, so the next call for it starts
    // afresh whatever was passed in `resuming`.
    if (isChain(session)) return {transcript(session, ctx), std::nullopt};
    const std::string& path = session.storage.path;
    if (!FS::exists(path)) throw ProviderError::notFound("Session file is gone.");
    // The cursor that comes back belongs to the next call for the same log. The lambda supplies a
    // fresh parser for a read that has no earlier state to go on from.
    ResumableJSONL::Read read = ResumableJSONL::transcript(path, resuming, [] { return JunieTranscriptParser(); });
    return {std::move(read.transcript), std::move(read.cursor)};
}

std::map<std::string, LiveState> JunieProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                           const ProcessSnapshot& processes) const {
    // Two sources are merged: first the states guessed from modification times, then "open" for
    // the newest session of each project with a running instance. The second only fills gaps and
    // never replaces a state from the first.
    std::map<std::string, LiveState> states = LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::junie);
    std::set<std::string> live;
    for (const auto& [project, instance] : JunieStore::instances(junieHome(ctx) + "/instances")) {
        if (!processes.isAlive(instance.pid)) continue;
        // A pid the system handed to a later process does not keep the instance alive.
        const std::optional<double> started = ProcessProbe::startTime(instance.pid);
        // With a file written at 1000 and a slack of 5, a process started at 1004 still counts and
        // one started at 1006 does not. An unknown start time leaves the instance counted as live.
        if (started && *started > instance.fileMtime + instanceStartSlack) continue;
        live.insert(project);
    }
    if (live.empty()) return states;
    std::map<std::string, const SessionSummary*> newest;
    for (const SessionSummary& s : sessions) {
        if (!s.cwd) continue;
        // The folder is normalised the same way JunieStore::instances normalises its keys; without
        // that, two spellings of one folder would not meet.
        const std::string key = ProcessProbe::normalize(*s.cwd);
        if (!live.count(key)) continue;
        // One instance opens one session, so only the latest of each project is kept. A session
        // without an update time ranks as the oldest, and on equal times the one earlier in the
        // list stays. The pointers refer into `sessions`, which outlives the map.
        auto [it, added] = newest.try_emplace(key, &s);
        if (!added && s.updatedAt.value_or(LiveHeuristics::distantPast) >
                          it->second->updatedAt.value_or(LiveHeuristics::distantPast))
            it->second = &s;
    }
    // Inserts only where the id has no state yet, so a state found from the modification time wins
    // over "open".
    for (const auto& [_, s] : newest) states.try_emplace(s->id(), LiveState::open);
    return states;
}

std::optional<std::string> JunieProvider::resumeCommand(const SessionSummary& session) const {
    // Chains stop here, since the command takes the id of a command-line session.
    if (!session.source || std::string_view(*session.source) != "CLI") return std::nullopt;
    // The id comes from a folder name on disk, so it is quoted before it goes into a shell
    // command.
    const std::string command = "junie --resume --session-id " + ShellQuote::quote(session.nativeID());
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, command);
}

}  // namespace ludrel
