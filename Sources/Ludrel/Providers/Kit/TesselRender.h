#pragma once
// Turns a session's TesselEvent list into what the transcript viewer and the files view show, and
// offers the text functions readers use while building events.

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ludrel::TesselRender {

inline constexpr int64_t textCap = 24000;    // user, assistant, thinking and system items
inline constexpr int64_t toolCap = 4000;     // tool results and tool inputs
inline constexpr int64_t argumentClip = 1500;  // each text inside tool arguments
inline constexpr int64_t topTextCap = 8000;  // a tool argument or result that is itself a text
inline constexpr size_t listCap = 100;       // elements kept of a list inside `pretty`

// Tool names counted as web searches and fetches by TesselSummaryBuilder; exact, case included.
const std::unordered_set<std::string>& webSearchTools();
const std::unordered_set<std::string>& webFetchTools();

// One item per prompt, reply, thinking block and system note, a call item and (when it has one, or
// failed) a result item per tool call; item ids are positions. The notes are kept as given.
Transcript transcript(const std::vector<TesselEvent>& events, const std::vector<std::string>& notes = {});

// The images of a prompt whose data the reader keeps beside the events (an event holds no image
// data): `prompt` counts the user events before it, so dropping replies from the list keeps it, and
// `item` is the id its user item gets. The images replace the event's own (paths, placeholders)
// and pass the transcript's size cap.
using PromptImages = std::function<std::vector<TranscriptImage>(size_t prompt, int64_t item)>;
// The images of a tool call's result kept the same way (a browser's screenshot): `call` counts the
// tool events before it, `item` is the id its result item gets.
using ResultImages = std::function<std::vector<TranscriptImage>(size_t call, int64_t item)>;
Transcript transcript(const std::vector<TesselEvent>& events, const std::vector<std::string>& notes,
                      const PromptImages& images, const ResultImages& resultImages = {});

// The files the events' operations touched, checked against the disk.
ArtifactReport artifacts(const std::vector<TesselEvent>& events);

// Display text of tool arguments or a result: "" for absent; a text as itself (first 8000
// characters); anything else as indented JSON after texts inside it are cut to `clip` characters and
// "…", and lists to their first 100 elements.
std::string pretty(const JSONValue* value, int64_t clip);
std::string pretty(const std::optional<JSONValue>& value, int64_t clip);
std::string pretty(const JSONObject& value, int64_t clip);

// A tool's path made absolute: a "file://" address becomes its path; "~" and "~/…" the home folder;
// a relative path is joined to `cwd` when there is one. Anything else comes back trimmed.
std::string absolute(std::string_view path, const std::optional<std::string>& cwd);

// The path of a "file://" address, percent escapes decoded; absent for another scheme, a text with
// spaces or control characters, or a broken escape.
std::optional<std::string> fileURLPath(std::string_view url);

// The changed middle of two file texts: the lines between their common first and common last lines.
EditPair middleDiff(std::string_view oldText, std::string_view newText);

// The media type of an image file by its extension: image/jpeg, image/gif, image/webp, else image/png.
std::string mediaType(std::string_view path);

}  // namespace ludrel::TesselRender
