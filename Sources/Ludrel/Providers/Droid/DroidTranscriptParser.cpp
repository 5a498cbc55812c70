/*
 * Appends transcript items to one builder, record by record. `ingest` picks the handler by record
 * type and then by role, passing the record's time to all items made from it. A user message
 * gathers its texts and images into one closing item, while tool results are added as they are
 * met; an assistant message yields items block by block.
 */
#include "Ludrel/Providers/Droid/DroidTranscriptParser.h"

#include "Ludrel/Providers/Droid/DroidFormat.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

using Kind = TranscriptItem::Kind;

DroidTranscriptParser::DroidTranscriptParser(std::optional<std::string> m) : model(std::move(m)) {
    b.notes.emplace_back(tokenNote);
}

void DroidTranscriptParser::ingest(const JSONObject& r) {
    const std::optional<double> at = DateParse::any(DateParse::value(r.find("timestamp")));
    const auto type = r.strView("type");
    if (!type) return;
    if (*type == "compaction_state") {
        b.add(Kind::system, "Context compacted", {.at = at});
        return;
    }
    if (*type != "message") return;
    const JSONObject* message = r.dict("message");
    if (!message) return;
    const auto role = message->strView("role");
    if (role == std::optional<std::string_view>("user")) user(message->find("content"), at);
    else if (role == std::optional<std::string_view>("assistant")) assistant(message->find("content"), at);
}

void DroidTranscriptParser::user(const JSONValue* content, std::optional<double> at) {
    std::string text;
    bool first = true;
    std::vector<TranscriptImage> images;
    size_t k = 0;
    // Blocks text "a", image, text "b" end as one item with the text "a\nb" and one image. Tool
    // results in the same message come before that item, since it is added after the loop.
    DroidFormat::eachBlock(content, [&](const JSONObject& block) {
        const std::string_view type = block.strView("type").value_or("");
        if (type == "text") {
            // A flag rather than a test for empty text: after an empty first text block, the next
            // one still starts on a new line.
            if (!first) text += '\n';
            text += block.strView("text").value_or("");
            first = false;
        } else if (type == "image") {
            // The item count and the block's index form the image's id: with 5 items so far,
            // images at blocks 0 and 2 become "5-0" and "5-2". `k` therefore advances on blocks of
            // every type.
            TranscriptImage image{std::to_string(b.items().size()) + "-" + std::to_string(k), "image/png", {}, {}, {}};
            const JSONObject* source = block.dict("source");
            if (auto data = source ? source->str("data") : std::nullopt) {
                if (auto media = source->str("media_type")) image.mediaType = std::move(*media);
                image.base64 = std::move(data);
            } else {
                image.note = "pasted image";
            }
            images.push_back(std::move(image));
        } else if (type == "tool_result") {
            std::optional<std::string> id = block.str("tool_use_id");
            if (!id) id = block.str("toolUseId");
            std::optional<bool> err = block.bool_("is_error");
            // Either spelling can mark an error: a false "is_error" still lets "isError" decide,
            // and neither present means no error.
            if (!err || !*err) err = block.bool_("isError");
            b.add(Kind::toolResult, DroidFormat::resultText(block.find("content")),
                  {.at = at, .toolCallID = std::move(id), .isError = err.value_or(false)});
        }
        ++k;
    });
    auto stripped = DroidFormat::stripReminders(text).first;
    const bool real = PromptFilter::isReal(stripped);
    // Text that is no real prompt drops the message unless images came with it; then the item is
    // kept with empty text.
    if (!real && images.empty()) return;
    b.add(Kind::user, real ? stripped : std::string(), {.at = at, .images = std::move(images)});
}

void DroidTranscriptParser::assistant(const JSONValue* content, std::optional<double> at) {
    DroidFormat::eachBlock(content, [&](const JSONObject& block) {
        const std::string_view type = block.strView("type").value_or("");
        if (type == "text") {
            if (auto t = trimmedNonEmpty(block.strView("text").value_or(""))) b.add(Kind::assistant, *t, {.at = at, .model = model});
        } else if (type == "thinking") {
            auto raw = block.strView("thinking");
            if (!raw) raw = block.strView("text");
            if (auto t = trimmedNonEmpty(raw.value_or(""))) b.add(Kind::thinking, *t, {.at = at, .model = model});
        } else if (type == "redacted_thinking") {
            b.add(Kind::thinking, "(Thinking redacted by the model)", {.at = at, .model = model});
        } else if (type == "tool_use") {
            const std::string name = block.str("name").value_or("tool");
            const JSONValue* input = block.find("input");
            b.add(Kind::toolCall, "",
                  {.at = at, .model = model, .toolName = name, .toolCallID = block.str("id"),
                   .toolInput = TesselRender::pretty(input, TesselRender::argumentClip),
                   .toolSummary = ToolSummary::describe(name, input)});
        }
    });
}

}  // namespace ludrel
