/*
 * Interprets the content elements of Goose messages for the transcript, the artifact report and
 * the light form used by summaries. These three share toolCall and toolResult, so they agree on a
 * tool's name, its arguments and whether it failed. A request and its response are separate
 * elements, possibly in different messages, joined only by an equal "id". Missing or oddly shaped
 * JSON falls back to empty values instead of stopping the rendering. No state passes from one call
 * to the next.
 */
#include "Ludrel/Providers/Goose/GooseRender.h"

#include <unordered_set>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::GooseRender {

namespace {

using Kind = TranscriptItem::Kind;

// One lasting object, so that dictOrEmpty can return a reference when the key is missing; a
// reference to a temporary would dangle.
const JSONObject& emptyObject() {
    static const JSONObject empty;
    return empty;
}

// Lets lookups be chained without null checks: a missing key and a value that is no object both
// read as an object with no members. The result points into the given object and must not outlive
// it.
const JSONObject& dictOrEmpty(const JSONObject& o, std::string_view key) {
    const JSONObject* d = o.dict(key);
    return d ? *d : emptyObject();
}

// "path" wins when a call carries both names.
std::optional<std::string> argPath(const JSONObject& args) {
    if (auto p = args.nonEmpty("path")) return p;
    return args.nonEmpty("file_path");
}

// Missing and blank text both become "", so callers have one case to test.
std::string trimmed(const std::optional<std::string>& text) {
    return text ? std::string(TextClean::trim(*text)) : std::string();
}

}  // namespace

// Reads {"toolCall": {"status": ..., "value": {"name": ..., "arguments": ...}}}. Any level may be
// missing; the result then still has a name and an argument object, so callers can use both
// unchecked.
ToolCall toolCall(const JSONObject& element) {
    const JSONObject& call = dictOrEmpty(element, "toolCall");
    const JSONObject& value = dictOrEmpty(call, "value");
    ToolCall out;
    out.name = value.str("name").value_or("tool");
    if (const JSONValue* a = value.find("arguments")) {
        if (const JSONObject* o = a->object()) {
            out.args = *o;
        } else if (const std::string* s = a->string()) {
            // Text that does not parse leaves the arguments empty and does not mark the call as
            // failed.
            if (std::optional<JSONObject> parsed = JSONText::parseObject(*s)) out.args = std::move(*parsed);
        }
    }
    // A filled error is also the flag for a failed request, so a default text is needed where the
    // status says "error" but no message is given.
    if (call.strView("status") == "error") out.error = call.str("error").value_or("Invalid tool call");
    return out;
}

// A failure can stand at two levels. An outer status of "error" returns at once with its message;
// "isError" inside the value sets the flag but keeps the text of the blocks.
ToolResult toolResult(const JSONObject& element) {
    const JSONObject& result = dictOrEmpty(element, "toolResult");
    if (result.strView("status") == "error") return {result.str("error").value_or("Tool failed"), true};
    ToolResult out;
    std::vector<const JSONObject*> blocks;
    // The value is either an object with a "content" list or the bare list itself. The bare list
    // has no place for a flag, so it counts as a success.
    if (const JSONValue* v = result.find("value")) {
        if (const JSONObject* o = v->object()) {
            blocks = o->dicts("content");
            out.isError = o->bool_("isError").value_or(false);
        } else if (v->array()) {
            blocks = v->dicts();
        }
    }
    // A flag rather than a test for empty text, so an empty first block keeps its line: "" and "b"
    // give "\nb". Blocks without text add no line: "a", an unknown type and "b" give "a\nb".
    bool first = true;
    for (const JSONObject* b : blocks) {
        std::optional<std::string> text;
        const std::optional<std::string_view> type = b->strView("type");
        if (type == "text") text = b->str("text");
        else if (type == "image") text = "[image]";
        else if (type == "resource") {
            // A resource without text of its own is shown by its address.
            const JSONObject& r = dictOrEmpty(*b, "resource");
            text = r.str("text");
            if (!text) text = r.str("uri");
        }
        if (!text) continue;
        if (!first) out.text += '\n';
        out.text += *text;
        first = false;
    }
    return out;
}

