#pragma once
// The Copilot reader: GitHub Copilot as one agent over three sources, each with a reader of its
// own: the command-line tool's session logs (CopilotCLI), and the chat sessions VS Code, VS Code
// Insiders and VSCodium keep (CopilotVSCode). The scan reads the command line first and gives each
// editor only the session ids it has not seen, so a conversation both recorded is listed once,
// from the command line. Per-session requests go to the reader whose files hold the session, told
// by its storage path.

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
    // Installed when a home holds a state folder, the program is found, or an editor keeps Copilot
    // Chat's data; the note names the sources found ("CLI · VS Code") when an editor is among them.
    AgentInstallation detect(const ProviderContext& ctx) const override;
    // Each home's state folders, then each editor's workspace storage and empty-window chat folder.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // "cd <cwd> && copilot --resume=<id>" for a command-line session; none for an editor's.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    // "<editor scheme>://file<folder>": the session's folder in the editor that holds it (VS Code for
    // a command-line session started from VS Code).
    std::optional<std::string> openURL(const SessionSummary& session) const override;

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
