#pragma once
// A Cline-lineage task as a conversation: its UI message log (or, without one, its API history)
// turned into events, each request's usage on the agent item that follows it (usage left at the
// end goes on the last agent item, so the transcript's figures match the summary's), and the files
// the tools touched. A call is known by its message's id ("ui-<index>"); each result the log holds
// (a command's gathered output, an MCP answer, a browser result) is a result of its own under the
// last call before it, or under none when no call came before. Continue shares `image`.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Providers/Cline/ClineFormat.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel::ClineRender {

// A task's images, kept beside the events, which hold no image data: those pasted into its prompts,
// by the count of user events before each prompt (TesselRender::PromptImages), and the browser's
// screenshots, by the count of tool events before the result that shows them
// (TesselRender::ResultImages).
struct Images {
    std::map<size_t, std::vector<TranscriptImage>> prompts;
    std::map<size_t, std::vector<TranscriptImage>> results;
    bool empty() const { return prompts.empty() && results.empty(); }
};

// Where the model of a message without one of its own comes from: the model the task's metadata had
// in use at a time, else the task's most used model.
struct Models {
    std::function<std::optional<std::string>(std::optional<double> at)> at;
    std::optional<std::string> fallback;
};

// The events of a UI log; `cwd` resolves relative paths of the files touched. The log's last
// message is read even while the extension still streams it; earlier unfinished ones are not. A
// full read puts the prompts' data-URL images in `images` (ids "<message index>-<position among its
// images>") and the browser's data-URL screenshots (ids "<message index>-shot").
std::vector<TesselEvent> events(const std::vector<ClineFormat::Message>& messages, const std::optional<std::string>& cwd,
                                TesselDetail detail, Images* images = nullptr, Models models = {});
// The events of an API history (entries in file order).
std::vector<TesselEvent> events(const std::vector<const JSONObject*>& entries, const std::optional<std::string>& cwd,
                                TesselDetail detail);

// The task folder's events: the UI log named `uiName` when it reads (with the older log's fallback
// of ClineTasks::loadUILog), else the API history; none when neither reads. `problem` gets a sentence when a log is there but cannot be read.
std::optional<std::vector<TesselEvent>> load(const std::string& dir, const std::optional<std::string>& uiName,
                                             const std::optional<std::string>& cwd, TesselDetail detail,
                                             std::string* problem = nullptr, Images* images = nullptr, Models models = {});

// The transcript of a task folder's events with a note when the log could not be read; images over
// the transcript's cap keep only a note.
Transcript transcript(std::vector<TesselEvent> events, const std::vector<std::string>& notes = {}, Images images = {});

// A tool result's content as text: a text as it is; the texts of a list's parts, a line each (an
// image part "[image]", another object its "text" or "content" text, anything else left out); the
// empty text for anything else.
std::string flatten(const JSONValue* content);

// A data URL ("data:<media type>[;…],<base64>") as an image with that media type ("image/png" when
// the URL names none) and its base64 text; none for any other text (a web address included).
std::optional<TranscriptImage> image(std::string_view url, std::string id);

}  // namespace ludrel::ClineRender
