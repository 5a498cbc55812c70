/*
 * Decides whether a chat message counts as a typed prompt and cuts it down to that prompt. clean
 * strips the appended file block, then rejects what isCommand, PromptFilter or the context markers
 * catch.
 */
#include "Ludrel/Providers/Gemini/GeminiPrompt.h"

#include <array>

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GeminiPrompt {

namespace {
constexpr std::array<std::string_view, 6> contextMarkers = {
    "<session_context>",
    "<hook_context>",
    "This is the Gemini CLI. We are setting up the context",
    "This is the Qwen Code. We are setting up the context",
    "<system-reminder>",
    "<system_reminder>",
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

bool isCommand(std::string_view s) {
    if (s == "?" || s.starts_with("? ")) return true;
    if (!s.starts_with("/")) return false;
    // The slash at index 0 is no space, so end is at least 1 and end - 1 cannot wrap.
    size_t end = 0;
    while (end < s.size() && !isSpace(s[end])) ++end;
    std::string_view word = s.substr(1, end - 1);
    return word.find('/') == std::string_view::npos;
}

std::optional<std::string> clean(std::string_view s) {
    // The cut precedes the trim because the marker starts with a newline, which trimming would
    // strip from a text opening with it.
    if (size_t at = s.find(referencedFilesMarker); at != std::string_view::npos) s = s.substr(0, at);
    std::string_view t = TextClean::trim(s);
    if (t.empty() || isCommand(t) || !PromptFilter::isReal(t)) return std::nullopt;
    for (std::string_view marker : contextMarkers)
        if (t.starts_with(marker)) return std::nullopt;
    return std::string(t);
}

}  // namespace ludrel::GeminiPrompt
