/*
 * Sorts chat records by type and appends what each one shows to the shared builder b. ingest is
 * the single entry: it drops repeats and hides copied records first, so the private handlers see
 * only new records of this session. Records have to come in their stored order, because the branch
 * note counts the copies met so far and a reply's usage is placed by the number of items already
 * built.
 */
#include "Ludrel/Providers/Qwen/QwenTranscriptParser.h"

#include "Ludrel/Providers/Gemini/GeminiParts.h"
#include "Ludrel/Providers/Gemini/GeminiTokens.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Providers/Qwen/QwenText.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

using Kind = TranscriptItem::Kind;

// "displayText" of the record's "systemPayload", when it is a text.
std::optional<std::string> displayText(const JSONObject& r) {
    const JSONObject* payload = r.dict("systemPayload");
    return payload ? payload->str("displayText") : std::nullopt;
}

}  // namespace

void QwenTranscriptParser::ingest(const JSONObject& r) {
    // The insert comes last in the condition, so a record with a missing or empty uuid is neither
    // remembered nor taken for a repeat. Testing this before the fork check keeps a repeated copy
    // from being counted twice.
    if (auto uuid = r.strView("uuid"); uuid && !uuid->empty() && !seen.insert(*uuid)) return;
    if (const JSONObject* fork = r.dict("forkedFrom")) {
        ++inherited;
        // The first copy that carries a session id names the origin; later copies only raise the
        // count.
        if (!branchedFrom) branchedFrom = fork->nonEmpty("sessionId");
        return;
    }
    std::optional<double> at;
    if (auto ts = r.strView("timestamp")) at = DateParse::iso(*ts);
    // The note waits for the first record that is not a copy, so that its count covers the whole
    // run of copies before it. The flag keeps it to one note.
    if (inherited > 0 && !announced) {
        announced = true;
        b.add(Kind::system, "Branched from session " + branchedFrom.value_or("?") + " — " + std::to_string(inherited) +
                                " copied records are hidden.");
    }
    // dict only tests that the message is an object; the handlers need the same member as a
    // JSONValue. They get null when it is missing or of another type.
    const JSONValue* message = r.dict("message") ? r.find("message") : nullptr;
    const auto type = r.strView("type");
    if (!type) return;
    if (*type == "user") user(r, message, at);
    else if (*type == "assistant") assistant(r, message, at);
    else if (*type == "tool_result") toolResult(r, message, at);
    else if (*type == "system") system(r, at);
}

void QwenTranscriptParser::user(const JSONObject& r, const JSONValue* message, std::optional<double> at) {
    const auto subtype = r.strView("subtype");
    // With a subtype other than the mid-turn one, the record becomes a system note and its images
    // are not read.
    if (subtype && !QwenText::isPromptSubtype(*subtype)) {
        // A launch prompt is taken from the message itself; other subtypes prefer displayText and
        // fall back to the message.
        const std::string text = *subtype == "agent_launch_prompt" ? GeminiParts::text(message)
                                                                   : displayText(r).value_or(GeminiParts::text(message));
        const std::string_view t = TextClean::trim(text);
        if (t.empty()) return;
        b.add(Kind::system, *subtype == "agent_launch_prompt" ? "Task:\n\n" + std::string(t) : std::string(t), {.at = at});
        return;
    }
    // The label uses the item count before this record adds anything: with twelve items built it
    // is "q12".
    std::vector<TranscriptImage> images = GeminiParts::images(message, "q" + std::to_string(b.items().size()));
    const std::optional<std::string> shown = displayText(r);
    const std::string text = shown ? *shown : GeminiParts::text(message);
    const auto provenance = r.strView("provenance");
    // A missing provenance counts as a real user. The images are moved only in the branch that
    // returns, so they are still whole for the fallback below when the text turns out not to be a
    // prompt.
    if (!provenance || *provenance == "real_user") {
        if (auto p = QwenText::prompt(text)) {
            b.add(Kind::user, *p, {.at = at, .images = std::move(images)});
            return;
        }
    }
    // Text that is no prompt ends here. Images keep the item a user one, with empty text; without
    // images the trimmed text becomes a system note.
    if (!images.empty()) {
        b.add(Kind::user, "", {.at = at, .images = std::move(images)});
    } else if (auto t = TextClean::trim(text); !t.empty()) {
        b.add(Kind::system, t, {.at = at});
    }
}

