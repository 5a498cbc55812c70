#pragma once
// The Cline reader: the sessions of Cline's command-line tool (ClineSDK), read whole when they
// change, with transcripts, written files, live states (a session whose owning process still runs
// is open) and "cline --id <id>" to resume; beside them the extension's task folders in the
// VS Code-family editors and the tool's data folder, through the engine the Cline lineage shares
// (a task the tool also keeps as a session is listed once, as the session). It only reads Cline's
// files. Its scans list and stat the sessions and the task folders through a WatchedStats (the
// process's own unless one is given), kept while inotify reports nothing in their folders.

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

namespace ludrel {

class WatchedStats;

class ClineProvider final : public AgentProvider {
public:
    ClineProvider();
    explicit ClineProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    const ClineFamilyEngine& engine() const { return engine_; }

    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    std::optional<std::string> openURL(const SessionSummary& session) const override;

private:
    AgentDescriptor descriptor_;
    ClineFamilyEngine engine_;
    WatchedStats* stats_;
};

}  // namespace ludrel
