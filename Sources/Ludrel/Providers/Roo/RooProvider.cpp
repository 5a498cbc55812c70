/*
 * Forwards the provider's work to a ClineFamilyEngine set up for the Roo stores, adding no logic
 * of its own. Detection, watching, scanning, live states and resuming go through the engine
 * instance, which knows those stores; the transcript, artifacts and URL come from static engine
 * calls that need only the session summary.
 */
#include "Ludrel/Providers/Roo/RooProvider.h"

namespace ludrel {

// ClineStores::roo() is what points the shared engine at Roo's tasks; the methods below depend on
// this choice.
RooProvider::RooProvider() : descriptor_(defaultDescriptor(AgentID::roo)), engine_(ClineStores::roo()) {}

AgentInstallation RooProvider::detect(const ProviderContext& ctx) const { return engine_.detect(ctx, {}); }

std::vector<std::string> RooProvider::watchPaths(const ProviderContext& ctx) const { return engine_.watchPaths(ctx); }

ScanOutput RooProvider::scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const {
    return engine_.scanTasks(ctx, cache);
}

Transcript RooProvider::transcript(const SessionSummary& session, const ProviderContext&) const {
    return ClineFamilyEngine::transcript(session);
}

ArtifactReport RooProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    return ClineFamilyEngine::artifacts(session);
}

std::map<std::string, LiveState> RooProvider::liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                         const ProcessSnapshot& processes) const {
    return engine_.liveStates(sessions, ctx, processes);
}

std::optional<std::string> RooProvider::resumeCommand(const SessionSummary& session) const {
    return engine_.resumeTask(session);
}

std::optional<std::string> RooProvider::openURL(const SessionSummary& session) const {
    return ClineFamilyEngine::openURL(session);
}

}  // namespace ludrel
