#pragma once
// The session sources of a Gemini-style temporary tree (chat recordings, saved chats, prompt logs),
// their incremental scan, the stored kind of a finished session, and deletion to the Trash.
//
// Holds nothing of its own between scans and is shared by the Gemini CLI reader and Qwen Code's reader of its older layout: both
// pass their agent and whether their token records count thinking in the output
// (`thoughtsIncluded`). A chat record log is read on from the resume record kept in its cached
// source; everything else is read whole when its change key moves.

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Gemini/GeminiLayout.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::GeminiStore {

struct Source {
    enum class Kind { log, chat, checkpoint };
    Kind kind = Kind::chat;
    GeminiProjectDir project;
    // log: the first 8 characters of the session ids that chat recordings of the project cover.
    std::set<std::string> covered;
    // Its change stamp as the pass that listed it took it (fingerprint()'s text); none when the file
    // could not be examined.
    std::optional<std::string> stamp;
    bool operator==(const Source&) const = default;
};

struct Stored {
    enum class Kind { chat, checkpoint, log };
    Kind kind = Kind::chat;
    // log: the session id inside the prompt log.
    std::string sessionID;
};

// File path -> source, for every project folder of the temporary roots (GeminiProjects), each
// stamped through `stats` as the pass lists it.
std::map<std::string, Source> sources(const std::vector<std::string>& tmpRoots, const std::optional<std::string>& registry,
                                      const std::optional<std::string>& trusted, const std::string& home, WatchedStats& stats);
// The sources' own stamps: a rescan of unchanged logs compares them without a stat of its own.
ScanOutput scan(const std::map<std::string, Source>& sources, const std::map<std::string, CachedSource>& cache, AgentID agent,
                bool thoughtsIncluded);
// FileFingerprint's text, "|<project cwd>", and for a prompt log "|<hash of the covered set>"; none
// when the file cannot be examined. A stat of the whole path.
std::optional<std::string> fingerprint(const std::string& path, const Source* source);
// The same of the file's stat.
std::string fingerprint(const struct stat& status, const Source& source);
// A chat log's lines too long or too dense to read come back as the outcome's warning.
FileScanner::ParseOutcome parse(const std::string& key, const std::string& fingerprint, const CachedSource* previous,
                                const Source& source, AgentID agent, bool thoughtsIncluded);
// One chat recording: a ".json" file whole; a record log from its resume record when the file has
// only grown since. None when the file cannot be read or a ".json" file holds no JSON object.
// `skipped`, when given, receives the counts of a log's lines too long or too dense to read.
std::optional<CachedSource> parseChat(const std::string& path, const std::string& fingerprint, const CachedSource* previous,
                                      const GeminiProjectDir& project, AgentID agent, bool thoughtsIncluded,
                                      JSONL::ReadResult* skipped = nullptr);
Stored stored(const SessionSummary& summary);
// A stored session's transcript by its kind: a chat recording rendered whole, a saved chat, or its
// prompts in the prompt log. Throws what reading throws.
Transcript transcript(const SessionSummary& summary, bool thoughtsIncluded);
// The same resumable from a cursor for a chat record log; the other kinds whole, without a cursor.
std::pair<Transcript, std::optional<TranscriptCursor>> transcriptResuming(const SessionSummary& summary, bool thoughtsIncluded,
                                                                          const std::optional<TranscriptCursor>& resuming);
// The files a chat recording's tool calls read and wrote; none for the other kinds.
ArtifactReport artifacts(const SessionSummary& summary);
// Moves the session's file, and a recording's folder of nested sub-agent logs, to the Trash.
// Throws ProviderError (a prompt-log session is refused; a file already gone is not found) or the
// Trash's std::system_error.
void delete_(const SessionSummary& summary);

}  // namespace ludrel::GeminiStore
