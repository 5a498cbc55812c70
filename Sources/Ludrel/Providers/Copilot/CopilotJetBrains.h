#pragma once
// The conversations of Copilot's agent in the JetBrains IDEs: in each Copilot home's "jb" folder,
// one folder per conversation holding its records in "partition-<n>.jsonl" files, read in the order
// of n. A conversation is scanned whole whenever any partition changed (its change key lists every
// partition's name, size, time and inode); its transcript and written files are read whole on
// request, with no cursor. Everything here is only read.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Util/RecentWrites.h"

namespace ludrel::CopilotJetBrains {

// Every folder in each home's "jb" whose name does not begin with ".", homes in their order.
std::vector<std::string> conversationDirs(const ProviderContext& ctx);
// The folder's "partition-<n>.jsonl" files by n, ascending (a stable sort: equal numbers keep the
// listing's order); a name whose n is empty or not a whole number counts as 0.
std::vector<std::string> partitions(const std::string& dir);
// "<name>:<size>|<mtime ms>|<inode>" of each partition that can be examined, joined by ",";
// none for a folder without partition files. With `recent`, followed by its unique mark when a
// partition was written within its window, so that what is read under it is read again.
std::optional<std::string> changeKey(const std::string& dir, const RecentWrites* recent = nullptr);
// One conversation read from its first partition. A partition that vanished since the listing is
// passed over; one that cannot be read fails the parse, so the previous source is kept, as it is
// when `previous` held the conversation and a partition's bytes are no longer text (ReplacedText).
FileScanner::ParseOutcome parse(const std::string& dir, const std::string& fingerprint, const std::string& home,
                                const CachedSource* previous = nullptr);
// Every conversation but those whose folder is named in `excluding` (ids other sources serve).
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::set<std::string>& excluding);
// The same, but those whose folder's name `excluded` holds of, asked on the calling thread and only
// of the folders found.
ScanOutput scan(const ProviderContext& ctx, const std::map<std::string, CachedSource>& cache,
                const std::function<bool(const std::string& id)>& excluded);

// The folder the paths have in common, or its nearest parent (at most 8 tried, never the home
// folder or "/") holding ".git"; none when that is the home folder, "/", "/Users", "/home" or
// "/root", or the paths share no folder.
std::optional<std::string> inferProject(const std::vector<std::string>& paths, const std::string& home);
// Stored as a folder with "/jb/" in its path.
bool isJetBrainsSession(const SessionSummary& session);

// Prompts (a repeat right after itself shown once), thinking and answers, tool calls and results,
// compressions and cancelled or failed turns, with one note that the logs hold no usage. Throws the
// read error of a partition.
Transcript transcript(const SessionSummary& session);
// The files the conversation's tool calls wrote: calls that completed without failing; one still
// pending at the end (an interrupted turn) is left out. Throws the read error of a partition.
ArtifactReport artifacts(const SessionSummary& session);
// The text of a tool result's "data": the result's "value" texts joined by line breaks, else its
// "error", else its "progressMessage", else the record's own "error"; empty when none is there.
std::string resultText(const JSONObject& data);

}  // namespace ludrel::CopilotJetBrains
