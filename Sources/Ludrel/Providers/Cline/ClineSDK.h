#pragma once
// The sessions of Cline's command-line tool and the programs built on its SDK: one folder per
// session in the sessions folder ($CLINE_SESSION_DATA_DIR, else <Cline data folder>/sessions),
// holding a manifest "<id>.json" and a message log "<id>.messages.json"; a further
// "<name>.messages.json" is the conversation of one of the session's sub-agents. A changed session
// is read again whole into events. Only reads the files; what it keeps between scans (the stats, the
// log a manifest names) is kept by the files' stamps.

#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Ludrel/Index/FileScanner.h"
#include "Ludrel/Model/ScanOutput.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/WatchedStats.h"

namespace ludrel::ClineSDK {

// One session or sub-agent to read.
struct File {
    std::string nativeID;  // <id>, or "<id>__<name>" for a sub-agent
    std::string dir;
    std::string manifest;  // a sub-agent shares its parent's
    std::optional<std::string> messages;
    std::optional<std::string> parentID;
    // Its change key as files() found it: "s1|<manifest size|mtime|inode>|<log's, or ->"; none when
    // the manifest is gone, "s1|unexamined" when it is there but cannot be examined (its parse says
    // so). fileOf() leaves it none.
    std::optional<std::string> stamp;

    // The key of its cached source: the message log, else the manifest.
    const std::string& key() const { return messages ? *messages : manifest; }
};

std::string sessionsFolder(const ProviderContext& ctx);

// Every session folder's session (folders named ".*" or "_*" and folders without "<id>.json" are
// none), each followed by its sub-agents, stamped. The folders are listed and their files stat'ed
// as `stats` keeps them while inotify reports nothing in their folders (refreshed here, once), so a
// rescan of unchanged sessions makes few system calls; a manifest is read for the log it names only
// when its stamp changed.
std::vector<File> files(const ProviderContext& ctx, WatchedStats& stats = WatchedStats::shared());

// The file's change key as its files are now (File::stamp's text), stat'ed by their whole paths.
std::optional<std::string> fingerprint(const File& file);

// The session's source: none when the manifest is not a JSON object; no summary for a sub-agent
// log without a timed message, a prompt or a reply. A manifest or a log that is there but cannot be
// read (not a regular file, no permission, not JSON) while the last read (`previous`) gave a
// session fails the parse with a sentence naming it, so that the session is kept as it was instead
// of emptied; without one to keep, the session is read from what can be read.
FileScanner::ParseOutcome parse(const File& file, const std::string& fingerprint, const CachedSource* previous = nullptr);

// The file a summary was made from.
File fileOf(const SessionSummary& summary);

// A session read into events, with what the summary takes from its manifest.
struct Loaded {
    std::optional<JSONObject> manifest;
    JSONObject fileMeta;  // the log's own fields when it is an object, else empty
    std::vector<TesselEvent> events;
    bool messageUsage = false;  // some reply carried its own usage
    // Why the log gave no messages although it is there ("… could not be read."); shown with the
    // transcript, which is otherwise empty.
    std::optional<std::string> problem;
    // Why the manifest, or the log, could not be read (gone included); none when it was.
    std::error_code manifestError, logError;
    // Full reads only: the images of the prompts (by the count of user events before each), with
    // their block's position in the message as id (the transcript puts the item's id before it).
    std::map<size_t, std::vector<TranscriptImage>> images;
};
// Never fails: unreadable files give fewer events.
Loaded load(const File& file, TesselDetail detail);
// The transcript of a full read: token-only replies left out, the prompts' images attached, the
// read's problem noted.
Transcript transcript(Loaded loaded);

// A usage object ("inputTokens" holding the cache reads and writes, "outputTokens",
// "cacheReadTokens", "cacheWriteTokens"): input without the cache, nothing below 0.
TokenUsage tokens(const JSONObject& usage);

// The user's own words of a prompt: the blocks Cline adds to the turn ("environment_details",
// "mode_notice") removed, the text inside "user_input" kept without its tags, trimmed.
std::string cleanPrompt(std::string_view text);

// The process of a session whose status says it runs is alive (signal 0; a process of another
// user counts as alive) and started before the manifest was last written (else the pid went to
// another process). False for sub-agents and unreadable manifests.
bool isOpen(const SessionSummary& summary);

}  // namespace ludrel::ClineSDK
