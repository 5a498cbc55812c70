/*
 * Turns one log entry at a time into transcript items. ingest() chooses by the entry's type,
 * passes messages on to message(), and that hands replies to assistant(). The state shared between
 * calls is the builder `b` and the current `model`, so entries must come in log order: a model
 * switch or a named reply sets the model that later notes carry. Token counts are attached by item
 * index, so the item has to exist before its usage is attached.
 */
#include "Ludrel/Providers/Pi/PiTranscriptParser.h"

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Providers/Pi/PiBuilder.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

using Kind = TranscriptItem::Kind;

bool isTrue(const JSONObject& o, std::string_view key) { return o.bool_(key).value_or(false); }

}  // namespace

void PiTranscriptParser::ingest(const JSONObject& e) {
    const auto type = e.strView("type");
    if (!type) return;
    const std::optional<double> at = PiBuilder::entryTime(e);
    if (*type == "message") {
        // message() reads the role without checking it, so a message with no string role has to be
        // stopped here.
        if (const JSONObject* m = e.dict("message"); m && m->strView("role")) message(*m, at);
    } else if (*type == "compaction" || *type == "branch_summary") {
        std::string text(*type == "compaction" ? compactionHeading : branchHeading);
        text += e.strView("summary").value_or("");
        // The index add() returns ties the cost of writing the summary to this note, since no
        // reply carries it.
        const int64_t item = b.add(Kind::system, text, {.at = at, .model = model});
        if (const JSONObject* u = e.dict("usage")) b.attachTokens(PiBuilder::tokens(*u), item);
    } else if (*type == "custom_message") {
        if (!isTrue(e, "display")) return;
        const std::string text = PiBuilder::text(e);
        if (auto t = TextClean::trim(text); !t.empty()) b.add(Kind::system, t, {.at = at});
    } else if (*type == "model_change") {
        auto id = e.nonEmpty("modelId");
        // An entry without a model id adds no note and leaves the model known so far in place.
        if (!id) return;
        model = id;
        std::string text = "Model → ";
        if (auto provider = e.strView("provider")) text += std::string(*provider) + "/";
        b.add(Kind::system, text + *id, {.at = at});
    } else if (*type == "usage") {
        const JSONObject* u = e.dict("usage");
        if (!u) return;
        auto named = e.nonEmpty("model");
        const std::string text = "Extra model call (" + std::string(e.strView("kind").value_or("usage")) + ")";
        // The model named here labels this one note only. `model` is left alone, because a side
        // call does not switch the model the session goes on with.
        const int64_t item = b.add(Kind::system, text, {.at = at, .model = named ? named : model});
        b.attachTokens(PiBuilder::tokens(*u), item);
    }
}

void PiTranscriptParser::message(const JSONObject& m, std::optional<double> at) {
    const std::string_view role = *m.strView("role");
    if (role == "user") {
        const std::string text = PiBuilder::text(m);
        std::vector<TranscriptImage> images;
        if (const JSONArray* content = m.arr("content")) {
            // Image ids join the number of items so far with the block's place in the content.
            // With 12 items present, an image in the second block gets "12-1". A message with
            // images always adds an item, so the next message starts from another prefix.
            const std::string prefix = std::to_string(b.items().size()) + "-";
            for (size_t i = 0; i < content->size(); ++i) {
                const JSONObject* block = (*content)[i].object();
                if (!block || block->strView("type") != std::optional<std::string_view>("image")) continue;
                auto data = block->str("data");
                if (!data) continue;
                images.push_back(TranscriptImage{.id = prefix + std::to_string(i),
                                                 .mediaType = block->str("mimeType").value_or("image/png"),
                                                 .base64 = std::move(data)});
            }
        }
        // Text the filter rejects is still added when images came with it; otherwise the images
        // would be lost with it.
        if (PromptFilter::isReal(text) || !images.empty()) b.add(Kind::user, text, {.at = at, .images = std::move(images)});
    } else if (role == "assistant") {
        assistant(m, at);
    } else if (role == "toolResult") {
        std::string text;
        // The flag, not an empty `text`, decides about the line break, so an empty first piece
        // still counts as a piece: "" followed by "a" gives a break and then "a".
        bool first = true;
        for (const JSONObject* block : m.dicts("content")) {
            const auto kind = block->strView("type");
            std::optional<std::string_view> piece;
            if (kind == std::optional<std::string_view>("text")) piece = block->strView("text");
            else if (kind == std::optional<std::string_view>("image")) piece = "[image]";
            if (!piece) continue;
            if (!first) text += '\n';
            text += *piece;
            first = false;
        }
        b.add(Kind::toolResult, text, {.at = at, .toolCallID = m.str("toolCallId"), .isError = isTrue(m, "isError")});
    } else if (role == "bashExecution") {
        const std::string command = m.str("command").value_or("");
        // One log entry becomes two items, a call and its result. Neither carries a call id, so
        // only their order, one right after the other, ties them together.
        b.add(Kind::toolCall, "",
              {.at = at, .toolName = "bash", .toolInput = command, .toolSummary = "$ " + TextClean::oneLine(command, 90)});
        const auto exitCode = m.int_("exitCode");
        // A missing exit code is not a failure by itself; only a cancelled command or a code other
        // than 0 is.
        const bool failed = isTrue(m, "cancelled") || (exitCode && *exitCode != 0);
        b.add(Kind::toolResult, m.strView("output").value_or(""), {.at = at, .isError = failed});
    } else if (role == "custom") {
        if (!isTrue(m, "display")) return;
        const std::string text = PiBuilder::text(m);
        if (auto t = TextClean::trim(text); !t.empty()) b.add(Kind::system, t, {.at = at});
    }
}

