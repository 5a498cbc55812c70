#pragma once
// The Goose reader.
//
// Goose keeps its sessions in a SQLite database, "sessions/sessions.db" in its data folder
// ($XDG_DATA_HOME/goose, or $GOOSE_PATH_ROOT/data), and older sessions as one JSON-lines log each
// in the same "sessions" folder. The reader scans the database incrementally by per-session change
// stamps (GooseStore), then the logs no database holds (GooseLegacy); a session in both is listed
// once, from the database. Transcripts and artifacts are built whole from the stored messages on
// each request (GooseRender). It only reads Goose's files.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Goose/GooseStore.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"

namespace ludrel {

class GooseProvider final : public AgentProvider {
public:
    GooseProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cd <folder> && goose session --resume --session-id <id>"; none for a sub-agent's session.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    static const AgentRoots& agentRoots();
    // The user's override alone, else $GOOSE_PATH_ROOT/data when that is an absolute path, else
    // $XDG_DATA_HOME/goose.
    static std::vector<std::string> dataDirs(const ProviderContext& ctx);
    // "<data>/sessions/sessions.db" of each data folder, when there.
    static std::vector<std::string> databases(const ProviderContext& ctx);
    // The "*.jsonl" logs in each data folder's "sessions" folder.
    static std::vector<std::string> legacyFiles(const ProviderContext& ctx);

    // The stored session behind a summary: the database row and messages, or the log's. Throws
    // SQLiteError for a database that cannot be read and ProviderError::notFound ("Session file is
    // gone.") for a log that cannot.
    static std::pair<std::optional<GooseStore::Session>, std::vector<GooseStore::FullMessage>> load(
        const SessionSummary& session);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
