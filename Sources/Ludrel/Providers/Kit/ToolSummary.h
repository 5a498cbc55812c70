#pragma once
// The one-line description of a tool call that every transcript shows beside it ("Read ~/src/a.c",
// "$ git status", "Search “foo” in ~/src"), and the first file named in a patch text.

#include "Ludrel/Util/JSON.h"

#include <optional>
#include <string>
#include <string_view>

namespace ludrel::ToolSummary {

// The line for a call of `name` with `input`. The input is an object, or a text holding a JSON
// object; anything else (absent, a list, a number, unparsable text) counts as an empty object,
// except that patch tools still read a raw patch text. Never fails: at worst the tool name itself.
std::string describe(std::string_view name, const JSONValue* input);
std::string describe(std::string_view name, const std::optional<JSONValue>& input);
std::string describe(std::string_view name, const JSONObject& input);
// For a reader that holds the input as text (the JSON of an object, or a raw patch).
std::string describeText(std::string_view name, std::string_view input);

// The file named by the first patch header ("*** Update File: ", "*** Add File: ",
// "*** Delete File: ", "+++ b/", "+++ ") among the first 40 non-empty lines; "/dev/null" is
// skipped. Absent when none is found.
std::optional<std::string> firstPatchFile(std::string_view patch);

}  // namespace ludrel::ToolSummary
