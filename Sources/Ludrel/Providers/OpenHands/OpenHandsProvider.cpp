#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Index/LiveHeuristics.h"
#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Providers/Kit/FindBinary.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WatchedPass.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

namespace {

constexpr std::string_view kGoneMessage = "Conversation directory is gone.";

// OpenHands' data folder in the home folder (the row's folder).
std::string defaultDataFolder(const std::string& home) {
    return home + "/" + agentTraits(AgentID::openhands).folder->folder;
}

}  // namespace

OpenHandsProvider::OpenHandsProvider() : OpenHandsProvider(WatchedStats::shared()) {}

OpenHandsProvider::OpenHandsProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::openhands)), stats_(&stats) {}

std::string OpenHandsProvider::conversationsDir(const ProviderContext& ctx) {
    if (const auto it = ctx.overrides.find(AgentID::openhands); it != ctx.overrides.end()) {
        // The override may name the data folder or the conversations folder inside it.
        const std::string base = PathDisplay::expand(it->second, ctx.home);
        const std::string nested = base + "/conversations";
        return FS::isDir(nested) ? nested : base;
    }
    if (auto dir = ctx.envValue("OPENHANDS_CONVERSATIONS_DIR")) return PathDisplay::expand(*dir, ctx.home);
    if (auto dir = ctx.envValue(agentTraits(AgentID::openhands).folder->envVar))
        return PathDisplay::expand(*dir, ctx.home) + "/conversations";
    return defaultDataFolder(ctx.home) + "/conversations";
}

AgentInstallation OpenHandsProvider::detect(const ProviderContext& ctx) const {
    AgentInstallation inst;
    const std::string dir = conversationsDir(ctx);
    if (FS::isDir(dir)) inst.dataPaths.push_back(dir);
    inst.binaryPath = findBinary(ctx, "openhands");
    inst.isInstalled = inst.binaryPath || !inst.dataPaths.empty();
    inst.noteUnreadable(dir);
    return inst;
}

std::vector<std::string> OpenHandsProvider::watchPaths(const ProviderContext& ctx) const { return {conversationsDir(ctx)}; }

std::optional<std::string> OpenHandsProvider::fingerprint(const std::string& dir) {
    return fingerprint(dir, *FS::listing(dir + "/events"));
}

std::optional<std::string> OpenHandsProvider::unreadable(const std::string& dir) {
    const std::string events = dir + "/events";
    if (const std::error_code why = FS::listable(events); why && !FS::gone(why))
        return UnreadableSources::sentence(events, why.message());
    const std::string state = dir + "/base_state.json";
    std::error_code why;
    const std::optional<JSONValue> json = FS::readJSON(state, why);
    if (why && FS::gone(why)) return std::nullopt;
    if (why) return UnreadableSources::sentence(state, why.message());
    if (!json->object()) return UnreadableSources::sentence(state, "not a JSON object");
    return std::nullopt;
}

