#include "Ludrel/Providers/Kilo/KiloProvider.h"

#include <future>
#include <set>

#include "Ludrel/Index/BesideScan.h"
#include "Ludrel/Providers/Kilo/KiloCLI.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel {

KiloProvider::KiloProvider() : KiloProvider(WatchedStats::shared()) {}

KiloProvider::KiloProvider(WatchedStats& stats) : descriptor_(defaultDescriptor(AgentID::kilo)), engine_(ClineStores::kilo(), stats) {}

AgentInstallation KiloProvider::detect(const ProviderContext& ctx) const {
    std::vector<std::string> data = KiloCLI::dbPaths(ctx);
    for (std::string& root : KiloCLI::storageRoots(ctx)) data.push_back(std::move(root));
    AgentInstallation out = engine_.detect(ctx, std::move(data));
    out.noteUnreadable(KiloCLI::dataDir(ctx));
    return out;
}

namespace {

bool isTaskFolder(const SessionSummary& s) { return s.storage.kind == StorageRef::Kind::directory; }

}  // namespace

std::vector<std::string> KiloProvider::watchPaths(const ProviderContext& ctx) const {
    std::vector<std::string> out = engine_.watchPaths(ctx);
    if (std::string folder = KiloCLI::dataDir(ctx); FS::isDir(folder)) out.push_back(std::move(folder));
    return out;
}

ScanOutput KiloProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    // The extension's tasks come first; the command-line tool's copies of them stay hidden while
    // the task folders are there. A rescan reads the databases beside the task pass, whose stats an
    // unchanged rescan is mostly made of: only a database holding such a copy waits for the tasks. A
    // first scan reads them after the tasks, as both reads at once would hold both at the peak.
    std::promise<const ScanOutput*> tasksFound;
    std::shared_future<const ScanOutput*> found = tasksFound.get_future().share();
    BesideScan cli([&ctx, &cache, found] {
        return KiloCLI::scan(ctx, cache, [found] {
            std::set<std::string, std::less<>> hidden;
            if (const ScanOutput* tasks = found.get())
                for (const CachedSource& source : tasks->sources)
                    hidden.insert(KiloCLI::migratedID(std::string_view(source.key).substr(source.key.rfind('/') + 1)));
            return hidden;
        });
    }, !cache.empty());
    ScanOutput tasks;
    try {
        tasks = engine_.scanTasks(ctx, cache);
    } catch (...) {
        // The databases' read goes on without tasks to hide, and is waited for as the scan unwinds.
        tasksFound.set_value(nullptr);
        throw;
    }
    tasksFound.set_value(&tasks);
    // Before the tasks move: the read may be looking at them.
    ScanOutput databases = cli.result();
    std::vector<ScanOutput> parts;
    parts.push_back(std::move(tasks));
    parts.push_back(std::move(databases));
    return ClineFamilyEngine::merge(std::move(parts));
}

Transcript KiloProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    if (isTaskFolder(session)) return ClineFamilyEngine::transcript(session);
    return OpenCodeRender::transcript(OpenCodeProvider::load(session).entries);
}

TranscriptRead KiloProvider::transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                                const std::optional<TranscriptCursor>& resuming) const {
    if (isTaskFolder(session)) return AgentProvider::transcriptResuming(session, ctx, resuming);
    return OpenCodeProvider::transcriptOf(session, resuming);
}

ArtifactReport KiloProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    if (isTaskFolder(session)) return ClineFamilyEngine::artifacts(session);
    OpenCodeDB::LoadedEntries loaded = OpenCodeProvider::load(session);
    return OpenCodeRender::artifacts(loaded.entries, loaded.session, loaded.legacyDiffs);
}

std::map<std::string, LiveState> KiloProvider::liveStates(const SessionList& sessions,
                                                          const ProviderContext& ctx,
                                                          const ProcessSnapshot& processes) const {
    std::vector<SessionSummary> tasks, cli;
    for (const SessionSummary& s : sessions) (isTaskFolder(s) ? tasks : cli).push_back(s);
    std::map<std::string, LiveState> states = engine_.liveStates(SessionList(tasks), ctx, processes);
    states.merge(OpenCodeProvider::liveStatesOf(AgentID::kilo, SessionList(cli), ctx, processes));
    return states;
}

std::optional<std::string> KiloProvider::openURL(const SessionSummary& session) const {
    if (!isTaskFolder(session)) return std::nullopt;
    return ClineFamilyEngine::openURL(session);
}

std::optional<std::string> KiloProvider::resumeCommand(const SessionSummary& session) const {
    if (session.storage.kind == StorageRef::Kind::directory) return engine_.resumeTask(session);
    return OpenCodeProvider::resumeWith("kilo", session);
}

}  // namespace ludrel
