#pragma once
// The Windsurf reader: Cascade's conversations under ~/.codeium/windsurf and ~/.codeium/windsurf-next
// ("cascade/<id>.db", a trajectory database read by CortexTrajectory, or "cascade/<id>.pb",
// encrypted, of which only the file attributes are read), with the agent's documents in
// "brain/<id>/"; and the editor's older chat panel in each workspace's "state.vscdb" under the
// editors' user folders (ChatPanelStore). A conversation stored both ways is read from its
// database. Unchanged sources are known from stat calls alone. A workspace database that cannot be
// read keeps the chats the last scan found. It only reads Windsurf's files.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class WindsurfProvider final : public AgentProvider {
public:
    WindsurfProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    // A readable conversation's store; an encrypted one's brain documents with a note; a chat's
    // messages. Throws ProviderError::notFound for a chat no longer stored.
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    // The files a conversation's tools touched and its brain documents; nothing for a chat.
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "windsurf://file<folder>" for an absolute folder.
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // The override when it holds "cascade", else ~/.codeium/windsurf and ~/.codeium/windsurf-next.
    static std::vector<std::string> dataRoots(const ProviderContext& ctx);
    // The override when it holds "workspaceStorage", else the user folders of Windsurf and Windsurf Next.
    static std::vector<std::string> userDirs(const ProviderContext& ctx);
    // One Cascade conversation file's session; none, with why in `failure`, when the file cannot be
    // read (not a regular file, no permission, or a store that is no database): the session it gave
    // before is kept as it was rather than shown empty. `lockedOut`, when given, says whether the
    // store was read past Windsurf's lock on it (SQLiteDB::lockedOut).
    static std::optional<SessionSummary> cascadeSummary(const std::string& path, const std::string& root, std::string& failure,
                                                        bool* lockedOut = nullptr);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
