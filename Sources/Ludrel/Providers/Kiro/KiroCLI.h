#pragma once
// The Kiro command-line tool's flat sessions ("<id>.jsonl" events beside "<id>.json" metadata), and
// what it shares with the Kiro IDE in its tool records: the argument object a tool event keeps, the
// file operation of a call and the text of a result's content list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"

#include "Ludrel/Providers/Kit/TesselEvent.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::KiroCLI {

// The pieces of a result's content list, joined by line feeds: "Text" strings, "Json" values as
// JSON, {"kind": "text"|"json", "data": ...} and plain strings. Anything but a list gives "".
std::string resultText(const JSONValue* content);
// The arguments as a tool event keeps them: a write's "command" shown as "mode", and a "path" taken
// from the first of "operations" when there is none.
JSONObject summaryArgs(std::string_view name, JSONObject arguments);
// The read, write, edit or delete a call made, by the tool's name (and a write tool's command);
// none for other tools or without a path. Paths are made absolute against `cwd`.
std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& arguments, const std::optional<std::string>& cwd);

// What a flat session's metadata file says; the defaults when it is missing or not a JSON object.
struct FlatMeta {
    std::optional<std::string> id;
    std::optional<std::string> cwd;
    std::optional<std::string> title;
    std::optional<double> created;
    std::optional<double> updated;
    double credits = 0;
    std::optional<std::string> creditUnit;
    std::vector<std::string> models;  // one per turn that names one, in order
    int64_t requests = 0;
};

FlatMeta flatMeta(const std::string& path);
// The prompts, replies and tool calls of an events file, a last line without a line feed
// included. Throws std::system_error when the file cannot be read.
std::vector<TesselEvent> flatEvents(const std::string& path, const std::optional<std::string>& cwd);
// None when the events hold no prompt, reply or tool call. Throws what flatEvents throws, so that a
// file that could not be read is tried again rather than remembered as empty.
std::optional<SessionSummary> flatSummary(const std::string& jsonl, const std::string& metaPath);

}  // namespace ludrel::KiroCLI
