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

#include <cstdint>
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

namespace ludrel::CopilotVSCode {

using Host = EditorHosts::Host;

struct File {
    std::string path;
    Host host;
    // The workspace's folder; none for a window without one, or when it cannot be worked out.
    std::optional<std::string> cwd;
};

// VS Code, VS Code Insiders, VSCodium, in this order.
const std::vector<Host>& hosts();
// (host, user folder) of each editor whose user folder exists.
std::vector<std::pair<Host, std::string>> userDirs(const ProviderContext& ctx);
// Per editor, its workspaces' chat files, then its empty-window chat files; both files of an id
// when both exist. Names beginning with "." are storage folders of no workspace.
std::vector<File> sessionFiles(const ProviderContext& ctx);
// The project folder of a workspace storage folder, from its "workspace.json" (remembered while
// that file keeps its size and time).
std::optional<std::string> workspaceFolder(const std::string& storageFolder);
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
// one at a time.
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::set<std::string>& excluding);

}  // namespace ludrel::CopilotVSCode
