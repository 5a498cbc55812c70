/*
 * Turns transcript records, handed over one JSON object at a time, into typed items in the builder
 * `b`. `ingest` reads the record's type and time and passes it to `user`, `assistant` or `system`,
 * while queued prompts are handled on the spot. Records must arrive in file order, because
 * `assistant` remembers message keys in `lastAssistantItem` and `seenUsage` to tie token usage in
 * one record to an item added by an earlier one. The provider methods at the end run this parser
 * over a session's file, either from a cursor or from the start.
 */
#include "Ludrel/Providers/Claude/ClaudeTranscriptParser.h"

#include <string>
#include <vector>

#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ResumableJSONL.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

using Kind = TranscriptItem::Kind;

bool flag(const JSONObject& o, std::string_view key) { return o.bool_(key).value_or(false); }

// Makes placeholder images that carry only a label, with no base64 data. Ids restart at 0 on each
// call, so two labels with prefix "n" give "n0" and "n1"; callers that mix these with other images
// need a prefix that can't collide.
std::vector<TranscriptImage> labelImages(const std::vector<std::string>& labels, std::string_view prefix) {
    std::vector<TranscriptImage> out;
    for (size_t i = 0; i < labels.size(); ++i) {
        TranscriptImage image;
        image.id = std::string(prefix) + std::to_string(i);
        image.mediaType = "image/png";
        image.note = labels[i];
        out.push_back(std::move(image));
    }
    return out;
}

}  // namespace

void ClaudeTranscriptParser::ingest(const JSONObject& record) {
    auto type = record.strView("type");
    if (!type) return;
    std::optional<double> at;
    // A record with no timestamp is still ingested; its items just carry no time.
    if (auto ts = record.strView("timestamp")) at = DateParse::iso(*ts);
    if (*type == "user") user(record, at);
    else if (*type == "assistant") assistant(record, at);
    else if (*type == "system") system(record, at);
    else if (*type == "attachment") {
        const JSONObject* a = record.dict("attachment");
        // A missing type compares unequal to the string, so it is rejected here along with other
        // attachment kinds.
        if (!a || a->strView("type") != std::string_view("queued_command")) return;
        auto prompt = a->strView("prompt");
        if (!prompt) return;
        const std::string_view trimmed = TextClean::trim(*prompt);
        if (trimmed.empty() || !PromptFilter::isReal(trimmed)) return;
        b.add(Kind::user, trimmed, {.at = at});
    }
}

void ClaudeTranscriptParser::user(const JSONObject& record, std::optional<double> at) {
    // Checked before the compact summary flag, so a record with both flags adds nothing.
    if (flag(record, "isMeta")) return;
    const JSONObject* message = record.dict("message");
    if (flag(record, "isCompactSummary")) {
        b.add(Kind::system, std::string(compactHeading) + ClaudeProvider::text(message), {.at = at});
        return;
    }
    const JSONValue* content = message ? message->find("content") : nullptr;
    if (content && content->isString()) {
        // Plain string content: real text or a single image label is enough to keep the prompt.
        PromptFilter::Stripped stripped = PromptFilter::stripImageAnnotations(*content->string());
        if (PromptFilter::isReal(stripped.text) || !stripped.images.empty())
            b.add(Kind::user, stripped.text, {.at = at, .images = labelImages(stripped.images, "n")});
        return;
    }
    // The views point into `record`, which outlives this call. Text and images are gathered for
    // one user item added after the loop, whereas tool results are added inside it and so come
    // before that item.
    std::vector<std::string_view> texts;
    std::vector<TranscriptImage> images;
    if (const JSONArray* blocks = content ? content->array() : nullptr) {
        for (size_t position = 0; position < blocks->size(); ++position) {
            const JSONObject* block = (*blocks)[position].object();
            if (!block) continue;
            auto blockType = block->strView("type");
            if (!blockType) continue;
            if (*blockType == "text") {
                texts.push_back(block->strView("text").value_or(""));
            } else if (*blockType == "image") {
                const JSONObject* source = block->dict("source");
                if (!source || source->strView("type") != std::string_view("base64")) continue;
                auto data = source->str("data");
                if (!data) continue;
                TranscriptImage image;
                // Item count plus block index: with 5 items so far, an image in block 2 gets
                // "5-2". The index alone separates images of one record, since the count moves
                // only when a tool result is added between them.
                image.id = std::to_string(b.items().size()) + "-" + std::to_string(position);
                image.mediaType = source->str("media_type").value_or("image/png");
                image.base64 = std::move(data);
                images.push_back(std::move(image));
            } else if (*blockType == "tool_result") {
                b.add(Kind::toolResult, ClaudeProvider::flattenToolResult(block->find("content")),
                      {.at = at, .toolCallID = block->str("tool_use_id"), .isError = flag(*block, "is_error")});
            }
        }
    }
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += '\n';
        joined += texts[i];
    }
    // Stripping after the join numbers the labels across all text blocks in one run, so their
    // "note" ids stay distinct.
    PromptFilter::Stripped stripped = PromptFilter::stripImageAnnotations(joined);
    for (TranscriptImage& image : labelImages(stripped.images, "note")) images.push_back(std::move(image));
    // Text that isn't a real prompt is blanked instead of ending the method, so images sent with
    // it still get an item. A record holding only tool results ends up with neither and adds no
    // user item.
    std::string text = PromptFilter::isReal(stripped.text) ? std::move(stripped.text) : std::string();
    if (!text.empty() || !images.empty()) b.add(Kind::user, text, {.at = at, .images = std::move(images)});
}

