#pragma once
// The Antigravity reader: the IDE's data folder (~/.gemini/antigravity) and the command-line tool
// agy's (~/.gemini/antigravity-cli), each holding "conversations/<id>.db" (a trajectory database,
// CortexTrajectory) or "conversations/<id>.pb" (encrypted; only its file attributes are read, never
// its bytes), and the side files of AntigravityHints. A conversation stored both ways is read from
// its database. A conversation is read again when its store, its "-wal", its annotation, its brain
// folder's entries or what the side files say of it change; unchanged ones are known from stat
// calls and the hints alone. Transcripts and written files read the store again, in full. It only
// reads Antigravity's files.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Antigravity/AntigravityHints.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel {

class AntigravityProvider final : public AgentProvider {
public:
    AntigravityProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    // A readable store's conversation; an encrypted one's typed prompts and brain documents by time,
    // with a note saying so.
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    // The files the conversation's tools touched, and its brain documents as written files.
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cd <folder> && agy --conversation <id>" for a top-level conversation of the command-line
    // tool; none for the IDE's, for sub-agents and for an id that would read as an option.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    // The user's override (one data folder when it holds "conversations" or "brain", else the parent
    // of both), else ~/.gemini/antigravity ("IDE") and ~/.gemini/antigravity-cli ("CLI").
    static std::vector<AntigravityHints::Root> roots(const ProviderContext& ctx);
    // One conversation file's session; none, with why in `failure` when given, when the file cannot
    // be read (not a regular file, no permission, or a store that is no database): the session it
    // gave before is kept as it was rather than shown empty. `lockedOut`, when given, says whether the
    // store was read past the editor's lock on it (SQLiteDB::lockedOut).
    static std::optional<SessionSummary> summary(const std::string& path, const std::string& id,
                                                 const AntigravityHints::Root& root, const AntigravityHints::Hints& hints,
                                                 std::string* failure = nullptr, bool* lockedOut = nullptr);
    // The conversation's events from its store in full, or (encrypted, unreadable) one prompt per
    // history row; `encrypted` says which.
    static std::vector<TesselEvent> events(const SessionSummary& session, const ProviderContext& ctx, bool& encrypted);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
