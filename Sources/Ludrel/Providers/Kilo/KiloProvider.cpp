#include "Ludrel/Providers/Kilo/KiloProvider.h"

#include "Ludrel/Providers/Kilo/KiloCLI.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"
#include "Ludrel/Util/FS.h"

namespace ludrel {

KiloProvider::KiloProvider() : descriptor_(defaultDescriptor(AgentID::kilo)), engine_(ClineStores::kilo()) {}

AgentInstallation KiloProvider::detect(const ProviderContext& ctx) const {
    std::vector<std::string> data = KiloCLI::dbPaths(ctx);
    for (std::string& root : KiloCLI::storageRoots(ctx)) data.push_back(std::move(root));
    AgentInstallation out = engine_.detect(ctx, std::move(data));
    out.noteUnreadable(KiloCLI::dataDir(ctx));
    return out;
}

std::vector<std::string> KiloProvider::watchPaths(const ProviderContext& ctx) const {
    const std::string folder = KiloCLI::dataDir(ctx);
    if (FS::isDir(folder)) return {folder};
    return {};
}

ScanOutput KiloProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    return KiloCLI::scan(ctx, cache);
}

Transcript KiloProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return OpenCodeRender::transcript(OpenCodeProvider::load(session).entries);
}

TranscriptRead KiloProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                const std::optional<TranscriptCursor>& resuming) const {
    return OpenCodeProvider::transcriptOf(session, resuming);
}

ArtifactReport KiloProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    OpenCodeDB::LoadedEntries loaded = OpenCodeProvider::load(session);
    return OpenCodeRender::artifacts(loaded.entries, loaded.session, loaded.legacyDiffs);
}

std::map<std::string, LiveState> KiloProvider::liveStates(const SessionList& sessions,
                                                          const ProviderContext& ctx,
                                                          const ProcessSnapshot& processes) const {
    return OpenCodeProvider::liveStatesOf(AgentID::kilo, sessions, ctx, processes);
}

std::optional<std::string> KiloProvider::resumeCommand(const SessionSummary& session) const {
    if (session.storage.kind == StorageRef::Kind::directory) return engine_.resumeTask(session);
    return OpenCodeProvider::resumeWith("kilo", session);
}

}  // namespace ludrel
