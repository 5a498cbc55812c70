#pragma once
// The Copilot chat sessions of VS Code, VS Code Insiders and VSCodium: where each editor keeps
// them (under its user folder, "workspaceStorage/<hash>/chatSessions/<id>.json|.jsonl" and
// "globalStorage/emptyWindowChatSessions/<id>.json|.jsonl"), the workspace folder each belongs to,
// and the incremental scan of them into sessions.
//
// A ".json" file is the whole session document; a ".jsonl" file is a change log of it, read from
// where the last scan stopped with the compact chat state (VSCodeChatState) stored in the source's
// resume record. One session id is read from one file: a change log beats a document, then the
// newer file, then the larger. Nothing is written into the editors' folders.
//
// The files are stat'ed as they are listed, through a WatchedStats (the process's own unless one is
// given): each editor's "workspaceStorage" and empty-window chat folder is watched as a root, and
// each workspace folder, its "chatSessions" folder, its "workspace.json" and its chat files are
// stat'ed through its watch by their names below the root held open, kept while inotify reports
// nothing in their folders. An unchanged rescan of thousands of chats then makes a stat of each root
// and few others, where a stat of every chat file by its whole path was most of its time; a folder
// that cannot be watched has each item stat'ed every time.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Copilot/CopilotJSONPrune.h"
#include "Ludrel/Providers/Kit/EditorHosts.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::CopilotVSCode {

using Host = EditorHosts::Host;

struct File {
    std::string path;
    Host host;
    // The workspace's folder; none for a window without one, or when it cannot be worked out.
    std::optional<std::string> cwd;
    // The file's stat as the listing took it (links followed); none when it cannot be examined.
    std::optional<FileFingerprint> stat;
};

// VS Code, VS Code Insiders, VSCodium, in this order.
const std::vector<Host>& hosts();
// (host, user folder) of each editor whose user folder exists.
std::vector<std::pair<Host, std::string>> userDirs(const ProviderContext& ctx);
// Per editor, its workspaces' chat files, then its empty-window chat files; both files of an id
// when both exist. Names beginning with "." are storage folders of no workspace. Examined through
// `stats`, whose changes are taken in afresh first: each is seen by every stat of the pass. A
// workspace's "workspace.json" written within `recent` is read afresh (see workspaceFolder).
std::vector<File> sessionFiles(const ProviderContext& ctx, const RecentWrites& recent,
                               WatchedStats& stats = WatchedStats::shared());
// The project folder of a workspace storage folder, from its "workspace.json", whose stat is `stat`
// (remembered while that file keeps its size and time, unless it was written within the window of
// recent writes, `recent`, which a write to come may leave the same).
std::optional<std::string> workspaceFolder(const std::string& workspaceJSON, const FileFingerprint& stat, bool recent = false);
// "folder" (a file URI or path); else the first folder of the "workspace" file (JSON with
// comments), a relative one against the workspace file's folder, else that folder itself.
std::optional<std::string> readWorkspaceFolder(const std::string& workspaceJSON);

// Whether the session is kept in an editor's chat folder.
bool isVSCodeSession(const SessionSummary& session);
// The editor whose user folder holds `path`.
std::optional<Host> host(std::string_view path);

// Members never parsed for the summary (16) or the transcript (10).
const CopilotJSONPrune::Keys& summaryPrune();
const CopilotJSONPrune::Keys& transcriptPrune();
// Text of 256 KiB or more is pruned before it is parsed.
inline constexpr size_t pruneAbove = 262143;
// A change-log line that only sets members the summary never uses (the input box, pending
// requests, repository data, a request's variable data), told by its first bytes.
bool skipForSummary(std::string_view line);
// The text to parse for the summary: pruned of summaryPrune when longer than pruneAbove.
std::string prunedForSummary(std::string_view text);

// One session file into its cached source. A file that cannot be read fails (the scanner keeps
// its previous source); one gone yields nothing; a document that is not an object yields a source
// without sessions.
FileScanner::ParseOutcome parse(const std::string& path, const std::string& fingerprint, const CachedSource* previous,
                                const Host& host, const std::optional<std::string>& cwd);
// Every chat session of every editor once, less the ids in `excluding`; the largest files last,
// one at a time. The files are examined through `stats`.
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::set<std::string>& excluding, WatchedStats& stats = WatchedStats::shared());
// The same, less the ids `excluded` holds of, asked on the calling thread and only of the ids of the
// files found: a caller whose ids to leave out take work to gather spares that work when the
// editors kept no file.
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::function<bool(const std::string& id)>& excluded, WatchedStats& stats);

}  // namespace ludrel::CopilotVSCode
