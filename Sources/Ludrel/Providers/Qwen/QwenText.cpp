/*
 * Stateless string tests and mappings for values taken from Qwen records. Text is cleaned before
 * its opening is tested, tool results in either JSON representation are judged by one shared
 * template, and a session's source is matched exactly by one function but without regard to case
 * by the other.
 */
#include "Ludrel/Providers/Qwen/QwenText.h"

#include <array>

#include "Ludrel/Providers/Gemini/GeminiPrompt.h"
#include "Ludrel/Util/SearchText.h"

namespace ludrel::QwenText {

namespace {

// The last entry has no closing bracket, so it also matches a tag with attributes or a longer
// name; the other four need the bare tag.
constexpr std::array<std::string_view, 5> injectedPrefixes = {"<system-reminder>", "<notification>", "<task-notification>",
                                                              "<cron>", "<background_task"};
constexpr std::array<std::string_view, 7> programmaticSources = {"cron",    "sdk",        "channel", "workflow",
                                                                 "sub_session", "automation", "schedule"};

template <class Result>
bool failedOf(const Result& r) {
    // A text status settles it alone: {"status":"success","error":"x"} is not a failure.
    if (auto status = r->strView("status")) return *status == "error";
    const auto error = r->find("error");
    return error && !error->isNull();
}

}  // namespace

std::optional<std::string> prompt(std::string_view text) {
    auto cleaned = GeminiPrompt::clean(text);
    if (!cleaned) return std::nullopt;
    for (std::string_view prefix : injectedPrefixes)
        if (cleaned->starts_with(prefix)) return std::nullopt;
    return cleaned;
}

// A null result short-circuits to false; QwenTranscriptParser::toolResult relies on this for
// records without one.
bool failed(const JSONObject* result) { return result && failedOf(result); }
bool failed(const JSONView& result) { return result && failedOf(result); }

bool isProgrammatic(const std::optional<std::string>& sourceType) {
    if (!sourceType) return false;
    for (std::string_view s : programmaticSources)
        if (*sourceType == s) return true;
    return false;
}

std::string sourceLabel(const std::optional<std::string>& sourceType) {
    const std::string t = SearchText::lowercased(sourceType.value_or(""));
    if (t.empty() || t == "cli" || t == "tui" || t == "interactive") return "CLI";
    if (t == "vscode" || t == "vscode-ide-companion" || t == "ide") return "VS Code";
    if (t == "acp" || t == "zed") return "ACP";
    if (t == "serve" || t == "web" || t == "webui" || t == "web_shell") return "Web";
    // The empty string has already returned "CLI", so label[0] exists here. "sub_session" becomes
    // "Sub_session".
    std::string label = t;
    if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

bool isPromptSubtype(std::string_view subtype) { return subtype == "mid_turn_user_message"; }

}  // namespace ludrel::QwenText
