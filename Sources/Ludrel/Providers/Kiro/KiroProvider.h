#pragma once
// The Kiro reader.
//
// Kiro keeps sessions in three stores, read as one agent: the conversation databases of the
// command-line tool and of Amazon Q's ("data.sqlite3" under $XDG_DATA_HOME/kiro-cli and
// /amazon-q, scanned by per-conversation stamps, KiroCLI), the command-line tool's flat sessions
// ("cli/<id>.jsonl" beside "<id>.json" in the sessions root, KIRO_SESSIONS_DIR or ~/.kiro/sessions)
// and the IDE's session folders ("<group>/<session>/messages.jsonl" beside "session.json",
// KiroIDE). A flat session that a database also holds is shown once, from the database; it comes
// back when the database no longer holds it. A file session is read whole again when its log or
// its metadata file changes; a log that cannot be read is tried again at the next scan. The file
// sessions' stats are those a WatchedStats keeps while inotify reports nothing in their folders
// (the process's own, unless one is given).
// Transcripts and written files are read again on each request. It only reads Kiro's files.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel {

class WatchedStats;

class KiroProvider final : public AgentProvider {
public:
    KiroProvider();
    // One whose file sessions are examined through `stats` rather than the process's own.
    explicit KiroProvider(WatchedStats& stats);

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    std::map<std::string, LiveState> liveStates(const SessionList& sessions, const ProviderContext& ctx,
                                                const ProcessSnapshot& processes) const override;
    // "cd <folder> && kiro-cli chat --resume-id <id>" for a command-line session; none for the IDE's,
    // for Amazon Q's (whose command resumes the folder's latest conversation, not this one) and for an
    // id that would read as an option.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;
    // "kiro://file<folder>" for an IDE session with an absolute folder.
    std::optional<std::string> openURL(const SessionSummary& session) const override;

    // The databases that exist, each once, with the label their sessions carry as source ("CLI" or
    // "Amazon Q"): the user's override ("<folder>/data.sqlite3", or a ".sqlite3" file), then
    // $XDG_DATA_HOME/kiro-cli/data.sqlite3 and $XDG_DATA_HOME/amazon-q/data.sqlite3.
    static std::vector<std::pair<std::string, std::string>> databases(const ProviderContext& ctx);
    // The user's override when it is an existing folder named "sessions", else KIRO_SESSIONS_DIR,
    // else ~/.kiro/sessions.
    static std::string sessionsRoot(const ProviderContext& ctx);
    // Whether a log is read as an IDE session: a "messages.jsonl" outside a "cli" folder.
    static bool isIDELog(const std::string& path);
    // "session.json" beside an IDE log; "<log without .jsonl>.json" for a flat one.
    static std::string metaPath(const std::string& log);
    // The session's events, read again from its database row or log. Throws ProviderError::notFound
    // ("Conversation reference is missing.", "Session file is gone.", "This Kiro conversation is no
    // longer in <~path>.") and the read's error.
    static std::vector<TesselEvent> events(const SessionSummary& session);

private:
    AgentDescriptor descriptor_;
    WatchedStats* stats_;
};

}  // namespace ludrel
