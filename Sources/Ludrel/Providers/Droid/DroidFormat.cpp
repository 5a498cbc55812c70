/*
 * Turns Droid's loosely shaped JSON into plain values: settings, model names, block lists, result
 * texts, edit texts and paths. The settings reader alone touches a file; the rest works on its
 * arguments and keeps no state between calls. Most lookups try several spellings of a key in a
 * fixed order, so the order of each list decides which value wins. A shape that fits nothing gives
 * an empty value or none, never an error.
 */
#include "Ludrel/Providers/Droid/DroidFormat.h"

#include <algorithm>

#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Providers/Kit/TokenCount.h"

namespace ludrel::DroidFormat {

namespace {

// A key present with an empty text ends the search, unlike in filePath: an edit whose old text is
// "" keeps it and does not fall through to the next spelling.
std::string firstText(const JSONObject& args, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (auto s = args.str(key)) return *s;
    return {};
}

int64_t positive(const JSONObject& o, std::string_view key) { return TokenCount::looseMember(o, key).value_or(0); }

std::string lowercasedASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// `from` must not be empty, since an empty one matches everywhere and the loop would not end.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos;) {
        s.replace(at, from.size(), to);
        // Goes on after the inserted text, which is not searched again: one pass of "--" to "-"
        // turns "---" into "--", so modelName repeats the pass until no pair is left.
        at += to.size();
    }
}

}  // namespace

const std::unordered_set<std::string>& writeTools() {
    static const std::unordered_set<std::string> names = {"Create", "Edit", "MultiEdit", "Write", "ApplyPatch"};
    return names;
}
const std::unordered_set<std::string>& searchTools() {
    static const std::unordered_set<std::string> names = {"WebSearch", "web_search"};
    return names;
}
const std::unordered_set<std::string>& fetchTools() {
    static const std::unordered_set<std::string> names = {"FetchUrl", "WebFetch", "fetch_url"};
    return names;
}

std::optional<Settings> settings(const std::string& path) {
    std::error_code why;
    return settings(path, why);
}

std::optional<Settings> settings(const std::string& path, std::error_code& why) {
    auto json = FS::readJSON(path, why);
    if (!json || !json->object()) return std::nullopt;
    const JSONObject& root = *json->object();
    const JSONObject* defaults = root.dict("sessionDefaultSettings");
    Settings s;
    s.model = root.nonEmpty("model");
    if (!s.model && defaults) s.model = defaults->nonEmpty("model");
    // Unlike the model and the effort, the provider has no fallback in the defaults.
    s.provider = root.nonEmpty("providerLock");
    s.reasoningEffort = root.nonEmpty("reasoningEffort");
    if (!s.reasoningEffort && defaults) s.reasoningEffort = defaults->nonEmpty("reasoningEffort");
    // Without this object `usage` stays unset, which differs from totals of zero.
    if (const JSONObject* u = root.dict("tokenUsage")) {
        TokenUsage usage;
        usage.input = positive(*u, "inputTokens");
        // Read before the output, whose lower bound it is: 100 output with 300 thinking tokens
        // gives 300.
        usage.reasoning = positive(*u, "thinkingTokens");
        // Droid's "outputTokens" is the provider's output count, thinking included; its
        // "thinkingTokens" is the part of it spent thinking, so it is not added again.
        usage.output = std::max(positive(*u, "outputTokens"), usage.reasoning);
        usage.cacheRead = positive(*u, "cacheReadTokens");
        usage.cacheWrite = positive(*u, "cacheCreationTokens");
        s.usage = usage;
    }
    return s;
}

