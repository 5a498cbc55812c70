#pragma once
// What the readers of agents that keep each session as one JSON file in one folder (Amp's threads,
// Auggie's sessions) share: the folder from the user's override or its default, detection by the
// folder and fixed program paths, a scan that re-reads a changed file whole, the summary's common
// fields around a TesselSummaryBuilder, and the "cd … && <program> <id>" resume command.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::WholeFileSession {

// The override ("~" expanded) + "/" + `sub` when that is a folder, else the override itself;
// without an override, `fallback`.
std::string folder(const ProviderContext& ctx, AgentID agent, std::string_view sub, std::string fallback);

// The file's top-level object, read into the thread's own buffer and parsed once with the thread's
// line parser, so a loader reads its fields without building a loose tree, and a scan's files reuse
// one buffer per worker instead of fresh memory each. Valid until the next document() or
// JSONLine::parse on this thread. None when the file cannot be read, is larger than
// FS::readJSONCap, is not JSON or holds no object.
std::optional<JSONView> document(const std::string& path);

// `parse` for a reader whose keys are session files each read whole as one JSON document. What
// ReplacedText::keeping keeps is not parsed. A file the parse found no session in that is there
// and readable but no longer parses as JSON (cut short, half rewritten by its agent) is taken as
// unreadable where its last read gave sessions: they stay as they were, with one sentence naming
// the file ("Could not read <path> (not valid JSON); its sessions are kept as they were."). One
// never read before, or read without a session, is stored without sessions, to be read again at
// every scan whatever its stamp, and its sentence is said once ("Could not read <path>: not valid
// JSON.").
FileScanner::ParseFn keeping(FileScanner::ParseFn parse);

// The file's name without its extension (the last "." and what follows, unless the name begins
// with it).
std::string stem(std::string_view path);

// The transcript of a session's events; replies that carry only token counts are left out.
Transcript transcript(std::vector<TesselEvent> events);

// Installed when the folder exists or a program is found at one of the paths.
AgentInstallation detect(const std::string& folder, const std::vector<std::string>& programs);

// The paths of the folder's files (not folders) whose names `take` accepts.
std::vector<std::string> files(const std::string& folder, const std::function<bool(std::string_view name)>& take);

// The folder's files (not folders) whose names `take` accepts, each read by `summary` when its
// change key moved (`changeKey`, by default the file's own stamp); a file without a session keeps
// an empty source.
ScanOutput scan(const std::string& folder, const std::map<std::string, CachedSource>& cache,
                const std::function<bool(std::string_view name)>& take,
                const std::function<std::optional<SessionSummary>(const std::string& path)>& summary,
                const std::function<std::optional<std::string>(const std::string& path)>& changeKey = {});

// The fields every such session fills the same way once the builder has applied its counts:
// source "CLI", folder, generated title, times (the earliest and latest of the given ones, else the
// file's modification time), active time, size, search text (corpus, title, folder, id) and title.
struct Facts {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> cwd;
    std::vector<double> earliest;  // candidates for createdAt
    std::vector<double> latest;    // candidates for updatedAt
};
void finish(SessionSummary& s, TesselSummaryBuilder& builder, const Facts& facts);

// "cd <cwd> && <program> <quoted id>", or the command alone without a folder; none for an id
// beginning with "-", which the program would read as an option.
std::optional<std::string> resumeCommand(const SessionSummary& session, std::string_view program);

}  // namespace ludrel::WholeFileSession