void PiTranscriptParser::assistant(const JSONObject& m, std::optional<double> at) {
    // The model that answered goes before the one that was asked for. When the reply names
    // neither, the earlier model stays and labels the items below.
    if (auto named = m.nonEmpty("responseModel")) model = std::move(named);
    else if (auto plain = m.nonEmpty("model")) model = std::move(plain);
    // The index the reply's first item will get, taken before any block is added. The usage below
    // is attached to it.
    const int64_t first = static_cast<int64_t>(b.items().size());
    for (const JSONObject* block : m.dicts("content")) {
        const auto kind = block->strView("type");
        if (!kind) continue;
        if (*kind == "thinking") {
            if (isTrue(*block, "redacted")) {
                b.add(Kind::thinking, "(Thinking redacted by the model)", {.at = at, .model = model});
            } else if (auto s = block->strView("thinking"); s && !TextClean::trim(*s).empty()) {
                b.add(Kind::thinking, TextClean::trim(*s), {.at = at, .model = model});
            }
        } else if (*kind == "text") {
            if (auto s = block->strView("text"); s && !TextClean::trim(*s).empty())
                b.add(Kind::assistant, TextClean::trim(*s), {.at = at, .model = model});
        } else if (*kind == "toolCall") {
            const std::string name = block->str("name").value_or("tool");
            // Taken as any JSON value, not just an object, so arguments of an unexpected shape are
            // still shown.
            const JSONValue* args = block->find("arguments");
            b.add(Kind::toolCall, "",
                  {.at = at, .model = model, .toolName = name, .toolCallID = block->str("id"),
                   .toolInput = args ? JSONText::pretty(*args) : std::string(), .toolSummary = ToolSummary::describe(name, args)});
        }
    }
    if (const JSONObject* u = m.dict("usage")) {
        const TokenUsage tokens = PiBuilder::tokens(*u);
        if (!tokens.isZero()) {
            // Thinking that is blank or blocks of unknown type add no item. With 7 items before
            // the reply, `first` is 7 and the size is still 7, so index 7 does not exist yet; this
            // note becomes item 7 and takes the tokens.
            if (static_cast<int64_t>(b.items().size()) == first)
                b.add(Kind::system, "Model call (no output)", {.at = at, .model = model});
            b.attachTokens(tokens, first);
        }
    }
    // The stop notes come after the usage step. Added earlier, an error note would become the item
    // at `first` and take the tokens in place of the "no output" note.
    const auto stop = m.strView("stopReason");
    if (stop == std::optional<std::string_view>("error"))
        b.add(Kind::system, "Error: " + std::string(m.strView("errorMessage").value_or("")), {.at = at, .model = model});
    else if (stop == std::optional<std::string_view>("aborted"))
        b.add(Kind::system, "Interrupted", {.at = at, .model = model});
}

}  // namespace ludrel
