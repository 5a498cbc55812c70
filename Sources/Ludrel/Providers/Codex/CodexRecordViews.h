#pragma once
// The readings of a record's members through JSONView that the builder's full reading
// (CodexBuilder.cpp) shares with what it counts (CodexBuilderUsage.cpp) and what it reports
// (CodexBuilderSummary.cpp). Private to those three; nothing else includes it.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Providers/Codex/CodexTokenMeter.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

namespace {

inline std::string lastPathPart(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

inline std::optional<CodexRawUsage> usageOf(JSONView o) {
    if (!o.isObject()) return std::nullopt;
    // One pass over the object for the six counts.
    auto found = o.members({"input_tokens", "cached_input_tokens", "cache_write_input_tokens", "output_tokens",
                            "reasoning_output_tokens", "total_tokens"});
    // The six keys differ in length but for the first and the last, which differ in their first letter.
    auto at = [&](std::string_view key) -> JSONView {
        switch (key.size()) {
        case 12: return key.front() == 'i' ? found[0] : found[5];
        case 19: return found[1];
        case 24: return found[2];
        case 13: return found[3];
        case 23: return found[4];
        default: return JSONView();
        }
    };
    return CodexRawUsage::from([&](std::string_view key) { return static_cast<bool>(at(key)); },
                               [&](std::string_view key) { return at(key).int_(); });
}

// A text member as JSONView::nonEmpty reads it, without a copy.
inline std::optional<std::string_view> nonEmptyView(JSONView o, std::string_view key) {
    auto s = o.strView(key);
    if (!s || s->empty()) return std::nullopt;
    return s;
}

}  // namespace

}  // namespace ludrel
