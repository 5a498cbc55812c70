/*
 * Folds log records, one at a time, into a flat stream of events handed to a callback. Each record
 * is read in one of two forms: a "message" object that names a type goes to the older-form rules,
 * and anything else is judged by its own top-level "type". The only state carried between records
 * is the caller's open tool call, whose argument text may still be growing. Records must therefore
 * be applied in log order, with a flush after the last one; the whole-file reader does both.
 */
#include "Ludrel/Providers/Kimi/KimiEvents.h"

#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel::KimiEvents {

namespace {

// Stands in for a missing object, so that lookups can be chained and simply find nothing. It is
// handed out by reference, so it has to outlive every call.
const JSONObject kEmpty;

const JSONObject& dictOr(const JSONObject* o) { return o ? *o : kEmpty; }

// Matches any type that contains "image", so "image" and "image_url" both count.
bool hasImageType(const JSONObject& o) {
    auto type = o.strView("type");
    return type && type->find("image") != std::string_view::npos;
}

// The keys are taken by position: input, output, cache read, cache write. A table in another order
// would silently swap the counts. A count that is missing counts as 0.
template <size_t N>
TokenUsage tokensOf(const JSONObject& u, const std::string_view (&keys)[N]) {
    TokenUsage t;
    t.input = u.int_(keys[0]).value_or(0);
    t.output = u.int_(keys[1]).value_or(0);
    t.cacheRead = u.int_(keys[2]).value_or(0);
    t.cacheWrite = u.int_(keys[3]).value_or(0);
    return t;
}

constexpr std::string_view kLegacyTokens[] = {"input_other", "output", "input_cache_read", "input_cache_creation"};
constexpr std::string_view kCodeTokens[] = {"inputOther", "output", "inputCacheRead", "inputCacheCreation"};

KimiEvent event(KimiEvent::Kind kind, std::string text, std::optional<double> at) {
    KimiEvent e;
    e.kind = kind;
    e.text = std::move(text);
    e.at = at;
    return e;
}

KimiEvent prompt(const JSONValue* input, std::optional<double> at) {
    KimiEvent e = event(KimiEvent::Kind::prompt, KimiBuilder::inputText(input), at);
    e.images = images(input);
    return e;
}

// The "message" text is used only when the output gives no text: an output of [] with the message
// "done" yields "done". The key of the error flag is passed in because the two record forms spell
// it differently.
KimiEvent result(std::optional<std::string> id, const JSONObject& value, std::string_view errorKey, std::optional<double> at) {
    std::string text = outputText(value.find("output"));
    if (text.empty()) text = value.str("message").value_or("");
    KimiEvent e = event(KimiEvent::Kind::result, std::move(text), at);
    e.id = std::move(id);
    e.isError = value.bool_(errorKey).value_or(false);
    return e;
}

void legacy(std::string_view type, const JSONObject& p, std::optional<double> at, std::optional<KimiCall>& open,
            const Emit& emit) {
    // Runs before the type is examined, so even a type not handled below closes the open call.
    // This puts a call ahead of its result, and a second "ToolCall" in a row cannot overwrite the
    // first unemitted.
    if (type != "ToolCallPart") flush(open, emit);
    if (type == "TurnBegin" || type == "SteerInput") {
        emit(prompt(p.find("user_input"), at));
    } else if (type == "ContentPart") {
        const auto kind = p.strView("type");
        if (kind == std::optional<std::string_view>("text")) {
            if (auto t = p.str("text"); t && !t->empty()) emit(event(KimiEvent::Kind::text, std::move(*t), at));
        } else if (kind == std::optional<std::string_view>("think")) {
            if (auto t = p.str("think"); t && !t->empty()) emit(event(KimiEvent::Kind::think, std::move(*t), at));
        }
    } else if (type == "ToolCall") {
        const JSONObject& function = dictOr(p.dict("function"));
        // Nothing is emitted yet, as the arguments here may be only the beginning: "{\"a\":"
        // followed by a piece "1}" becomes "{\"a\":1}". The call keeps this record's time, not
        // that of its last piece.
        open = KimiCall{p.str("id").value_or(""), function.str("name").value_or("tool"),
                        function.str("arguments").value_or(""), at};
    } else if (type == "ToolCallPart") {
        // A piece with no call to join is dropped.
        if (!open) return;
        if (auto piece = p.strView("arguments_part")) open->args += *piece;
    } else if (type == "ToolResult") {
        emit(result(p.str("tool_call_id"), dictOr(p.dict("return_value")), "is_error", at));
    } else if (type == "StatusUpdate") {
        if (const JSONObject* u = p.dict("token_usage")) {
            KimiEvent e = event(KimiEvent::Kind::usage, {}, at);
            e.tokens = tokensOf(*u, kLegacyTokens);
            emit(std::move(e));
        }
    } else if (type == "CompactionBegin") {
        emit(event(KimiEvent::Kind::system, "Context compacted", at));
    } else if (type == "StepInterrupted") {
        emit(event(KimiEvent::Kind::system, "Interrupted", at));
    } else if (type == "StepRetry") {
        emit(event(KimiEvent::Kind::system, "Retrying step (" + p.str("error_type").value_or("error") + ")", at));
    }
}

void loopEvent(const JSONObject& e, std::optional<double> at, const Emit& emit) {
    const auto type = e.strView("type");
    if (!type) return;
    if (*type == "content.part") {
        const JSONObject& part = dictOr(e.dict("part"));
        const auto kind = part.strView("type");
        if (kind == std::optional<std::string_view>("text")) {
            if (auto t = part.str("text"); t && !t->empty()) emit(event(KimiEvent::Kind::text, std::move(*t), at));
        } else if (kind == std::optional<std::string_view>("think")) {
            // "text" is tried only when "think" is missing or not a string; a "think" that is
            // present but empty makes no event.
            auto t = part.str("think");
            if (!t) t = part.str("text");
            if (t && !t->empty()) emit(event(KimiEvent::Kind::think, std::move(*t), at));
        }
    } else if (*type == "tool.call") {
        KimiEvent out = event(KimiEvent::Kind::call, {}, at);
        const JSONValue* args = e.find("args");
        out.call = KimiCall{e.str("toolCallId").value_or(""), e.str("name").value_or("tool"),
                            args ? JSONText::pretty(*args) : std::string(), at};
        emit(std::move(out));
    } else if (*type == "tool.result") {
        emit(result(e.str("toolCallId"), dictOr(e.dict("result")), "isError", at));
    } else if (*type == "step.end") {
        // The model goes out before the usage of the same step, so a reader taking events in order
        // knows the model when the counts arrive.
        if (auto m = e.nonEmpty("model")) emit(event(KimiEvent::Kind::model, std::move(*m), std::nullopt));
        if (const JSONObject* u = e.dict("usage")) {
            KimiEvent out = event(KimiEvent::Kind::usage, {}, at);
            out.tokens = tokensOf(*u, kCodeTokens);
            emit(std::move(out));
        }
    }
}

}  // namespace

