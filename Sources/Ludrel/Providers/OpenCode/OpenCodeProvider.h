#pragma once
// The OpenCode reader.
//
// OpenCode keeps its sessions in SQLite databases in its data folder ($XDG_DATA_HOME/opencode:
// "opencode.db", per-channel "opencode-<channel>.db", or the file $OPENCODE_DB names), in either of
// two table layouts (OpenCodeDB), and older sessions as a tree of JSON files under "storage"
// (OpenCodeLegacyStore). The reader scans the databases incrementally by per-session stamps, then
// the JSON sessions no database holds; it loads transcripts of database sessions row by row through
// a cursor, reports artifacts and live states, and builds the resume command. It only reads
// OpenCode's files.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"
#include "Ludrel/Providers/OpenCode/OpenCodeDB.h"

namespace ludrel {

class OpenCodeProvider final : public AgentProvider {
public:
    OpenCodeProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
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

    // The primary data folder: the user's override, else $XDG_DATA_HOME/opencode.
    static const AgentRoots& agentRoots();
    // OpenCode's data folders in search order: the user's override alone, else the primary folder
    // (always) and the desktop apps' folders that hold a store.
    static std::vector<std::string> dataDirs(const ProviderContext& ctx);
    // Existing database files, $OPENCODE_DB first, no path twice.
    static std::vector<std::string> dbPaths(const ProviderContext& ctx);
    // <data folder>/storage of every data folder holding "storage/session".
    static std::vector<std::string> storageRoots(const ProviderContext& ctx);

    // The databases scanned incrementally by per-session stamps, then the JSON sessions of the
    // storage roots that no database holds. `relabel`, when given, is applied to every source
    // returned, reused ones included (it must give the same result when applied twice): readers of
    // OpenCode's forks file the sessions under their own agent with it. A fork that keeps the JSON
    // store only as a leftover of an older layout passes `OldStoreErrors::dropped`: its sessions are
    // still listed (or kept as they were), but its sentences stay out of the output's errors. A
    // database whose rows read hold usage records without a whole count says how many it skipped, in
    // one sentence naming it as `store` ("the OpenCode store").
    enum class OldStoreErrors { reported, dropped };
    static ScanOutput scanStores(const std::vector<std::string>& dbPaths, const std::vector<std::string>& storageRoots,
                                 const std::map<std::string, CachedSource>& cache,
                                 const std::function<void(CachedSource&)>& relabel = {},
                                 OldStoreErrors oldStoreErrors = OldStoreErrors::reported,
                                 std::string_view store = "the OpenCode store");
    // The write-time states of `agent`'s sessions, then a database session written in the last
    // 20 minutes whose newest reply or tool is still open is waiting.
    static std::map<std::string, LiveState> liveStatesOf(AgentID agent, const SessionList& sessions,
                                                         const ProviderContext& ctx, const ProcessSnapshot& processes);
    // A database session's transcript, reloading only the rows changed since `resuming`; a JSON
    // session's whole, without a cursor.
    static TranscriptRead transcriptOf(const SessionSummary& session, const std::optional<TranscriptCursor>& resuming);
    // "cd <folder> && <program> --session <id>" for a session that is not a child.
    static std::optional<std::string> resumeWith(std::string_view program, const SessionSummary& session);

    // One session's stored rows: the database entries or the JSON file store's. Throws
    // ProviderError::notFound ("Session file is gone.") for a JSON session whose file is gone, and
    // SQLiteError for a database that cannot be read.
    static OpenCodeDB::LoadedEntries load(const SessionSummary& session);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