void ClaudeTranscriptParser::assistant(const JSONObject& record, std::optional<double> at) {
    const JSONObject* message = record.dict("message");
    if (!message) return;
    std::optional<std::string> model = message->str("model");
    if (model == "<synthetic>") model.reset();
    // Several records can share this key; a missing half is left empty, as in "m1|". Usage is
    // counted once per key.
    const std::string key =
        std::string(message->strView("id").value_or("")) + "|" + std::string(record.strView("requestId").value_or(""));

    // First text or tool call item of this record, the one that will carry its tokens. Thinking
    // items never become the anchor.
    std::optional<int64_t> anchor;
    const JSONValue* content = message->find("content");
    if (content && content->isString()) {
        const std::string_view trimmed = TextClean::trim(*content->string());
        if (!trimmed.empty()) anchor = b.add(Kind::assistant, trimmed, {.at = at, .model = model});
    }
    if (content && content->isArray()) {
        for (const JSONObject* block : content->dicts()) {
            auto blockType = block->strView("type");
            if (!blockType) continue;
            if (*blockType == "text") {
                const std::string_view trimmed = TextClean::trim(block->strView("text").value_or(""));
                if (trimmed.empty()) continue;
                const int64_t id = b.add(Kind::assistant, trimmed, {.at = at, .model = model});
                if (!anchor) anchor = id;
            } else if (*blockType == "thinking") {
                const std::string_view trimmed = TextClean::trim(block->strView("thinking").value_or(""));
                if (!trimmed.empty()) b.add(Kind::thinking, trimmed, {.at = at, .model = model});
            } else if (*blockType == "redacted_thinking") {
                b.add(Kind::thinking, redactedThinking, {.at = at, .model = model});
            } else if (*blockType == "tool_use") {
                const std::string name = block->str("name").value_or("tool");
                const JSONValue* input = block->find("input");
                // The item's text stays empty because the details sit in the tool fields. The call
                // id is what pairs it with the result that `user` adds under the same
                // `toolCallID`.
                const int64_t id = b.add(Kind::toolCall, "",
                                         {.at = at,
                                          .model = model,
                                          .toolName = name,
                                          .toolCallID = block->str("id"),
                                          .toolInput = input ? JSONText::pretty(*input) : std::string(),
                                          .toolSummary = ToolSummary::describe(name, input)});
                if (!anchor) anchor = id;
            }
        }
    }
    if (const JSONObject* usage = message->dict("usage")) {
        // With no anchor here, usage falls back to the item remembered from an earlier record with
        // the same key.
        std::optional<int64_t> target = anchor;
        if (!target) {
            if (auto it = lastAssistantItem.find(key); it != lastAssistantItem.end()) target = it->second;
        }
        // The target is tested first so that a key isn't marked as seen while there is nothing to
        // attach to. Say "m1|r1" arrives as thinking, then as text item 7, then as a tool call,
        // each with usage: the first attaches nothing, the second puts the tokens on 7, and the
        // third is skipped as a repeat.
        if (target && seenUsage.insert(key)) b.attachTokens(ClaudeBuilder::tokens(*usage), *target);
    }
    if (anchor) lastAssistantItem[key] = *anchor;
}

// Drops the hint only when it ends the text: "Did X. (disable recaps in /config)" becomes "Did
// X.", while a hint quoted mid-sentence stays.
std::string ClaudeTranscriptParser::withoutRecapHint(std::string_view content) {
    static constexpr std::string_view hint = "(disable recaps in /config)";
    std::string_view text = TextClean::trim(content);
    const size_t at = text.rfind(hint);
    if (at != std::string_view::npos && TextClean::trim(text.substr(at + hint.size())).empty()) {
        // The white space before the hint goes with it.
        std::string_view before = text.substr(0, at);
        const std::string_view kept = TextClean::trim(before);
        // The pointer difference is the offset of `kept` inside `before`, which relies on `trim`
        // returning a view into the same buffer. For "Did X. " that is offset 0 plus 6 characters.
        text = before.substr(0, static_cast<size_t>(kept.data() - before.data()) + kept.size());
    }
    return std::string(text);
}

// Subtypes not listed here add nothing.
void ClaudeTranscriptParser::system(const JSONObject& record, std::optional<double> at) {
    auto subtype = record.strView("subtype");
    if (!subtype) return;
    if (*subtype == "compact_boundary") {
        b.add(Kind::system, "Context compacted", {.at = at});
    } else if (*subtype == "informational") {
        const std::string_view trimmed = TextClean::trim(record.strView("content").value_or(""));
        if (!trimmed.empty()) b.add(Kind::system, trimmed, {.at = at});
    } else if (*subtype == "away_summary") {
        const std::string recap = withoutRecapHint(record.strView("content").value_or(""));
        if (!recap.empty()) b.addRecap(recap, at);
    } else if (*subtype == "model_refusal_fallback") {
        // A missing model name shows as "?", so the line still appears when only one side is
        // known.
        b.add(Kind::system,
              "Model fallback: " + record.str("originalModel").value_or("?") + " → " +
                  record.str("fallbackModel").value_or("?"),
              {.at = at});
    }
}

// ---------------------------------------------------------------- the reader's transcript operations

TranscriptRead ClaudeProvider::transcriptResuming(const SessionSummary& session, const ProviderContext&,
                                                  const std::optional<TranscriptCursor>& resuming) const {
    // The lambda supplies a new parser, with empty key lookups, whenever the reader asks for one.
    ResumableJSONL::Read read = ResumableJSONL::transcript(session.storage.path, resuming, [] { return ClaudeTranscriptParser{}; });
    return TranscriptRead{std::move(read.transcript), std::move(read.cursor)};
}

// Passing no cursor reads without a resume point; the cursor that comes back is discarded.
Transcript ClaudeProvider::transcript(const SessionSummary& session, const ProviderContext& ctx) const {
    return transcriptResuming(session, ctx, std::nullopt).transcript;
}

}  // namespace ludrel