void flush(std::optional<KimiCall>& open, const Emit& emit) {
    if (!open) return;
    KimiEvent e;
    e.kind = KimiEvent::Kind::call;
    e.at = open->at;
    e.call = std::move(*open);
    // Moving the call out leaves the optional engaged, so it is cleared explicitly, and before
    // emitting: a second flush then emits nothing.
    open.reset();
    emit(std::move(e));
}

void apply(const JSONObject& r, std::optional<KimiCall>& open, const Emit& emit) {
    if (r.empty()) return;
    const std::optional<double> at = KimiBuilder::timestamp(r);
    // A "message" without a string "type" falls through to the top-level rules. One that has it
    // ends here, even if its type makes no event. The time comes from the outer record in both
    // cases.
    if (const JSONObject* message = r.dict("message"); message && !message->empty())
        if (auto type = message->strView("type")) {
            legacy(*type, dictOr(message->dict("payload")), at, open, emit);
            return;
        }
    const auto type = r.strView("type");
    if (!type) return;
    if (*type == "config.update") {
        // The alias wins over "model" when both are given; an empty value counts as missing.
        auto m = r.nonEmpty("modelAlias");
        if (!m) m = r.nonEmpty("model");
        if (m) emit(event(KimiEvent::Kind::model, std::move(*m), std::nullopt));
    } else if (*type == "turn.prompt" || *type == "turn.steer") {
        emit(prompt(r.find("input"), at));
    } else if (*type == "context.append_loop_event") {
        if (const JSONObject* e = r.dict("event"); e && !e->empty()) loopEvent(*e, at, emit);
    }
}

std::vector<KimiEvent> read(const std::string& path) {
    std::vector<KimiEvent> out;
    std::optional<KimiCall> open;
    const Emit emit = [&](KimiEvent&& e) { out.push_back(std::move(e)); };
    JSONL::objects(path, [&](JSONObject&& r) { apply(r, open, emit); });
    // A call that ends the log has no later record to close it.
    flush(open, emit);
    return out;
}

std::string outputText(const JSONValue* value) {
    if (!value) return {};
    if (const std::string* s = value->string()) return *s;
    const JSONArray* a = value->array();
    if (!a) return {};
    std::string out;
    // Tracked apart from the text because a first piece may be empty: ["", "a"] gives "\na", which
    // a test for empty output would turn into "a".
    bool first = true;
    for (const JSONValue& v : *a) {
        std::optional<std::string_view> piece;
        if (const JSONObject* o = v.object()) {
            if (o->strView("type") == std::optional<std::string_view>("text")) piece = o->strView("text");
            else if (hasImageType(*o)) piece = "[image]";
        } else if (const std::string* s = v.string()) {
            piece = *s;
        }
        // Skipped elements, such as a text part without a string "text", add no separator either.
        if (!piece) continue;
        if (!first) out += '\n';
        out += *piece;
        first = false;
    }
    return out;
}

std::vector<TranscriptImage> images(const JSONValue* value) {
    std::vector<TranscriptImage> out;
    const JSONArray* a = value ? value->array() : nullptr;
    if (!a) return out;
    // The index counts every element, images or not, so a text followed by an image gives the id
    // "img1".
    for (size_t i = 0; i < a->size(); ++i) {
        const JSONObject* part = (*a)[i].object();
        if (!part || !hasImageType(*part)) continue;
        std::string url;
        if (const JSONObject* image = part->dict("image_url"); image && image->strView("url")) url = *image->str("url");
        else url = part->str("url").value_or("");
        TranscriptImage img{.id = "img" + std::to_string(i), .mediaType = "image/png"};
        const size_t comma = url.find(',');
        // For "data:image/jpeg;base64,AAAA" the type runs from 5 to the ";" at 15, giving
        // "image/jpeg", and the data is "AAAA". With "data:,AAAA" the end is 5, so the type is
        // empty and the default stays.
        if (url.starts_with("data:") && comma != std::string::npos) {
            const size_t end = url.find_first_of(";,", 5);
            if (end > 5) img.mediaType = url.substr(5, end - 5);
            img.base64 = url.substr(comma + 1);
        } else {
            img.note = "image";
        }
        out.push_back(std::move(img));
    }
    return out;
}

}  // namespace ludrel::KimiEvents
