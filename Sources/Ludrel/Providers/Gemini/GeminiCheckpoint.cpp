/*
 * Reads a saved chat file whole and makes either a summary or a transcript of it. Both load the
 * entries with `history` and cut them with `conversation`, so counts and items start at the same
 * first prompt. No state is kept between calls; each one reads the file again.
 */
#include "Ludrel/Providers/Gemini/GeminiCheckpoint.h"

#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Gemini/GeminiPrompt.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GeminiCheckpoint {

namespace {

constexpr size_t prefixLength = 11;  // "checkpoint-"

std::string fileStem(const std::string& path) {
    // Without a slash, `rfind` gives npos, and npos + 1 wraps to 0, so the whole path is taken as
    // the name.
    std::string name = path.substr(path.rfind('/') + 1);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

bool isUser(const JSONObject& content) { return content.strView("role") == std::optional<std::string_view>("user"); }

std::optional<std::string> promptOf(const JSONObject& content) {
    const JSONValue* parts = content.find("parts");
    // Tool results come back under the user role too, so an entry holding any is not taken as a
    // prompt.
    if (!GeminiParts::functionResponses(parts).empty()) return std::nullopt;
    return GeminiPrompt::clean(GeminiParts::text(parts));
}

}  // namespace

std::vector<JSONObject> history(const std::string& path) {
    std::vector<JSONObject> out;
    auto json = FS::readJSON(path);
    if (!json) return out;
    const JSONArray* list = json->array();
    // The file may be a bare list or an object with the list under "history"; an object without it
    // leaves `list` null. An unreadable file or another shape gives an empty result, and list
    // entries that are not objects are dropped.
    if (const JSONObject* o = json->object()) list = o->arr("history");
    if (!list) return out;
    for (const JSONValue& v : *list)
        if (const JSONObject* c = v.object()) out.push_back(*c);
    return out;
}

std::vector<JSONObject> conversation(const std::vector<JSONObject>& history) {
    // Entries before the first real prompt are left out: if entries 0 and 1 hold none and entry 2
    // does, the result starts at entry 2. With no prompt at all it is empty.
    for (size_t i = 0; i < history.size(); ++i)
        if (isUser(history[i]) && promptOf(history[i])) return {history.begin() + static_cast<std::ptrdiff_t>(i), history.end()};
    return {};
}

std::string tag(const std::string& path) {
    const std::string stem = fileStem(path);
    // Cuts by length without comparing the prefix: "checkpoint-my%20chat.json" gives "my%20chat",
    // decoded to "my chat". A stem of 11 characters or fewer gives an empty tag, and a failed
    // decoding keeps the raw text.
    const std::string raw = stem.size() > prefixLength ? stem.substr(prefixLength) : std::string();
    return PercentEncoding::decode(raw).value_or(raw);
}

std::optional<SessionSummary> summary(const std::string& path, const GeminiProjectDir& project, AgentID agent) {
    const std::vector<JSONObject> all = history(path);
    if (all.empty()) return std::nullopt;
    const std::string folder = project.path.substr(project.path.rfind('/') + 1);
    SessionSummary s(agent, folder + "/" + fileStem(path), StorageRef::file(path));
    SearchCorpus corpus(24000);
    for (const JSONObject& content : conversation(all)) {
        const JSONValue* parts = content.find("parts");
        if (isUser(content)) {
            if (auto prompt = promptOf(content)) {
                ++s.promptCount;
                // The first prompt is set once, while the last is overwritten by each later one,
                // so a single prompt fills both.
                if (!s.firstPrompt) s.firstPrompt = std::string(TextClean::prefixCharacters(*prompt, 2000));
                s.lastPrompt = std::string(TextClean::prefixCharacters(*prompt, 600));
                corpus.add(*prompt);
            }
            continue;
        }
        // Text and calls are counted apart: an entry with no text and two calls adds nothing to
        // the messages and 2 to the tool calls.
        if (!TextClean::trim(GeminiParts::text(parts)).empty()) ++s.messageCount;
        s.toolCallCount += static_cast<int64_t>(GeminiParts::functionCalls(parts).size());
    }
    const std::string t = tag(path);
    s.customTitle = t;
    s.cwd = project.cwd;
    s.source = std::string(source);
    if (auto fp = FileFingerprint::of(path)) {
        s.updatedAt = fp->mtime();
        s.sizeBytes = fp->size;
    }
    s.createdAt = FS::created(path);
    // Follows the fingerprint, which supplies the time used when no creation time is known.
    if (!s.createdAt) s.createdAt = s.updatedAt;
    s.extras[std::string(source)] = "/chat resume " + t;
    corpus.add(t);
    corpus.add(project.cwd);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

Transcript transcript(const std::string& path) {
    using Kind = TranscriptItem::Kind;
    TranscriptBuilder b;
    const std::vector<JSONObject> contents = conversation(history(path));
    for (size_t k = 0; k < contents.size(); ++k) {
        const JSONObject& content = contents[k];
        const JSONValue* parts = content.find("parts");
        if (isUser(content)) {
            for (const JSONObject& response : GeminiParts::functionResponses(parts)) {
                // Each response is wrapped in a list of its own, so that the text read from it
                // belongs to that response and not to the others in the same entry.
                const JSONValue one(JSONArray{JSONValue(JSONObject{{"functionResponse", JSONValue(response)}})});
                b.add(Kind::toolResult, GeminiParts::toolResultText(&one), {.toolName = response.str("name"), .toolCallID = response.str("id")});
            }
            if (auto prompt = GeminiPrompt::clean(GeminiParts::text(parts)))
                b.add(Kind::user, *prompt, {.images = GeminiParts::images(parts, "c" + std::to_string(k))});
            continue;
        }
        // An entry's items come out as thoughts, then text, then calls, whatever the order of its
        // parts.
        for (const auto& thought : GeminiParts::thoughts(parts)) b.add(Kind::thinking, thought);
        const std::string text = GeminiParts::text(parts);
        if (auto t = TextClean::trim(text); !t.empty()) b.add(Kind::assistant, t);
        for (const JSONObject& call : GeminiParts::functionCalls(parts)) {
            const std::string name = call.str("name").value_or("tool");
            const JSONValue* args = call.find("args");
            b.add(Kind::toolCall, "",
                  {.toolName = name, .toolCallID = call.str("id"), .toolInput = args ? JSONText::pretty(*args) : std::string(),
                   .toolSummary = ToolSummary::describe(name, args)});
        }
    }
    b.notes.push_back(std::string(note));
    return b.build();
}

}  // namespace ludrel::GeminiCheckpoint