// The steps build on each other. "custom:GLM-4.6 [Provider]-0" loses its prefix, then the bracket
// ("GLM-4.6 -0"), has its space made a dash ("GLM-4.6--0"), the pair joined ("GLM-4.6-0"), the
// final number cut and the case lowered: "glm-4.6".
std::optional<std::string> modelName(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::string t(TextClean::trim(*raw));
    if (t.empty()) return std::nullopt;
    bool custom = false;
    if (t.starts_with("custom:")) {
        t.erase(0, 7);
        custom = true;
    }
    for (;;) {
        size_t open = t.find('[');
        if (open == std::string::npos) break;
        size_t close = t.find(']', open);
        // A bracket never closed stays in the name.
        if (close == std::string::npos) break;
        t.erase(open, close - open + 1);
    }
    replaceAll(t, " ", "-");
    while (t.find("--") != std::string::npos) replaceAll(t, "--", "-");
    size_t b = t.find_first_not_of('-');
    t = b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of('-') - b + 1);
    if (custom) {
        // Cuts a final dash and digits, for custom names only, so a plain "claude-opus-4" keeps
        // its 4. Digits without a dash before them stay, as in "glm4".
        size_t end = t.size(), i = end;
        while (i > 0 && t[i - 1] >= '0' && t[i - 1] <= '9') --i;
        if (i < end && i > 0 && t[i - 1] == '-') t.erase(i - 1);
    }
    if (t.empty()) return std::nullopt;
    return lowercasedASCII(std::move(t));
}

std::vector<JSONObject> blocks(const JSONValue* content) {
    std::vector<JSONObject> out;
    eachBlock(content, [&](const JSONObject& block) { out.push_back(block); });
    return out;
}

std::string resultText(const JSONValue* content) {
    if (!content) return {};
    if (const std::string* s = content->string()) return *s;
    const JSONArray* a = content->array();
    if (!a) return {};
    std::string out;
    // Tracks whether a piece was added, which an empty `out` can't tell: the pieces "" and "a"
    // give "\na".
    bool any = false;
    for (const JSONValue& e : *a) {
        std::optional<std::string> piece;
        if (const std::string* s = e.string()) piece = *s;
        else if (const JSONObject* o = e.object()) piece = o->strView("type") == std::optional<std::string_view>("image") ? "[image]" : o->str("text");
        if (!piece) continue;
        if (any) out += '\n';
        out += *piece;
        any = true;
    }
    return out;
}

std::string oldText(const JSONObject& args) { return firstText(args, {"old_str", "old_string", "oldText", "old_text"}); }
std::string newText(const JSONObject& args) { return firstText(args, {"new_str", "new_string", "newText", "new_text"}); }

std::pair<std::string, std::optional<std::string>> stripReminders(std::string_view text) {
    static constexpr std::string_view open = "<system-reminder>", close = "</system-reminder>";
    std::string t(text);
    std::optional<std::string> model;
    for (;;) {
        size_t start = t.find(open);
        if (start == std::string::npos) break;
        size_t end = t.find(close, start + open.size());
        if (end == std::string::npos) break;
        if (!model) {
            // A view into `t`, so the model must be taken from it before the erase below changes
            // the text.
            std::string_view body = std::string_view(t).substr(start + open.size(), end - start - open.size());
            // The first reminder that yields a model wins; "Model: Opus 4 [x]" gives "Opus 4".
            if (size_t at = body.find("Model: "); at != std::string_view::npos) {
                std::string_view rest = body.substr(at + 7);
                rest = rest.substr(0, rest.find_first_of("\n["));
                if (auto m = trimmedNonEmpty(rest)) model = std::move(m);
            }
        }
        t.erase(start, end + close.size() - start);
    }
    return {std::string(TextClean::trim(t)), model};
}

std::optional<std::string> patchText(const JSONValue* input) {
    if (!input) return std::nullopt;
    if (const std::string* s = input->string()) return *s;
    if (const JSONObject* o = input->object())
        for (std::string_view key : {"patch", "input", "diff"})
            if (auto s = o->nonEmpty(key)) return s;
    return std::nullopt;
}

std::optional<std::string> filePath(const JSONObject& args) {
    for (std::string_view key : pathKeys)
        if (auto s = args.nonEmpty(key)) return s;
    return std::nullopt;
}

// Any tool but ApplyPatch gives at most one path; the name is not checked against writeTools.
std::vector<std::string> writtenPaths(std::string_view tool, const JSONValue* input) {
    if (tool == "ApplyPatch") {
        auto patch = patchText(input);
        if (!patch) return {};
        return CodexPatch::headerPaths(*patch);
    }
    if (const JSONObject* o = input ? input->object() : nullptr)
        if (auto p = filePath(*o)) return {*p};
    return {};
}

}  // namespace ludrel::DroidFormat
