#pragma once
// A Gemini-style chat recording read as its current conversation, and that conversation as the
// transcript shown on the session screen.
//
// Two forms exist: an older whole JSON object (".json") and a record log (".jsonl") to which the
// CLI appends a header, message records, metadata updates ("$set") and rewinds ("$rewindTo"). A
// message is written again under its "id" when it changes, a "$set" may replace the whole message
// list and a rewind removes the turns from a message on; `RecordLog` folds the records, in file
// order, into the current state. The same code serves the Gemini CLI and Qwen Code's older layout;
// `thoughtsIncluded` only changes how token records are read (GeminiTokens).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

namespace GeminiReader {

struct Conversation {
    // Every key of header records and "$set" objects but "messages"; later values win.
    JSONObject meta;
    // The current message records, in the order each id first appeared.
    std::vector<JSONObject> messages;
    // Every message record ever seen, each version, in file order, rewound ones included; filled
    // only by a log that keeps everything.
    std::vector<JSONObject> everything;
    int64_t rewinds = 0;
    bool operator==(const Conversation&) const = default;
};

// When the CLI resumes a session it writes the whole message list again ("$set", after a header)
// from the model's history: every message stamped with the time of the resume, tool calls only as
// bare call parts, no thoughts, tokens or model. A message listed so under an id the log has seen
// keeps its own time and takes back those members from the record the CLI wrote as it happened.
class RecordLog {
public:
    explicit RecordLog(bool keepsEverything = false) : keepsEverything_(keepsEverything) {}

    // Applies one record: a rewind, a metadata update, a message, or a session header.
    void handle(const JSONObject& record);
    // Adds or replaces a message under its text "id" (the id keeps its first place).
    void upsert(const JSONObject& message);
    Conversation conversation() const;

private:
    // A message of a list written again: `message` with what the log knows of its id restored.
    JSONObject restored(const JSONObject& message);
    // Lists each message object of `holder`'s "messages": one with a text "id" restored, one
    // with a "type" but no id under its place in the list.
    void upsertListed(const JSONObject& holder);
    void upsert(const JSONObject& message, const std::string& key);

    Conversation conv_;
    std::vector<std::string> order_;
    std::map<std::string, JSONObject> byID_;
    // Per id: the first time it was given, and the members a rewritten list drops, as the message's
    // own record last had them (kept through list replacements and rewinds).
    std::map<std::string, JSONObject> known_;
    bool keepsEverything_ = false;
};

// The whole recording, every version kept. A ".json" file that cannot be read or is not a JSON
// object gives an empty conversation; a record log that cannot be read throws std::system_error.
Conversation load(const std::string& path);

// One row per info, warning and error line, prompt (commands as system rows), thought, reply text,
// tool call and tool result, each at its own time (a thought's or a call's when it has one, else its
// message's). A reply's tokens go on its first row; those of a reply that showed nothing go on the
// row before it (none before it: they are not shown).
Transcript render(const Conversation& conversation, bool thoughtsIncluded);

// A record log through the resumable line driver (a cursor that resumes after the last complete
// line); any other recording read whole, without a cursor. Throws what the reading throws.
std::pair<Transcript, std::optional<TranscriptCursor>> transcript(const std::string& path, bool thoughtsIncluded,
                                                                  const std::optional<TranscriptCursor>& resuming);

// The files the recording's successful file tool calls read and wrote, rewound turns included.
ArtifactReport artifacts(const std::string& path, const std::optional<std::string>& cwd);

// The note shown above a transcript whose conversation was rewound; none for 0.
std::optional<std::string> rewindNote(int64_t rewinds);

}  // namespace GeminiReader

// The line parser of a record log's transcript: its log keeps only the current messages.
class GeminiChatParser {
public:
    explicit GeminiChatParser(bool thoughtsIncluded = false) : thoughtsIncluded_(thoughtsIncluded) {}
    void ingest(const JSONObject& record) { log_.handle(record); }
    Transcript transcript() const { return GeminiReader::render(log_.conversation(), thoughtsIncluded_); }

private:
    bool thoughtsIncluded_ = false;
    GeminiReader::RecordLog log_;
};

}  // namespace ludrel
