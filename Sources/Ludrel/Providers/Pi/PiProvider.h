#pragma once
// The Pi reader.
//
// Pi keeps one append-only JSON-lines log per session under its session folders ($PI_CODING_AGENT_
// SESSION_DIR, then "sessions" of its agent folder: the user's override, $PI_CODING_AGENT_DIR or
// ~/.pi/agent), in a folder named after the working folder ("--home-me-app--"). A log one level
// further down, below a folder named after a parent session, is a sub-agent's. The reader lists
// the logs, reads each changed one from where the last scan stopped (PiBuilder in its resume
// record), lists a session that lies in several logs once, settles the calls several logs hold so
// each counts once, and serves transcripts, written files and the resume command. Pi's files are
// only read.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/AgentRoots.h"

namespace ludrel {

class PiProvider final : public AgentProvider {
public:
    PiProvider();

    const AgentDescriptor& descriptor() const override { return descriptor_; }
    AgentInstallation detect(const ProviderContext& ctx) const override;
    std::vector<std::string> watchPaths(const ProviderContext& ctx) const override;
    ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache) const override;
    Transcript transcript(const SessionSummary& session, const ProviderContext& ctx) const override;
    TranscriptRead transcriptResuming(const SessionSummary& session, const ProviderContext& ctx,
                                      const std::optional<TranscriptCursor>& resuming) const override;
    ArtifactReport artifacts(const SessionSummary& session, const ProviderContext& ctx) const override;
    // "pi --session <log>", after "cd <cwd> && " when the folder is known; none for a sub-agent.
    std::optional<std::string> resumeCommand(const SessionSummary& session) const override;

    // The agent folder: the override, else $PI_CODING_AGENT_DIR, else ~/.pi/agent.
    static const AgentRoots& agentRoots();
    // $PI_CODING_AGENT_SESSION_DIR, then the agent folder's "sessions": those that are folders, each once.
    static std::vector<std::string> sessionDirs(const ProviderContext& ctx);
    // The session and parent ids a log's place gives: below a working-folder folder ("--x--") and a
    // parent folder ("<time>_<parent id>"), ("<parent>/<rest without extension>", "<parent>");
    // otherwise both none (the header's id names the session).
    struct Identity {
        std::optional<std::string> nativeID;
        std::optional<std::string> parentID;
    };
    static Identity identity(const std::string& path);
    static FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint,
                                           const CachedSource* previous);
    // One row per session whose header names it: of the logs whose headers give one id (a session
    // copied or moved to another project folder, or written again beside itself), the one whose
    // records end last (then the one whose path sorts last) is listed with its own facts and the
    // calls the others hold that it lacks (by entry id, so each counts once); the others keep no
    // session. An older copy holding a call without an entry id (which no ledger can match) leaves
    // the session listed from every log. Every log of a session listed once is marked stale, so the
    // next scan reads them again (from where each stopped) and, a log gone or grown, lists the
    // session from those there. Returns whether any session was listed once where several logs
    // hold it.
    static bool listEachSessionOnce(ScanOutput& out);

private:
    AgentDescriptor descriptor_;
};

}  // namespace ludrel
