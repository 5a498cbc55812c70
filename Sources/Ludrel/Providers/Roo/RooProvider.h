#pragma once
// The Roo Code reader: the task folders of the Roo Code extension in the VS Code-family editors,
// of the custom folder its settings name, and of its command-line tool (~/.vscode-mock/global-storage),
// through the engine the Cline lineage shares. A command-line task resumes with
// "roo --session-id <id>". It only reads Roo Code's files.

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Cline/ClineFamilyEngine.h"

namespace ludrel {

class RooProvider final : public AgentProvider {
public:
    RooProvider();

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
};

}  // namespace ludrel
