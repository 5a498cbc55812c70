/*
 * Brings tool arguments under common key names and shortens counts for display. normalizedArgs
 * merges two argument objects, then walks the kCanonical table and fills each missing canonical
 * key through aliasText. The order of aliases in the table is their priority.
 */
#include "Ludrel/Providers/Cursor/CursorFormat.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace ludrel::CursorFormat {

namespace {

struct Canonical {
    std::string_view key;
    // "path" uses all seven places, so one more alias for it needs a larger array.
    std::array<std::string_view, 7> aliases;  // empty entries end the list
};

constexpr std::array<Canonical, 3> kCanonical{{
    {"path", {"relativeWorkspacePath", "targetFile", "target_file", "effectiveUri", "targetDirectory", "target_directory", "paths"}},
    {"glob", {"globPattern", "glob_pattern"}},
    {"query", {"searchTerm", "search_term"}},
}};

// The text an alias gives: a non-empty text, or the first element of a non-empty list of texts.
std::optional<std::string> aliasText(const JSONValue& value) {
    if (const std::string* s = value.string()) return s->empty() ? std::nullopt : std::optional<std::string>(*s);
    if (const JSONArray* list = value.array(); list && !list->empty()) {
        // One element that is not text rules out the whole list.
        for (const JSONValue& element : *list)
            if (!element.isString()) return std::nullopt;
        return *list->front().string();
    }
    return std::nullopt;
}

std::string formatted(const char* format, double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

JSONObject normalizedArgs(const JSONObject& args, const JSONObject& extra) {
    JSONObject out = args;
    // On a shared key the value in `args` stays.
    for (const auto& [key, value] : extra)
        if (!out.contains(key)) out.set(key, value);
    for (const Canonical& canonical : kCanonical) {
        if (out.contains(canonical.key)) continue;
        for (std::string_view alias : canonical.aliases) {
            if (alias.empty()) break;
            const JSONValue* value = out.find(alias);
            if (!value) continue;
            // An alias present without usable text does not end the search; the next one is tried.
            if (std::optional<std::string> text = aliasText(*value)) {
                out.set(std::string(canonical.key), std::move(*text));
                break;
            }
        }
    }
    return out;
}

std::string compact(int64_t n) {
    // The decimal depends on the exact remainder, so 1040000 gives "1.0M" and 1000000 gives "1M".
    if (n >= 1'000'000) return formatted(n % 1'000'000 == 0 ? "%.0fM" : "%.1fM", static_cast<double>(n) / 1e6);
    if (n >= 1'000) return formatted("%.0fk", static_cast<double>(n) / 1e3);
    return std::to_string(n);
}

}  // namespace ludrel::CursorFormat
