#pragma once
// The transcript and written files of one Copilot chat session of a VS Code-family editor. The
// session document is read whole (a ".json" file) or rebuilt from its change log (a ".jsonl" file),
// then rendered: prompts, the model's text and thinking, tool calls with their results, warnings,
// errors and cancellations, with each request's tokens on its first reply item.
//
// A change log's rebuilt document is the state the transcript cursor keeps, so a later read parses
// only the lines appended since. The cursor hands its document over only to the one read that
// continues from it; a read from an older cursor, or one after a read error, gets a copy, so no
// line is ever applied twice to one document.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CopilotVSCode {

// The document rebuilt from a change log so far (none before the first kind-0 line).
struct Replay {
    std::optional<JSONObject> root;

    // One decoded line: kind 0 replaces the document, 1 sets, 2 pushes (cutting the array to "i"
    // first), 3 removes, at the key path "k". A path that leads nowhere changes nothing.
    void ingest(const JSONObject& line);
    // The same, taking the line's values instead of copying them.
    void ingest(JSONObject& line);
    Transcript transcript() const;
};

// The whole document of a session file; an empty object when it holds none. Throws the read
// error, and for a ".json" file that is not JSON, std::runtime_error.
JSONObject loadFullState(const std::string& path);
// The transcript, going on from `resuming` for a change log (a ".json" file gives no cursor).
std::pair<Transcript, std::optional<TranscriptCursor>> transcript(const SessionSummary& session,
                                                                  const std::optional<TranscriptCursor>& resuming);
ArtifactReport artifacts(const SessionSummary& session);

Transcript render(const JSONObject& document);
// A string, or an object's "value" string.
std::optional<std::string> markdownText(const JSONValue* value);
// An empty link "[](path)" becomes the file's name in backticks; a link "[text](target)" its text.
std::string plainMessage(std::string_view text);
// The texts of a tool result, depth first ("text" of an object, else its "value", "content",
// "node", "children"), at most 12 levels and 400 pieces.
std::string flattenToolResult(const JSONValue& value);

}  // namespace ludrel::CopilotVSCode
