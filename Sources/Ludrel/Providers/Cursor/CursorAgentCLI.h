#pragma once
// The Cursor Agent command-line tool ("cursor-agent"): where it keeps its chats, how they read, and
// the scan that turns them into sessions.
//
// The tool keeps each chat in up to three files: a SQLite store of protobuf blobs and a "meta.json"
// under its configuration folder (chats/<md5 of the project folder>/<chat id>/, or
// acp-sessions/<chat id>/ for chats an editor started through the agent protocol), and a transcript
// log (JSON lines or plain text) under its data folder (projects/<encoded project folder>/
// agent-transcripts/). The scan joins them into one session per chat id; a summary prefers the
// transcript's events (the store lends them its prompt times), a transcript prefers the store's.
//
// Everything here is read-only and keeps no state between calls except a bounded process-wide memo
// of decoded project folder names (checked against the disk at each use), the listings of chat
// folders FS keeps while the folders are unchanged, and the stats of the chats' files the process's
// WatchedStats keeps while inotify reports no change in their folders. Every operation may run
// on several threads at once; each opens its own files and database connections. Bad input (a
// blob that is not protobuf, a store that is not SQLite or is locked, a truncated log) is skipped,
// never thrown.

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/CachedSource.h"
#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel::CursorAgentCLI {

// The storage key of every session this reader makes; the provider tells the tool's sessions from
// the editor's by it.
inline constexpr std::string_view storageKey = "cursor-cli";

// ---- Locations ----

// One transcript log under projects/<projectDir>/agent-transcripts.
struct TranscriptRef {
    std::string id;    // the log's name less ".jsonl"/".txt" (the folder's name for the folder form)
    std::string path;
    std::optional<std::string> parentID;  // a sub-agent's log: the chat folder it lies under
    std::string projectDir;               // the encoded project folder name, as found
    bool operator==(const TranscriptRef&) const = default;
};

// Everything known of one chat.
struct Location {
    std::string id;
    std::optional<std::string> transcript;
    std::optional<std::string> parentID;
    std::optional<std::string> projectDir;
    std::optional<std::string> storeDB;
    std::optional<std::string> metaJSON;
    bool isACP = false;
    // transcript, storeDB, metaJSON: those that are set, in this order.
    std::vector<std::string> paths() const;
    bool operator==(const Location&) const = default;
};

// One chat folder under "chats" or "acp-sessions".
struct StoreEntry {
    std::optional<std::string> store;  // its "store.db", when there
    std::optional<std::string> meta;   // its "meta.json", when there
    std::optional<std::string> hash;   // the hash folder's name ("chats" only)
    bool acp = false;
    bool operator==(const StoreEntry&) const = default;
};

// Every transcript log under the "projects" folder, one per id: a top-level log wins over a
// sub-agent's of the same id, and of two logs of one place the first ".jsonl" listed stays.
std::vector<TranscriptRef> transcripts(const std::string& projectsRoot);
// Every chat folder under configDir's "chats" (a folder holding "store.db" or "meta.json") and
// "acp-sessions" (a folder holding "store.db"; these replace a "chats" folder of the same id).
std::map<std::string, StoreEntry> stores(const std::string& configDir);

// The folder an encoded project folder name ("home-ann-my-app") stands for, found by probing the
// disk from "/": a folder's name matches as many leading parts as its "-", ".", "_" and " "
// separated tokens, longest first. When no whole match exists, the deepest partial match (of more
// than one folder) followed by the remaining parts joined with "-"; none for a name of fewer than
// two parts. The walk lists at most `maxListings` folders and goes 24 levels deep; whole matches
// are remembered per name while their folder exists.
inline constexpr int maxListings = 2000;
std::optional<std::string> decodeProjectDir(std::string_view name);
// Encoded name -> folder for the distinct project folder names of the logs that decode.
std::map<std::string, std::string> decodedProjectDirs(const std::vector<TranscriptRef>& refs);
// The hash folder named right after the last "chats" component of a path; computes no digest.
std::optional<std::string> hashDir(const std::optional<std::string>& path);

// ---- The store database ----

struct TurnSpan {
    double end = 0;         // seconds since 1970
    double durationMs = 0;
    bool operator==(const TurnSpan&) const = default;
};

struct StoreInfo {
    std::optional<std::string> name;
    std::optional<std::string> mode;
    std::optional<double> createdAt;
    std::optional<std::string> model;
    std::optional<std::string> cwd;
    std::optional<std::string> branch;
    std::optional<double> startedAt;
    std::optional<int64_t> contextUsed;
    std::optional<int64_t> contextMax;
    std::vector<TurnSpan> turnSpans;
    std::vector<TesselEvent> events;
    int64_t turns = 0;  // conversation entries that parsed
};

// Chat names that mean no name at all.
const std::set<std::string, std::less<>>& placeholderNames();