std::string describe(std::string_view name, const JSONObject& args) {
    const std::string_view tool = GooseStore::shortName(name);
    if (tool == "text_editor" || tool == "str_replace_editor") {
        if (std::optional<std::string> path = args.nonEmpty("path")) {
            const std::optional<std::string_view> command = args.strView("command");
            // A missing command equals none of these literals, so it reads as "Edit ", as do
            // "str_replace" and "insert". Without a path the call falls through to the general
            // description.
            const char* verb = command == "view"                          ? "Read "
                               : command == "write" || command == "create" ? "Write "
                               : command == "undo_edit"                    ? "Undo edit "
                                                                           : "Edit ";
            return verb + PathDisplay::abbreviate(*path);
        }
    }
    return ToolSummary::describe(tool, args);
}

// Goes through each message's elements in order and adds items as it meets them, except for a
// user's text and images, which are gathered and added once the elements are done. A user
// message's tool results therefore come before its prompt.
Transcript transcript(const std::vector<GooseStore::FullMessage>& messages,
                      const std::optional<std::string>& sessionModel) {
    TranscriptBuilder b;
    for (const GooseStore::FullMessage& m : messages) {
        const bool user = m.role == "user";
        std::optional<std::string> model;
        // The message's own model comes first and the session's stands in; items of other roles
        // carry none.
        if (m.role == "assistant") model = m.model ? m.model : sessionModel;
        std::string userText;
        bool anyUserText = false;
        std::vector<TranscriptImage> images;
        // A message's usage goes on one item only, the first recorded here, so that it is not
        // counted again for each item. Redacted thinking, tool results, notices and errors are not
        // recorded, so a message with nothing else shows no tokens.
        std::optional<int64_t> firstItem;
        auto counts = [&](int64_t id) {
            if (!firstItem) firstItem = id;
        };
        for (size_t j = 0; j < m.content.size(); ++j) {
            const JSONObject& e = m.content[j];
            const std::optional<std::string_view> type = e.strView("type");
            if (!type) continue;
            if (*type == "text") {
                const std::string text = trimmed(e.str("text"));
                if (text.empty()) continue;
                if (user) {
                    if (anyUserText) userText += '\n';
                    userText += text;
                    anyUserText = true;
                } else {
                    // Covers any role but "user": hidden text is still shown, but as a system
                    // item.
                    counts(b.add(m.visible ? Kind::assistant : Kind::system, text, {.at = m.created, .model = model}));
                }
            } else if (*type == "image") {
                std::optional<std::string> data = e.str("data");
                if (!data) continue;
                TranscriptImage image;
                // Items so far, then the element's place: with 4 items added, element 2 gets
                // "4-2". The place keeps two images of one message apart.
                image.id = std::to_string(b.items().size()) + "-" + std::to_string(j);
                image.mediaType = e.str("mimeType").value_or("image/png");
                image.base64 = std::move(data);
                images.push_back(std::move(image));
            } else if (*type == "thinking") {
                const std::string text = trimmed(e.str("thinking"));
                if (text.empty()) continue;
                counts(b.add(Kind::thinking, text, {.at = m.created, .model = model}));
            } else if (*type == "redactedThinking") {
                b.add(Kind::thinking, "(Thinking redacted by the model)", {.at = m.created, .model = model});
            } else if (*type == "toolRequest") {
                ToolCall call = toolCall(e);
                // The request's id is stored on the call and again on its result, which is what
                // ties the two together.
                counts(b.add(Kind::toolCall, call.error.value_or(""),
                             {.at = m.created,
                              .model = model,
                              .toolName = call.name,
                              .toolCallID = e.str("id"),
                              .toolInput = JSONText::pretty(call.args),
                              .toolSummary = describe(call.name, call.args),
                              .isError = call.error.has_value()}));
            } else if (*type == "toolResponse") {
                ToolResult result = toolResult(e);
                b.add(Kind::toolResult, result.text, {.at = m.created, .toolCallID = e.str("id"), .isError = result.isError});
            } else if (*type == "systemNotification") {
                const std::string text = trimmed(e.str("msg"));
                if (!text.empty()) b.add(Kind::system, text, {.at = m.created});
            } else if (*type == "error") {
                std::optional<std::string> what = e.str("message");
                if (!what) what = e.str("kind");
                b.add(Kind::system, "Error: " + what.value_or(""), {.at = m.created});
            }
        }
        if (user) {
            // Images alone are enough for a prompt. Hidden text, or text the filter does not take
            // for a real prompt, becomes a system item, and a message of tool responses alone adds
            // nothing here.
            if (m.visible && (PromptFilter::isReal(userText) || !images.empty()))
                b.add(Kind::user, userText, {.at = m.created, .images = std::move(images)});
            else if (!userText.empty())
                b.add(Kind::system, userText, {.at = m.created});
        }
        if (m.usage && firstItem) b.attachTokens(*m.usage, *firstItem);
    }
    return std::move(b).build();
}

