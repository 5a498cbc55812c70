#pragma once
// Blanks out heavy members of a JSON text in its raw bytes, before it is parsed: the value of
// every member whose key is in the set becomes null, at any depth, and every other byte stays. A
// chat document of many megabytes is mostly such members (rendered prompts, attached context, tool
// results); the reader then parses only what it uses.

#include <string>
#include <string_view>
#include <unordered_set>

namespace ludrel::CopilotJSONPrune {

using Keys = std::unordered_set<std::string_view>;

// Keys match their raw bytes between the quotes (escapes are not decoded). Never fails: a text that
// ends inside a string keeps the replacements made before it and the rest unchanged; a value left
// open at the end is replaced to the end. The input comes back unchanged when nothing matched.
std::string prune(std::string_view data, const Keys& keys);

}  // namespace ludrel::CopilotJSONPrune