// The store's metadata and conversation; none when the file does not open as SQLite, lacks the
// "meta" and "blobs" tables, or its metadata row is missing or not a JSON object (hexadecimal or
// plain). A missing or unparsable root blob gives the metadata alone. `summary` detail fetches no
// shell outputs, keeps no blob memo and gives tool calls no results. `failure`, when given, gets
// why a file that could not be opened or is no database was not read (SQLite's words).
std::optional<StoreInfo> readStore(const std::string& path, TesselDetail detail, std::string* failure = nullptr);

// A store read in two steps from one state of it: the metadata and root message at the open, then
// the conversation, whole or only as far as a summary needs it of a chat whose transcript log holds
// the events. Used on one thread; keeps its connection open while it lives.
class StoreReader {
public:
    // None, and `failure`, as readStore gives them.
    static std::optional<StoreReader> open(const std::string& path, TesselDetail detail, std::string* failure = nullptr);
    StoreReader(StoreReader&&) noexcept;
    StoreReader& operator=(StoreReader&&) noexcept;
    ~StoreReader();

    // The metadata and the root's fields; the events and turns too once read.
    const StoreInfo& info() const;
    StoreInfo& info();
    // Whether the store was read as it stands on disk, past the tool's lock (SQLiteDB::lockedOut):
    // what it gave may miss the tool's latest changes.
    bool lockedOut() const;

    // What of the conversation a reading takes:
    // - `all`: every event, as readStore gives them;
    // - `promptTimes`: the prompts alone, as events with their time and injected mark but no text
    //   (what the log's prompts borrow), at a fraction of the lookups.
    enum class Entries { all, promptTimes };
    // Reads the conversation into info(); a store without a readable root adds nothing. Once.
    void readConversation(Entries entries);

private:
    struct State;
    explicit StoreReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Tool-field number -> tool name; another number reads "tool_<n>".
const std::map<int64_t, std::string>& toolNames();
// One tool event of a stored tool-call message: its name, canonical arguments, status (pending
// without a result; error for an outcome other than success), file operation and, at full detail,
// its result text.
TesselEvent toolEvent(const ProtobufLite& call, const std::optional<std::string>& cwd, TesselDetail detail);

// ---- Transcript logs ----

// A ".jsonl" log in file order, its unterminated last line included; lines that are not objects
// are skipped. Thinking and pretty-printed tool inputs only at full detail.
std::vector<TesselEvent> jsonlEvents(const std::string& path, const std::optional<std::string>& cwd, TesselDetail detail);
// A ".txt" log: "user:" and "assistant:" blocks, an assistant's "[Thinking]", "[Tool call] <name>"
// and "[Tool result]" sections with their indented lines.
std::vector<TesselEvent> textEvents(const std::string& path, const std::optional<std::string>& cwd);
// A prompt freed of the tool's wrappers (timestamp, user_query, attached files, reminders) and its
// "[Image]" markers, which add to `images`.
TesselEvent userEvent(std::string_view raw, int64_t images);
// The file a transcript's tool call read, wrote, edited, patched or deleted.
std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd);

// ---- Sessions ----

// The chat's session; none when its files hold no prompt, reply or tool call. `cwdHints` maps
// "dir:<encoded project folder>" and "md5:<hash folder>" to folders. None too, with the sentence in
// `failure` when given, when its transcript or store is there but cannot be read (not a regular
// file, no permission, a store that is no database, a log of which no line reads): the session is
// kept as it was rather than rebuilt from its other file. `locked`, when given, gets the sentence
// for a store read past the tool's lock (SQLiteSessionScan::lockedSentence), as every database
// reader says it.
std::optional<SessionSummary> summary(const Location& location, const std::map<std::string, std::string>& cwdHints,
                                      std::string* failure = nullptr, std::string* locked = nullptr);
// The events a transcript or written-files view shows: the store's at full detail when they hold a
// reply or a tool call, else the transcript log's.
std::vector<TesselEvent> fullEvents(const SessionSummary& session);
bool isCLISession(const SessionSummary& session);
Transcript transcript(const SessionSummary& session);
ArtifactReport artifacts(const SessionSummary& session);
// The newest modification time of the session's files (a store's "-wal" included).
std::optional<double> lastWrite(const SessionSummary& session);
// "cd <folder> && cursor-agent --resume <id>" for a top-level chat; none for a sub-agent's, for
// another reader's session, and for an id the tool would take for an option.
std::optional<std::string> resumeCommand(const SessionSummary& session);

// The tool's chats as cached sources, one per chat keyed by its transcript, store or meta path,
// skipping chats (and sub-agents of chats) the editor already shows. Unchanged chats are reused
// without opening a file; a chat read within RecentWrites' window of a write to one of its files is
// kept stale and read again at the next scan.
ScanOutput scan(const ProviderContext& ctx, const std::string& configDir,
                const std::map<std::string, CachedSource>& cache, const std::vector<TranscriptRef>& transcripts,
                const std::set<std::string>& editorIDs, const std::vector<std::string>& folders);

}  // namespace ludrel::CursorAgentCLI