void QwenTranscriptParser::assistant(const JSONObject& r, const JSONValue* message, std::optional<double> at) {
    const std::optional<std::string> model = r.nonEmpty("model");
    // The index this reply's first item will take, needed below to place the usage.
    const int64_t first = static_cast<int64_t>(b.items().size());
    for (const std::string& thought : GeminiParts::thoughts(message)) b.add(Kind::thinking, thought, {.at = at, .model = model});
    const std::string reply = GeminiParts::text(message);
    if (auto t = TextClean::trim(reply); !t.empty()) b.add(Kind::assistant, t, {.at = at, .model = model});
    for (const JSONObject& part : GeminiParts::functionCalls(message)) {
        const std::string name = part.nonEmpty("name").value_or("tool");
        // May be null for a call without arguments: the input is then empty, and the null goes on
        // to ToolSummary::describe.
        const JSONValue* args = part.find("args");
        b.add(Kind::toolCall, "",
              {.at = at, .model = model, .toolName = name, .toolCallID = part.str("id"),
               .toolInput = args ? JSONText::pretty(*args) : std::string(), .toolSummary = ToolSummary::describe(name, args)});
    }
    const JSONObject* usage = r.dict("usageMetadata");
    if (!usage || b.items().empty()) return;
    // With 5 items before and 3 added, 8 > 5 picks index 5, the reply's first item. If the record
    // added nothing, 5 > 5 fails and the usage goes to index 4, the last earlier item. The empty
    // check above keeps this from becoming -1.
    const int64_t target = static_cast<int64_t>(b.items().size()) > first ? first : static_cast<int64_t>(b.items().size()) - 1;
    b.attachTokens(GeminiTokens::fromUsageMetadata(*usage, true), target);
}

void QwenTranscriptParser::toolResult(const JSONObject& r, const JSONValue* message, std::optional<double> at) {
    const JSONObject* result = r.dict("toolCallResult");
    const std::vector<JSONObject> responses = GeminiParts::functionResponses(message);
    std::string text = GeminiParts::toolResultText(message);
    // The message's own text comes first, then resultDisplay, then the error; each is tried only
    // while the text is still empty.
    if (text.empty() && result)
        if (auto shown = result->str("resultDisplay")) text = std::move(*shown);
    if (text.empty() && result) {
        // The error may be an object with a message or a plain text. In any other form the text
        // stays empty, and the item is still added.
        if (const JSONObject* error = result->dict("error")) text = error->str("message").value_or("");
        else text = result->str("error").value_or("");
    }
    std::optional<std::string> name = responses.empty() ? std::nullopt : responses.front().str("name");
    // The result's callId wins over the id of the first function response, which is only the
    // fallback.
    std::optional<std::string> id = result ? result->nonEmpty("callId") : std::nullopt;
    if (!id && !responses.empty()) id = responses.front().str("id");
    b.add(Kind::toolResult, text, {.at = at, .toolName = std::move(name), .toolCallID = std::move(id), .isError = QwenText::failed(result)});
}

void QwenTranscriptParser::system(const JSONObject& r, std::optional<double> at) {
    const auto subtype = r.strView("subtype");
    if (!subtype) return;
    const JSONObject* payload = r.dict("systemPayload");
    if (*subtype == "custom_title") {
        if (auto title = payload ? payload->nonEmpty("customTitle") : std::nullopt)
            b.add(Kind::system, "Titled “" + *title + "”", {.at = at});
    } else if (*subtype == "chat_compression") {
        b.add(Kind::system, "Context compressed", {.at = at});
    } else if (*subtype == "rewind") {
        b.add(Kind::system, "Conversation rewound — later rows may belong to an abandoned branch", {.at = at});
    } else if (*subtype == "slash_command") {
        // Both sides are optionals, so a missing phase also differs from "invocation" and is
        // skipped.
        if (!payload || payload->strView("phase") != std::optional<std::string_view>("invocation")) return;
        if (auto command = payload->nonEmpty("rawCommand")) b.add(Kind::system, *command, {.at = at});
    }
}

}  // namespace ludrel