ArtifactReport artifacts(const std::vector<GooseStore::FullMessage>& messages, const std::optional<std::string>& cwd) {
    // Failures are collected in a pass of their own because a response follows its request: by the
    // time the request is met below, its outcome must already be known.
    std::unordered_set<std::string> failed;
    for (const GooseStore::FullMessage& m : messages)
        for (const JSONObject& e : m.content)
            if (e.strView("type") == "toolResponse" && toolResult(e).isError)
                if (std::optional<std::string> id = e.str("id")) failed.insert(std::move(*id));

    ArtifactCollector collector;
    for (const GooseStore::FullMessage& m : messages) {
        if (m.role != "assistant") continue;
        for (const JSONObject& e : m.content) {
            if (e.strView("type") != "toolRequest") continue;
            // A request without an id cannot be matched to a response, so it is counted as if it
            // had worked.
            if (std::optional<std::string> id = e.str("id"); id && failed.count(*id)) continue;
            const ToolCall call = toolCall(e);
            // A request stored as an error touches no file, even if its arguments name one.
            if (call.error) continue;
            const std::optional<std::string> path = argPath(call.args);
            if (!path) continue;
            const std::string file = OpenCodeFormat::resolve(*path, cwd);
            const std::string_view tool = GooseStore::shortName(call.name);
            const JSONObject& a = call.args;
            if (tool == "write") {
                collector.write(file, a.strView("content"), m.created, std::nullopt);
            } else if (tool == "edit") {
                // A missing side is taken as empty text, so the edit is still reported.
                collector.edit(file, {{a.str("before").value_or(""), a.str("after").value_or("")}}, m.created);
            } else if (tool == "text_editor" || tool == "str_replace_editor") {
                // A command not named below, such as "undo_edit", adds nothing to the report.
                const std::optional<std::string_view> command = a.strView("command");
                if (command == "view") collector.read(file);
                else if (command == "write" || command == "create")
                    collector.write(file, a.strView("file_text"), m.created, std::nullopt);
                else if (command == "str_replace")
                    collector.edit(file, {{a.str("old_str").value_or(""), a.str("new_str").value_or("")}}, m.created);
                else if (command == "insert")
                    collector.edit(file, {{"", a.str("new_str").value_or("")}}, m.created);
            } else if (tool == "read" || tool == "view" || tool == "read_file") {
                collector.read(file);
            }
        }
    }
    return collector.build(true);
}

// Makes one item per element, even for a type it does not know, so an item's index equals its
// element's index in the full message.
GooseStore::Message lightweight(const GooseStore::FullMessage& full) {
    GooseStore::Message m;
    m.role = full.role;
    m.created = full.created;
    m.visible = full.visible;
    m.usage = full.usage;
    m.model = full.model;
    for (const JSONObject& e : full.content) {
        GooseStore::Item item;
        item.type = e.str("type").value_or("");
        if (item.type == "text") {
            // Only the opening of a text is kept, up to itemTextChars; code that needs all of it
            // must use the full message.
            if (std::optional<std::string_view> text = e.strView("text"))
                item.text = std::string(TextClean::prefixCharacters(*text, GooseStore::itemTextChars));
        } else if (item.type == "toolRequest") {
            const ToolCall call = toolCall(e);
            item.toolName = call.name;
            item.toolID = e.str("id");
            // A path of blanks alone counts as none.
            if (std::optional<std::string> path = argPath(call.args)) item.path = trimmedNonEmpty(*path);
            item.editorCommand = call.args.str("command");
        } else if (item.type == "toolResponse") {
            item.toolID = e.str("id");
            // Judged by toolResult, so a summary and the artifact report call the same responses
            // failed.
            item.failed = toolResult(e).isError;
        }
        m.items.push_back(std::move(item));
    }
    return m;
}

}  // namespace ludrel::GooseRender