ScanOutput OpenHandsProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    WatchedStats& stats = *stats_;
    stats.refresh();
    const RecentWrites recent = RecentWrites::now();  // before the stats it judges
    const std::string dir = conversationsDir(ctx);
    // The conversations folder is stat'ed afresh, its identity checked against the one watched.
    std::optional<WatchedPass> pass;
    const FS::Listing items = WatchedPass::open(dir, stats, pass);
    std::vector<const FS::Entry*> listed;
    for (const FS::Entry& e : *items)
        if (e.isDir && !e.name.starts_with(".")) listed.push_back(&e);
    // Each conversation is a stat of its events folder, that folder's listing (kept while it is
    // unchanged, and read where the cache keeps it) and a stat of its state, both as the pass keeps
    // them while inotify reports nothing in their folders: examined on all cores, its cached source
    // looked up and taken over in the same pass.
    static const std::vector<FS::Entry> kNoEvents;
    std::vector<std::optional<FileScanner::Examined>> found(listed.size());
    WorkerPool::forEachIndex(listed.size(), 16, [&](std::size_t i) {
        const std::string& name = listed[i]->name;
        std::string path = dir + "/" + name;
        const std::string events = path + "/events";
        WatchedStats::Folder* const conversation = pass->watched(pass->top(), name, name);
        WatchedStats::Folder* eventsWatched = nullptr;
        const WatchedStats::Status eventsFound = pass->statFolder(conversation, "events", name + "/events", &eventsWatched);
        FS::Listing eventsListed;
        if (eventsFound.error == 0 && S_ISDIR(eventsFound.status.st_mode)) eventsListed = FS::listing(events, eventsFound.status);
        // An events folder that cannot be listed (a link loop, no permission) is still the
        // conversation's: its parse says so, and the conversation is kept.
        else if (FS::gone(FS::listable(events))) return;
        // The state is rewritten in place: one written within the window of recent writes gives a
        // stamp no other scan gives, so that what is read under it is read again. (Event files are
        // written once, each under a name of its own, and a listing is kept only once settled.)
        bool fresh = false;
        const auto state = [&]() -> std::optional<FileFingerprint> {
            const WatchedStats::Status status = pass->stat(conversation, "base_state.json", name + "/base_state.json");
            if (status.error != 0) return std::nullopt;
            fresh = recent.holdOf(status.status);
            return FileFingerprint::of(status.status);
        };
        std::optional<std::string> stamp = fingerprint(path, eventsListed ? *eventsListed : kNoEvents, state);
        if (stamp && fresh) *stamp += RecentWrites::uniqueMark();
        found[i] = FileScanner::examined(path, stamp, cache);
    }, WorkerPool::foreground());
    std::vector<FileScanner::Examined> examined;
    examined.reserve(found.size());
    for (std::optional<FileScanner::Examined>& f : found)
        if (f) examined.push_back(std::move(*f));
    return FileScanner::scanExamined(std::move(examined), cache, FileScanner::defaultConcurrency(),
                                     [](const std::string& key, const std::string& fp, const CachedSource*) -> FileScanner::ParseOutcome {
                                         if (std::optional<std::string> why = unreadable(key)) return FileScanner::ParseOutcome::failed(*why);
                                         std::vector<SessionSummary> summaries;
                                         if (auto s = summary(key)) summaries.push_back(std::move(*s));
                                         return CachedSource(key, fp, std::move(summaries));
                                     });
}

Transcript OpenHandsProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    auto c = load(session.storage.path);
    if (!c) throw ProviderError::notFound(std::string(kGoneMessage));
    return TesselRender::transcript(c->events);
}

ArtifactReport OpenHandsProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    auto c = load(session.storage.path);
    if (!c) throw ProviderError::notFound(std::string(kGoneMessage));
    return TesselRender::artifacts(c->events);
}

std::map<std::string, LiveState> OpenHandsProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                               const ProcessSnapshot& processes) const {
    return LiveHeuristics::byMtime(sessions, ctx.now, processes, AgentID::openhands, [](const SessionSummary& s) {
        const auto events = LiveHeuristics::fileMtime(s.storage.path + "/events");
        const auto state = LiveHeuristics::fileMtime(s.storage.path + "/base_state.json");
        if (events && state) return std::optional<double>(std::max(*events, *state));
        return events ? events : state;
    });
}

std::optional<std::string> OpenHandsProvider::resumeCommand(const SessionSummary& session) const {
    const std::string id = session.nativeID();
    // "openhands --resume -x" would read the identifier as an option: after "=" it is the value.
    const std::string command = std::string(id.starts_with("-") ? "openhands --resume=" : "openhands --resume ") + ShellQuote::quote(id);
    std::optional<std::string_view> cwd;
    if (session.cwd) cwd = *session.cwd;
    return ShellQuote::cdAnd(cwd, command);
}

}  // namespace ludrel
