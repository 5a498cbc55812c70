#pragma once
// The Copilot reader: GitHub Copilot as one agent over three sources, each with a reader of its
// own: the command-line tool's session logs (CopilotCLI), the chat sessions VS Code, VS Code
// Insiders and VSCodium keep (CopilotVSCode), and the conversations of the JetBrains agent in each
// home's "jb" folder (CopilotJetBrains). The scan reads the command line first, then the editors,
// then JetBrains, each given only the session ids the earlier ones have not returned, so a
// conversation two of them recorded is listed once, from the first. Per-session requests go to the reader whose files hold the session, told
// by its storage path. The command line's and the editors' files are examined through a WatchedStats
// (the process's own, unless one is given), which keeps their stats while inotify reports nothing in
// their folders.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WatchedStats;

class CopilotProvider final : public AgentProvider {
public:
    CopilotProvider();
    // One whose logs are examined through `stats` rather than the process's own.
    explicit CopilotProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    // Installed when a home holds a state folder, the program is found, or an editor keeps Copilot
    // Chat's data or a home a JetBrains folder; the note names the sources found ("CLI · VS Code ·
    // JetBrains") when another than the command line is among them.
    AgentInstallation detect(const ProviderContext& ctx) const override;
    // Each home's state folders and "jb", then each editor's workspace storage and empty-window chat folder.
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // Live from the modification time, and open while a Copilot process holds a folder session's lock.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // Command-line sessions only: a folder session can be renamed and deleted, a single-file one
    // deleted; the editors keep their own index of their chats.
    AgentCapabilities sessionCapabilities(const SessionSummary& session) const override;
    // "cd <cwd> && copilot --resume=<id>" for a command-line session; none for an editor's.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    // "<editor scheme>://file<folder>": the session's folder in the editor that holds it (VS Code for
    // a command-line session started from VS Code).
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // Sets the name lines of a folder session's "workspace.yaml" (written aside and moved into place,
    // with the file's mode and time kept); refused while Copilot holds the session open.
    void rename(const SessionSummary& session, const std::string& to, const ProviderContext& ctx) const override;
    // Moves a command-line session (its folder, or its single file) to the Trash; refused while the
    // session is open in Copilot, or, for a single file, written in the last minute or a Copilot
    // process works in its folder.
    void delete_(const SessionSummary& session, const ProviderContext& ctx) const override;

    // The windows of the newest quota record in the command line's logs.
    std::vector<LimitWindow> localLimits(const ProviderContext& ctx) const override;

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel
