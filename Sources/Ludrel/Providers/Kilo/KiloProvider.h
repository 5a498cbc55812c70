#pragma once
// The Kilo Code reader.
//
// The editor extension's task folders (in the Cline task format, through the engine the Cline
// lineage shares; also the command-line tool's ~/.kilocode/cli/global) come first. Kilo's
// command-line tool keeps its sessions in OpenCode-schema stores in $XDG_DATA_HOME/kilo (KiloCLI),
// read by the OpenCode reader's operations and filed as Kilo sessions: incremental scans,
// transcripts, written files, live states (a database session whose reply or tool is still open is
// waiting) and "kilo --session <id>" to resume. The copy the tool makes of a task it migrates is
// hidden while the task's folder is there. It only reads Kilo's files.

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

namespace ludrel {

class WatchedStats;

class KiloProvider final : public AgentProvider {
public:
    KiloProvider();
    // Keeping the task folders' stats in `stats` rather than in the process's own.
    explicit KiloProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    const ClineFamilyEngine& engine() const { return engine_; }

    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    std::optional<std::string> openURL(const SessionSummary& session) const override;

private:
    AgentDescriptor descriptor_;
    ClineFamilyEngine engine_;
};

}  // namespace ludrel
