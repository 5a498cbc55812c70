#pragma once
// The one place that knows the Copilot agents' file tools: which names write and read files, how
// their arguments are shaped (an object, or the JSON text of one), which files a call writes, and
// what it did to them in an ArtifactCollector.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CopilotTools {

// "create", "edit", "str_replace", "str_replace_editor", "apply_patch", "write", "write_file",
// "create_file", "replace_string_in_file", "multi_replace_string_in_file", "insert_edit_into_file",
// "edit_file", "edit_notebook_file", "replace_file".
const std::unordered_set<std::string>& writeTools();
// "view", "read", "read_file", "open_file".
const std::unordered_set<std::string>& readTools();

// An object as it is; a text holding a JSON object, that object; anything else the empty object.
JSONObject args(const JSONValue* raw);
// The envelope of an "apply_patch" call: a text holding "*** Begin Patch", "*** Update File" or
// "*** Add File" as it is; else "input" or "patch" (and, of an object, "diff") of the arguments.
std::optional<std::string> patchText(const JSONValue* raw);
// The first non-empty text of "path", "filePath", "file_path", "target_file", trimmed of spaces and tabs.
std::optional<std::string> filePath(const JSONObject& args);
// The absolute paths a call of `name` writes (a patch's moved files under their destination);
// none for tools that do not write.
std::vector<std::string> writtenFiles(std::string_view name, const JSONValue* raw, const std::optional<std::string>& cwd);
// Records what the call did. Only "create" and "create_file" are known to make new files; a
// "write"/"write_file" call may overwrite one, so the collector decides from what the session read.
void apply(std::string_view name, const JSONValue* raw, std::optional<double> at, const std::optional<std::string>& cwd,
           ArtifactCollector& files);

}  // namespace ludrel::CopilotTools
