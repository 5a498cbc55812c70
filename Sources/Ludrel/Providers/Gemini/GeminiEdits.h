#pragma once
// The file tools of Gemini-style agents and what one of their calls did to a file, as the
// artifacts report collects it. Tool names compare lower-cased.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::GeminiEdits {

// "write_file", "replace", "edit", "smart_edit", "notebook_edit", "save_memory".
const std::unordered_set<std::string>& writeTools();
// "read_file", "read_many_files".
const std::unordered_set<std::string>& readTools();

// The path a call names: "file_path", "absolute_path", "path", "notebook_path" of its arguments
// (the first non-empty text), else none.
std::optional<std::string> argumentPath(const JSONObject* args);
std::optional<std::string> argumentPath(const JSONView& args);

// Records the call in the collector; unknown tools, calls without a path, and "save_memory" record
// nothing. Relative paths are resolved against `cwd`.
void apply(std::string_view name, const JSONObject* args, const JSONValue* display, const std::optional<std::string>& cwd,
           std::optional<double> at, ArtifactCollector& into);

}  // namespace ludrel::GeminiEdits
