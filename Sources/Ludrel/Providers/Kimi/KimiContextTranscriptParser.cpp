/*
 * Turns each chat message into transcript items, appended to one TranscriptBuilder in the order
 * the messages are fed. An assistant message may give several items, its content before its tool
 * calls. Messages depend on earlier ones only through the item count used in image ids.
 */
#include "Ludrel/Providers/Kimi/KimiContextTranscriptParser.h"

#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Providers/Kimi/KimiEvents.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using Kind = TranscriptItem::Kind;

void KimiContextTranscriptParser::ingest(const JSONObject& m) {
    const auto role = m.strView("role");
    if (!role) return;
    if (*role == "user") {
        const JSONValue* content = m.find("content");
        const std::string text = KimiBuilder::inputText(content);
        std::vector<TranscriptImage> images = KimiEvents::images(content);
        // Text the filter rejects is still kept when an image comes with it.
        if (!PromptFilter::isReal(text) && images.empty()) return;
        // The item count before this message keeps equal image ids of different messages apart:
        // after 7 items, id "x" becomes "7-x".
        const std::string prefix = std::to_string(b_.items().size()) + "-";
        for (TranscriptImage& image : images) image.id = prefix + image.id;
        b_.add(Kind::user, text, {.images = std::move(images)});
    } else if (*role == "assistant") {
        // Content is either an array of parts or one plain text. Parts of other types, and texts
        // blank after trimming, give no item.
        if (const JSONArray* parts = m.arr("content")) {
            for (const JSONValue& v : *parts) {
                const JSONObject* part = v.object();
                if (!part) continue;
                const auto type = part->strView("type");
                if (type == std::optional<std::string_view>("think")) {
                    if (auto t = part->strView("think"); t && !TextClean::trim(*t).empty())
                        b_.add(Kind::thinking, TextClean::trim(*t), {.model = model_});
                } else if (type == std::optional<std::string_view>("text")) {
                    if (auto t = part->strView("text"); t && !TextClean::trim(*t).empty())
                        b_.add(Kind::assistant, TextClean::trim(*t), {.model = model_});
                }
            }
        } else if (auto t = m.strView("content"); t && !TextClean::trim(*t).empty()) {
            b_.add(Kind::assistant, TextClean::trim(*t), {.model = model_});
        }
        for (const JSONObject* call : m.dicts("tool_calls")) {
            const JSONObject* function = call->dict("function");
            const std::string name = function ? function->str("name").value_or("tool") : "tool";
            const std::string args = function ? function->str("arguments").value_or("") : "";
            std::optional<JSONValue> input = JSONText::parse(args);
            // The shown text is settled before the fallback below replaces the input. Arguments
            // cut short, such as {"path":"a, are thus shown as they stand, and the summary gets
            // them as a JSON text value.
            std::string shown = input ? JSONText::pretty(*input) : args;
            if (!input) input = JSONValue(args);
            b_.add(Kind::toolCall, "",
                   {.model = model_,
                    .toolName = name,
                    .toolCallID = call->str("id"),
                    .toolInput = std::move(shown),
                    .toolSummary = ToolSummary::describe(name, input)});
        }
    } else if (*role == "tool") {
        // Added without a check for blank output, so a result with nothing to show still appears
        // under its call's id.
        b_.add(Kind::toolResult, KimiEvents::outputText(m.find("content")), {.toolCallID = m.str("tool_call_id")});
    }
}

}  // namespace ludrel
