/*
 * Turns message records into the entry shape that the rest of the code shares, and turns entries
 * into transcript items or into rows for the summary builder. normalizeV2 rewrites a new-layout
 * record so that the keys it sets are the ones the renderers read later, which means a key changed
 * there must be changed in the readers too. transcript walks the entries in the order given and
 * picks a renderer by role; both the user and the assistant renderer hand their parts to
 * appendTools. The TranscriptBuilder is the one piece of state passed along, and the position
 * returned by appendTools decides which item carries a message's token usage.
 */
#include "Ludrel/Providers/OpenCode/OpenCodeRender.h"

#include <cmath>
#include <cstdio>

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Providers/OpenCode/OpenCodeSummaryBuilder.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::OpenCodeRender {

using Kind = TranscriptItem::Kind;

namespace {

// The blank line at the end separates this header from the summary text that renderAssistant
// appends to it.
constexpr std::string_view kCompactionHeader = "Conversation compacted \xe2\x80\x94 summary carried forward:\n\n";

// Accepts null so that a nested lookup which found nothing can be passed straight in; a missing
// value reads as an empty string.
std::string str(const JSONObject* o, std::string_view key) {
    if (!o) return {};
    return o->str(key).value_or("");
}

std::optional<double> timeAt(const JSONObject& o, std::string_view a, std::string_view b) {
    return OpenCodeFormat::time(o.find({a, b}));
}

// An absent or non-boolean flag counts as false, so writers may leave a flag out instead of
// storing false.
bool isSet(const JSONObject& o, std::string_view key) { return o.bool_(key).value_or(false); }

JSONValue copyOr(const JSONObject& o, std::string_view key, JSONValue fallback) {
    if (const JSONValue* v = o.find(key)) return *v;
    return fallback;
}

// The flag is written only when true. Renderers treat synthetic text as not typed by the user and
// leave it out of the user item.
JSONObject textPart(std::string id, std::string text, bool synthetic) {
    JSONObject p{{"id", std::move(id)}, {"type", "text"}, {"text", std::move(text)}};
    if (synthetic) p.set("synthetic", true);
    return p;
}

// Looks at the message's own "modelID" first, then at "modelID" and "id" inside "model". Empty
// strings are passed over, so {"modelID": "", "model": {"id": "x"}} gives "x".
std::optional<std::string> modelOf(const JSONObject& info) {
    if (auto m = info.nonEmpty("modelID")) return m;
    if (const JSONObject* model = info.dict("model")) {
        if (auto m = model->nonEmpty("modelID")) return m;
        if (auto m = model->nonEmpty("id")) return m;
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- new-layout records

std::optional<Entry> normalizeV2(const std::string& id, std::string_view type, std::optional<double> created,
                                 std::optional<double> updated, const JSONObject& data, int64_t bytes) {
    // The record's own creation value is kept exactly as stored. Otherwise the column value, in
    // seconds, becomes whole milliseconds with the rest cut off: 12.3456 gives 12345, and no value
    // at all gives 0.
    JSONValue creation;
    if (const JSONValue* c = data.find({"time", "created"})) creation = *c;
    else creation = JSONValue(static_cast<int64_t>(created ? std::trunc(*created * 1000) : 0));

    Entry e;
    e.updated = updated;
    e.bytes = bytes;
    e.info.set("id", id);
    e.info.set("time", JSONObject{{"created", creation}});

    if (type == "user") {
        e.info.set("role", "user");
        // A record without text gets no text part, while one with only files still yields an
        // entry.
        if (auto text = data.str("text")) e.parts.push_back(textPart(id + "-t", *text, false));
        int n = 0;
        // File ids count up from "-f0" in stored order. The MIME type stands in for a missing
        // name, so the renderer has a label to show.
        for (const JSONObject* file : data.dicts("files")) {
            const std::string mime = file->str("mime").value_or("application/octet-stream");
            JSONObject part{{"id", id + "-f" + std::to_string(n++)},
                            {"type", "file"},
                            {"mime", mime},
                            {"filename", file->str("name").value_or(mime)}};
            // Inline content is wrapped as a data URL because renderUser recognises an embedded
            // image by the "data:" prefix and takes the base64 text after the comma. A file
            // without content gets no "url" and is shown by name.
            if (auto content = file->str("data")) part.set("url", "data:" + mime + ";base64," + *content);
            e.parts.push_back(std::move(part));
        }
    } else if (type == "synthetic" || type == "skill") {
        e.info.set("role", "user");
        e.parts.push_back(textPart(id + "-t", data.str("text").value_or(""), true));
    } else if (type == "system") {
        e.info.set("role", "system");
        // The description wins whenever it is present, even if empty; the text is used only when
        // there is no description.
        std::string text = data.str("description").value_or(data.str("text").value_or(""));
        e.parts.push_back(textPart(id + "-t", std::move(text), true));
    } else if (type == "shell") {
        // A shell record becomes a user message holding one "bash" tool part, so renderUser shows
        // it through appendTools as a call with its result.
        e.info.set("role", "user");
        std::string output;
        // The output may be a plain string or an object with the string inside; anything else
        // leaves it empty.
        if (auto o = data.str("output")) output = *o;
        else if (const JSONObject* o2 = data.dict("output")) output = o2->str("output").value_or("");
        const JSONValue* completed = data.find({"time", "completed"});
        const std::string status = data.str("status").value_or("");
        // Either a completion time or a final status is enough to count as finished.
        const bool finished = completed || status == "completed" || status == "exited";
        std::string state = "running";
        // The exit code matters only once the command has finished. Exit 2 then gives "error",
        // while 0 or a missing code gives "completed"; an unfinished command stays "running" and
        // shows no result.
        if (finished) {
            auto exit = data.int_("exit");
            state = exit && *exit != 0 ? "error" : "completed";
        }
        JSONObject time{{"start", creation}};
        if (completed) time.set("end", *completed);
        // The output is stored under both keys because appendTools reads "output" for a completed
        // call and "error" for a failed one.
        JSONObject st{{"status", state},
                      {"input", JSONObject{{"command", data.str("command").value_or("")}}},
                      {"output", output},
                      {"error", output},
                      {"time", std::move(time)}};
        // The call id falls back to the record id, so that the call and its result can still be
        // paired.
        e.parts.push_back(JSONObject{{"id", id + "-s"},
                                     {"type", "tool"},
                                     {"tool", "bash"},
                                     {"callID", data.str("shellID").value_or(id)},
                                     {"state", std::move(st)}});
    } else if (type == "assistant") {
        e.info.set("role", "assistant");
        if (const JSONObject* model = data.dict("model")) {
            if (auto m = model->str("id")) e.info.set("modelID", *m);
            if (auto p = model->str("providerID")) e.info.set("providerID", *p);
        }
        if (auto agent = data.str("agent")) e.info.set("agent", *agent);
        for (std::string_view key : {"tokens", "cost", "finish"})
            if (const JSONValue* v = data.find(key)) e.info.set(std::string(key), *v);
        // Replaces the time object set at the top as a whole, so the record's other times come
        // along with the creation time.
        if (const JSONObject* time = data.dict("time")) e.info.set("time", *time);
        // The error is reshaped to the older form: its type becomes "name" and its message moves
        // under "data", which is where renderAssistant looks first.
        if (const JSONObject* error = data.dict("error")) {
            e.info.set("error", JSONObject{{"name", error->str("type").value_or("Error")},
                                           {"data", JSONObject{{"message", error->str("message").value_or("")}}}});
        }
        int i = 0;
        for (const JSONObject* item : data.dicts("content")) {
            char suffix[24];
            // The counter advances for every content item, including types that yield no part, so
            // the number is the item's position. Padding to four digits keeps text order equal to
            // content order: "-0002" sorts before "-0010".
            std::snprintf(suffix, sizeof suffix, "-%04d", i++);
            const std::string partID = id + suffix;
            const std::optional<std::string> itemType = item->str("type");
            if (itemType == "text") {
                e.parts.push_back(textPart(partID, item->str("text").value_or(""), false));
            } else if (itemType == "reasoning") {
                JSONObject p{{"id", partID}, {"type", "reasoning"}, {"text", item->str("text").value_or("")}};
                if (const JSONValue* t = item->find("time")) p.set("time", *t);
                e.parts.push_back(std::move(p));
            } else if (itemType == "tool") {
                // A shared empty object stands in for a missing state, so the lookups below need
                // no null checks. The call is then shown as pending with empty input.
                static const JSONObject emptyObject;
                const JSONObject* state = item->dict("state");
                if (!state) state = &emptyObject;
                std::string status = state->str("status").value_or("pending");
                // A call whose input is still arriving is treated like one not yet started:
                // appendTools shows the call and adds no result.
                if (status == "streaming") status = "pending";
                std::string output;
                bool first = true;
                for (const JSONObject* c : state->dicts("content")) {
                    if (c->str("type") != "text") continue;
                    auto text = c->str("text");
                    if (!text) continue;
                    // The flag, not an empty output, tells whether a separator is due, so an empty
                    // first piece still counts: "" and "x" join to a newline followed by "x".
                    if (!first) output += '\n';
                    output += *text;
                    first = false;
                }
                JSONObject time;
                if (const JSONValue* s = item->find({"time", "created"})) time.set("start", *s);
                if (const JSONValue* end = item->find({"time", "completed"})) time.set("end", *end);
                JSONObject st{{"status", status},
                              {"input", copyOr(*state, "input", JSONObject{})},
                              {"output", output},
                              {"time", std::move(time)}};
                if (const JSONValue* md = state->find("metadata")) st.set("metadata", *md);
                // appendTools shows "error" in place of the output for a failed call, so a message
                // is always filled in: the state's own message, else the collected output, else a
                // fixed text.
                if (status == "error") {
                    std::string message;
                    if (const JSONObject* err = state->dict("error"); err && err->str("message")) message = *err->str("message");
                    else if (!output.empty()) message = output;
                    else message = "Tool failed";
                    st.set("error", std::move(message));
                }
                e.parts.push_back(JSONObject{{"id", partID},
                                             {"type", "tool"},
                                             {"tool", item->str("name").value_or("tool")},
                                             {"callID", item->str("id").value_or("")},
                                             {"state", std::move(st)}});
            }
        }
    } else if (type == "compaction") {
        e.info.set("role", "assistant");
        // This flag sends the entry down the compaction path of renderAssistant, which shows it as
        // a system item and not as a reply.
        e.info.set("summary", true);
        for (std::string_view key : {"tokens", "cost"})
            if (const JSONValue* v = data.find(key)) e.info.set(std::string(key), *v);
        if (const JSONObject* model = data.dict("model"))
            if (auto m = model->str("id")) e.info.set("modelID", *m);
        JSONObject p{{"id", id + "-t"}, {"type", "text"}, {"text", data.str("summary").value_or("")}};
        e.parts.push_back(std::move(p));
    } else {
        return std::nullopt;
    }
    return e;
}

// ---------------------------------------------------------------- transcript

std::string unwrapTask(std::string_view output, const std::optional<std::string>& child) {
    // Searches for the first opening tag and the last closing tag, so closing tags quoted inside
    // the answer stay part of it.
    constexpr std::string_view open = "<task_result>", close = "</task_result>";
    std::string_view text = output;
    const size_t a = output.find(open);
    const size_t b = output.rfind(close);
    // The last condition rejects a closing tag that starts before the opening one ends; without it
    // the unsigned length below would wrap around. For "x<task_result>ok</task_result>", a is 1
    // and b is 16, so two characters are taken from position 14.
    if (a != std::string_view::npos && b != std::string_view::npos && b >= a + open.size()) {
        text = output.substr(a + open.size(), b - a - open.size());
    } else if (output.starts_with("task_id: ")) {
        // Drops the leading id line. If there is no line break after it, the whole output is kept.
        if (size_t nl = output.find('\n'); nl != std::string_view::npos) text = output.substr(nl + 1);
    }
    std::string trimmed(TextClean::trim(text));
    if (child) return "Subagent session: " + *child + "\n\n" + trimmed;
    return trimmed;
}

std::optional<TokenUsage> tokens(const JSONObject& info, const std::vector<JSONObject>& parts) {
    std::vector<TokenUsage> steps;
    for (const JSONObject& p : parts) {
        if (p.str("type") != "step-finish") continue;
        // A step whose usage can't be read adds no entry, so the choice below counts usable steps,
        // not step parts.
        if (auto u = OpenCodeFormat::tokens(p.dict("tokens"))) steps.push_back(*u);
    }
    // From two steps on, the message's own figures are not consulted at all.
    if (steps.size() >= 2) {
        TokenUsage sum;
        for (const TokenUsage& u : steps) sum += u;
        return sum;
    }
    return OpenCodeSummaryBuilder::singleStepUsage(OpenCodeFormat::tokens(info.dict("tokens")),
                                                   steps.empty() ? std::nullopt : std::optional(steps.front()));
}

std::optional<int64_t> appendTools(const std::vector<JSONObject>& parts, TranscriptBuilder& builder,
                                   std::optional<double> at, const std::optional<std::string>& model) {
    std::optional<int64_t> first;
    // Called for text, reasoning and tool calls but not for results or retry lines, so usage is
    // never attached to one of those.
    auto note = [&](int64_t id) {
        if (!first) first = id;
    };
    for (const JSONObject& part : parts) {
        const std::optional<std::string> type = part.str("type");
        if (!type) continue;
        if (*type == "text" || *type == "reasoning") {
            // renderUser passes no model, because it has already put the message's text into the
            // user item and would otherwise show it twice.
            if (*type == "text" && (!model || isSet(part, "synthetic"))) continue;
            const std::string_view text = TextClean::trim(part.strView("text").value_or(""));
            if (text.empty()) continue;
            const std::optional<double> when = timeAt(part, "time", "start");
            // The part's own start time is preferred, with the message's time as the fallback.
            note(builder.add(*type == "text" ? Kind::assistant : Kind::thinking, text,
                             {.at = when ? when : at, .model = model}));
        } else if (*type == "tool") {
            const std::string name = part.str("tool").value_or("tool");
            static const JSONObject emptyObject;
            const JSONObject* state = part.dict("state");
            if (!state) state = &emptyObject;
            const JSONValue* input = state->find("input");
            const std::optional<double> started = timeAt(*state, "time", "start");
            const std::optional<double> callTime = started ? started : at;
            // A copy, so that the key added next affects only the summary; toolInput below still
            // prints the input as recorded. Input that isn't an object gives an empty one.
            JSONObject summaryInput = input && input->object() ? *input->object() : JSONObject{};
            if (auto patch = summaryInput.str("patchText")) summaryInput.set("patch", *patch);
            const std::optional<std::string> callID = part.str("callID");
            note(builder.add(Kind::toolCall, "",
                             {.at = callTime,
                              .model = model,
                              .toolName = name,
                              .toolCallID = callID,
                              .toolInput = input ? JSONText::pretty(*input) : std::string(),
                              .toolSummary = ToolSummary::describe(name, summaryInput)}));
            // The end time falls back to the call's time, which itself falls back to the message's
            // time.
            const std::optional<double> ended = timeAt(*state, "time", "end");
            const std::optional<double> endTime = ended ? ended : callTime;
            const std::optional<std::string> status = state->str("status");
            // Only these two statuses add a result item; a pending or running call stays without
            // one.
            if (status == "completed") {
                std::string output = state->str("output").value_or("");
                // A subagent's output arrives wrapped, so it is reduced to the answer and headed
                // by the child session when the metadata names it.
                if (name == "task") {
                    const JSONObject* metadata = state->dict("metadata");
                    output = unwrapTask(output, metadata ? metadata->str("sessionId") : std::nullopt);
                }
                builder.add(Kind::toolResult, output, {.at = endTime, .toolCallID = callID});
            } else if (status == "error") {
                builder.add(Kind::toolResult, state->str("error").value_or("Tool failed"),
                            {.at = endTime, .toolCallID = callID, .isError = true});
            }
        } else if (*type == "retry") {
            // Attempt 2 with the message "overloaded" reads "Retry #2: overloaded". A missing
            // attempt number shows as 0 and a missing message leaves the end empty.
            std::string text = "Retry #" + std::to_string(part.int_("attempt").value_or(0)) + ": ";
            const JSONObject* error = part.dict("error");
            const JSONObject* data = error ? error->dict("data") : nullptr;
            text += str(data, "message");
            const std::optional<double> when = timeAt(part, "time", "created");
            builder.add(Kind::system, text, {.at = when ? when : at});
        }
    }
    return first;
}

namespace {

// Gathers the text and file parts into one user item that is added after the loop. Compaction and
// subtask notes are added inside the loop, so they come before that item wherever their parts
// stand.
void renderUser(const Entry& e, TranscriptBuilder& b, std::optional<double> at) {
    std::vector<std::string> texts;
    std::vector<TranscriptImage> images;
    int64_t i = 0;
    for (const JSONObject& part : e.parts) {
        // Counts every part, skipped ones included, so an image's number is its place in the
        // message.
        const int64_t index = i++;
        const std::optional<std::string> type = part.str("type");
        if (part.empty() || !type) continue;
        if (*type == "text") {
            if (isSet(part, "synthetic") || isSet(part, "ignored")) continue;
            std::string text(TextClean::trim(part.strView("text").value_or("")));
            if (!text.empty()) texts.push_back(OpenCodeFormat::promptText(text));
        } else if (*type == "file") {
            const std::string mime = part.str("mime").value_or("");
            const std::string url = part.str("url").value_or("");
            const size_t comma = url.find(',');
            // Only images embedded as data URLs become pictures; an image with any other URL falls
            // through to the file label below.
            if (mime.starts_with("image/") && comma != std::string::npos && url.starts_with("data:")) {
                TranscriptImage image;
                // Joins the builder's current item count and the part's position: with 5 items so
                // far and the part at position 2, the id is "5-2".
                image.id = std::to_string(b.items().size()) + "-" + std::to_string(index);
                image.mediaType = mime;
                image.base64 = url.substr(comma + 1);
                images.push_back(std::move(image));
            } else {
                // The label uses the file name, else the source path; a file with neither leaves
                // no trace in the text.
                std::optional<std::string> name = part.nonEmpty("filename");
                if (!name)
                    if (const JSONObject* source = part.dict("source")) name = source->nonEmpty("path");
                if (name) texts.push_back("[file: " + *name + "]");
            }
        } else if (*type == "compaction") {
            b.add(Kind::system, isSet(part, "auto") ? "Context auto-compacted" : "Context compaction requested",
                  {.at = at});
        } else if (*type == "subtask") {
            b.add(Kind::system,
                  "Subtask @" + part.str("agent").value_or("agent") + ": " + part.str("description").value_or(""),
                  {.at = at});
        }
    }
    std::string joined;
    for (size_t k = 0; k < texts.size(); ++k) {
        if (k) joined += '\n';
        joined += texts[k];
    }
    // Images alone are enough for a user item, even when the text is empty or the filter turns it
    // down.
    if (PromptFilter::isReal(joined) || !images.empty())
        b.add(Kind::user, joined, {.at = at, .images = std::move(images)});
    // Runs last, so tool calls and retries follow the user item.
    appendTools(e.parts, b, at, std::nullopt);
}

void renderAssistant(const Entry& e, TranscriptBuilder& b, std::optional<double> at) {
    const std::optional<std::string> model = modelOf(e.info);
    // A compaction summary becomes one system item joining all its text parts. Its tool and
    // reasoning parts add no items.
    if (isSet(e.info, "summary")) {
        std::string text(kCompactionHeader);
        bool firstText = true;
        for (const JSONObject& part : e.parts) {
            if (part.str("type") != "text") continue;
            if (!firstText) text += '\n';
            text += part.str("text").value_or("");
            firstText = false;
        }
        const int64_t id = b.add(Kind::system, text, {.at = at, .model = model});
        if (auto usage = tokens(e.info, e.parts)) b.attachTokens(*usage, id);
        return;
    }
    const std::optional<int64_t> first = appendTools(e.parts, b, at, model);
    // Must follow appendTools, whose first item carries the usage. When nothing suitable was
    // added, a separate item holds the usage so that the tokens still show up in the transcript.
    if (auto usage = tokens(e.info, e.parts); usage && !usage->isZero()) {
        if (first) b.attachTokens(*usage, *first);
        else b.add(Kind::system, "Model call (no output)", {.at = at, .model = model, .tokens = *usage});
    }
    if (const JSONObject* error = e.info.dict("error")) {
        // Accepts both error shapes, "name" with a nested message and "type" with a direct one.
        // "APIError" with "overloaded" reads "APIError: overloaded", while an aborted message is
        // shown as an interruption without its text.
        std::string name = error->str("name").value_or(error->str("type").value_or("Error"));
        std::string message;
        if (const JSONObject* data = error->dict("data"); data && data->str("message")) message = *data->str("message");
        else message = error->str("message").value_or("");
        b.add(Kind::system, name == "MessageAbortedError" ? "Interrupted" : name + ": " + message,
              {.at = at, .model = model});
    }
}

}  // namespace

// An entry with a role other than these three, or with none, adds nothing.
Transcript transcript(const std::vector<Entry>& entries) {
    TranscriptBuilder b;
    for (const Entry& e : entries) {
        const std::optional<double> at = timeAt(e.info, "time", "created");
        const std::optional<std::string> role = e.info.str("role");
        if (role == "user") {
            renderUser(e, b, at);
        } else if (role == "assistant") {
            renderAssistant(e, b, at);
        } else if (role == "system") {
            // The check protects the front() call below. Only the first part is read, and
            // normalizeV2 gives a system record exactly one.
            if (e.parts.empty()) continue;
            const std::string_view text = TextClean::trim(e.parts.front().strView("text").value_or(""));
            if (!text.empty()) b.add(Kind::system, text, {.at = at});
        }
    }
    return b.build();
}

std::pair<std::vector<OCMessage>, std::vector<OCPart>> lightweight(const std::vector<Entry>& entries) {
    std::pair<std::vector<OCMessage>, std::vector<OCPart>> out;
    out.first.reserve(entries.size());
    for (size_t n = 0; n < entries.size(); ++n) {
        const Entry& e = entries[n];
        // Optional because the row is constructed in one of two branches, from the entry's info or
        // from a copy with an id filled in.
        std::optional<OCMessage> message;
        if (e.info.str("id")) {
            message.emplace(e.info, e.updated, e.bytes);
        } else {
            // The entries are const, so the id is set on a copy. It comes from the entry's index,
            // so the third entry without an id of its own would be "m2" if it stands third in the
            // list.
            JSONObject info = e.info;
            info.set("id", "m" + std::to_string(n));
            message.emplace(info, e.updated, e.bytes);
        }
        for (size_t j = 0; j < e.parts.size(); ++j) {
            const JSONObject& part = e.parts[j];
            if (part.str("id")) {
                // The entry's size goes to the message row and its parts get 0, so it enters the
                // rows once.
                out.second.emplace_back(part, message->id, e.updated, 0);
            } else {
                char id[24];
                // Numbered by position within the message: the fourth part gets "p000003".
                std::snprintf(id, sizeof id, "p%06zu", j);
                JSONObject copy = part;
                copy.set("id", id);
                out.second.emplace_back(copy, message->id, e.updated, 0);
            }
        }
        // Must stay after the parts loop, which still reads message->id; once moved from, the row
        // no longer has a dependable id.
        out.first.push_back(std::move(*message));
    }
    return out;
}

}  // namespace ludrel::OpenCodeRender
