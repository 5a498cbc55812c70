#pragma once
// The symbol of a published page, from its kind and its icon word: two fixed tables, built once on
// first use and only read afterwards, so any thread may ask.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane::PublishedPageIcon {

// Page kind (lower case) -> symbol name; 7 entries.
const std::unordered_map<std::string, std::string_view>& kinds();
// Icon word (lower case) -> symbol name; 132 entries.
const std::unordered_map<std::string, std::string_view>& words();
// The kind, lower-cased, when the kind table holds it; else the icon word, lower-cased and trimmed of
// spaces and tabs, when the word table holds it; else "globe". Only whole strings match.
std::string_view symbol(const std::optional<std::string>& icon, const std::optional<std::string>& kind);

}  // namespace corvane::PublishedPageIcon
