#pragma once
// The Copilot reader: the sessions of GitHub Copilot's command-line tool (CopilotCLI), with their
// transcripts, written files and the command that resumes them. The Copilot chats kept inside the
// editors (VS Code, JetBrains) are not read here.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class CopilotProvider final : public AgentProvider {
public:
    CopilotProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    // Installed when a home holds a state folder or the program is found.
    AgentInstallation detect(const ProviderContext& ctx) const override;
    // Each home's state folders that exist.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // "cd <cwd> && copilot --resume=<id>"
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
