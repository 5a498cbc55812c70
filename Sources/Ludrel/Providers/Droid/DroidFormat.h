#pragma once
// The shapes of Droid's session files: the per-session settings file, a message's content blocks,
// tool-result text, edit and patch arguments, the system-reminder wrapper around injected context,
// and the model names Droid writes. The Amp reader shares the block and edit-text rules.
//
// Pure functions but `settings`, which reads one file; the tool-name sets are made once.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::DroidFormat {

struct Settings {
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<std::string> reasoningEffort;
    std::optional<TokenUsage> usage;
    bool operator==(const Settings&) const = default;
};

// Exact, case-sensitive names.
const std::unordered_set<std::string>& writeTools();   // Create, Edit, MultiEdit, Write, ApplyPatch
const std::unordered_set<std::string>& searchTools();  // WebSearch, web_search
const std::unordered_set<std::string>& fetchTools();   // FetchUrl, WebFetch, fetch_url

// "<id>.settings.json": the model (top level, else "sessionDefaultSettings"), "providerLock",
// the reasoning effort and the token totals of "tokenUsage" (the output counting the thinking once).
// None when unreadable or not an object.
std::optional<Settings> settings(const std::string& path);
// The same, with why the file could not be read as JSON (none where it could, or is not an object).
std::optional<Settings> settings(const std::string& path, std::error_code& why);
// 'Claude Sonnet 4.5 [Anthropic]' -> 'claude-sonnet-4.5'; 'custom:GLM-4.6 [Provider]-0' -> 'glm-4.6'.
std::optional<std::string> modelName(const std::optional<std::string>& raw);
// A text is one text block; a list keeps its object elements; anything else gives none.
std::vector<JSONObject> blocks(const JSONValue* content);
// f(block) for each block of `blocks`, without copying the list's elements.
template <class F>
void eachBlock(const JSONValue* content, F&& f) {
    if (!content) return;
    if (const std::string* s = content->string()) {
        f(JSONObject{{"type", JSONValue("text")}, {"text", JSONValue(*s)}});
    } else if (const JSONArray* a = content->array()) {
        for (const JSONValue& e : *a)
            if (const JSONObject* o = e.object()) f(*o);
    }
}
// The same over a view, each block a view; a text's block lives in the thread's nested parser
// (JSONLine::parseNested) until f returns.
template <class F>
void eachBlock(const JSONView& content, F&& f) {
    if (auto s = content.strView()) {
        const std::string block = JSONText::compact(JSONValue(JSONObject{{"type", JSONValue("text")}, {"text", JSONValue(std::string(*s))}}));
        if (auto view = JSONLine::parseNested(block)) f(*view);
    } else {
        content.eachObject(f);
    }
}
// A text as it is; a list's texts, "text" of objects and "[image]" for image objects, joined with
// "\n"; anything else "".
std::string resultText(const JSONValue* content);
// The first text of "old_str", "old_string", "oldText", "old_text" (resp. the "new" keys), else "".
std::string oldText(const JSONObject& args);
std::string newText(const JSONObject& args);
// The text without its <system-reminder> sections, trimmed, and the model a reminder names
// ("Model: …" up to a line break or "[").
std::pair<std::string, std::optional<std::string>> stripReminders(std::string_view text);
// An ApplyPatch input: a text as it is, else "patch", "input" or "diff" of an object.
std::optional<std::string> patchText(const JSONValue* input);
// The argument keys that may name a tool call's file, in the order filePath tries them.
inline constexpr std::string_view pathKeys[] = {"file_path", "filePath", "path", "target_file"};
// "file_path", "filePath", "path" or "target_file": the first non-empty text.
std::optional<std::string> filePath(const JSONObject& args);
// The paths a write tool's call names, as written (an ApplyPatch envelope's header paths).
std::vector<std::string> writtenPaths(std::string_view tool, const JSONValue* input);

}  // namespace ludrel::DroidFormat
