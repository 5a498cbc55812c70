#pragma once
// Where the Copilot CLI keeps its sessions and how they are read: its homes (the override, else
// "COPILOT_HOME", "$XDG_STATE_HOME/.copilot" and ~/.copilot, each once), in each home the session
// folders of "session-state" and "history-session-state" ("<id>/events.jsonl" with its
// "workspace.yaml", or a single "<id>.jsonl"), the incremental scan of their logs, and each
// session's transcript and written files.
//
// The logs are stamped as they are listed, through a WatchedStats (the process's own unless one is
// given): each state folder is watched as a root, and each session folder, its log and its
// "workspace.yaml" are stat'ed through its watch by their names below the state folder held open,
// kept while inotify reports nothing in their folders. An unchanged rescan of thousands of sessions
// then makes a stat of each state folder and few others, where three stats a session were most of
// its time; a folder that cannot be watched has each item stat'ed every time.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::CopilotCLI {

// "session-state" (read first: its sessions hide the same ids in the second), "history-session-state".
const std::vector<std::string>& stateDirs();
// The homes that exist, in order of precedence; a home reached again through a link is left out.
// An override is the only candidate, even when it does not exist.
std::vector<std::string> roots(const ProviderContext& ctx);
// A session log as the listing found it, with its change stamp as the listing took it:
// "<size>|<mtime ms>|<inode>" of the log, and "|ws<size>@<mtime ms>#<inode>" of its "workspace.yaml"
// when it has one (the scan adds "|st" and the session's usage stamp), links followed; none when the
// log cannot be examined.
struct SessionLog {
    std::string path;
    std::optional<std::string> stamp;
};
// The session logs of one home: per state folder, its session folders' "events.jsonl", then its
// single-file logs whose folder form is not there; a session folder linked under a second name is
// listed once, under its own folder's name. Examined through `stats`, whose changes are taken in
// afresh first: each is seen by every stat of the pass.
std::vector<SessionLog> sessionLogs(const std::string& root, WatchedStats& stats = WatchedStats::shared());
// Their paths alone.
std::vector<std::string> sessionFiles(const std::string& root);
FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint, const CachedSource* previous);
// Every session of every home once, by session id, the logs examined through `stats`.
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                WatchedStats& stats = WatchedStats::shared());

// The process holding the session folder open: the first "inuse.<pid>.lock" whose process runs and
// started no later than 5 s after the lock was last written (a later one reuses the id of a process
// that ended). Locks of other names, of ids that are not whole numbers from 1 to 2^31 - 1, or
// whose time cannot be read are passed over.
std::optional<int32_t> liveLockPid(const std::string& sessionDir);

// Whether the session is a command-line one: its log (".jsonl") lies in a state folder.
bool isCLISession(const SessionSummary& session);

// The transcript of a session's log, going on from `resuming` when it still fits. Throws the read
// error of the log.
ResumableJSONL::Read transcript(const SessionSummary& session, const std::optional<TranscriptCursor>& resuming);
// The files the session's completed tool calls read and wrote; a call that failed, or never
// completed (an interrupted session), changed nothing that the summary counts, so it is left out.
ArtifactReport artifacts(const SessionSummary& session);

}  // namespace ludrel::CopilotCLI
