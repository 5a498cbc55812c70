#pragma once
// The Cursor reader. Three sources share the agent's one cache, under keys that never collide:
//  - the editor's composers in its global "state.vscdb" (CursorEditor), one source per composer
//    keyed "<db>#<composer>", beside an index source "<db>#index" whose stamp covers the database
//    and the workspace storage folder, so an unchanged editor costs two stat calls;
//  - the editor's older chat panel in each workspace's "state.vscdb" (ChatPanelStore), keyed by
//    that database's path;
//  - the Cursor Agent CLI's chats (storage key "cursor-cli").
// Sessions are told apart afterwards by their storage: key "cursor-cli" for the Agent CLI, kind
// `other` for the chat panel, any other a composer.
//
// A composer's transcript keeps its last bubble read in the transcript cursor, so a reread fetches
// only the bubbles whose stored size changed, the new ones and the last eight. Only Cursor's files
// are read, read-only; the reader keeps no state between calls.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel {

class CursorProvider final : public AgentProvider {
public:
    CursorProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    // Throws ProviderError::notFound for a composer or chat no longer stored; a database that cannot
    // be opened passes on its error.
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    // A composer's files, with the before and after texts the editor stored; nothing for a chat.
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // The modification-time rule (composers and chats by their last update, never "open"); a
    // composer the editor marks generating and updated less than 900 s ago is running.
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cursor-agent --resume <id>" (in the chat's folder) for the Agent CLI's top-level chats; the
    // editor's composers and chats cannot be resumed from a shell.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    // "cursor://file<folder>" for an absolute folder.
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // The editor's user folder: the override when it holds "globalStorage", else Cursor's under the
    // configuration folder ($XDG_CONFIG_HOME or ~/.config).
    static std::string userDir(const ProviderContext& ctx);
    // The Agent CLI's configuration folder ("chats", "acp-sessions"): the override when it holds
    // "chats" or "projects", else $CURSOR_CONFIG_DIR, else ~/.cursor.
    static std::string configDir(const ProviderContext& ctx);
    // The Agent CLI's data folder ("projects"): the override when it holds "projects", else
    // $CURSOR_DATA_DIR, else ~/.cursor.
    static std::string dataDir(const ProviderContext& ctx);

    // What the composer scan hands on: its output, the composer ids the editor knows and its
    // workspace folders (sorted, distinct).
    struct EditorScan {
        ScanOutput output;
        std::set<std::string> editorIDs;
        std::vector<std::string> folders;
    };
    // `cache` is the reader's whole cache: this scan's sources are those keyed under the global
    // database's path and "#". `transcriptCwd` maps composer ids to folders known from elsewhere,
    // used for composers the editor gives none.
    static EditorScan scanEditor(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                                 const std::map<std::string, std::string>& transcriptCwd);
    // `cache` holds this scan's sources only.
    static ScanOutput scanLegacyChats(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache);
    // A chat-panel session's events; throws ProviderError::notFound when the chat is gone.
    static std::vector<TesselEvent> legacyChatEvents(const SessionSummary& session);
    // Gives sessions without a folder their parent's, across all sources, after taking back the
    // folders copied at the last scan (`filledBefore`, as this returned it then): a parent's folder
    // that changed reaches its sub-sessions. Returns the folders copied now.
    static std::map<std::string, std::string> fillParentFolders(std::vector<CachedSource>& sources,
                                                                const std::map<std::string, std::string>& filledBefore);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
