/*
 * Turns the stored messages and file versions of one Crush session into a transcript and an
 * artifact report. Both walk the messages in the order given and read each part as a "type" plus a
 * "data" object, tolerating absent fields. The transcript sends each message to a helper by role,
 * and the helpers append items to one shared builder, so the order of calls is the order shown.
 * The artifact report first collects failed call ids and stored versions, then replays the file
 * tools, and last covers the files no replayed call changed.
 */
#include "Ludrel/Providers/Crush/CrushRender.h"

#include <map>
#include <set>
#include <unordered_set>

#include "Ludrel/Providers/Crush/LineDiff.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CrushRender {

namespace {

using Kind = TranscriptItem::Kind;

// A static object, because dataOf returns a reference that must outlive the call.
const JSONObject& emptyObject() {
    static const JSONObject empty;
    return empty;
}

// A part without a "data" object reads as an empty one, so callers look up fields without a null
// check and simply find nothing.
const JSONObject& dataOf(const JSONObject& part) {
    const JSONObject* d = part.dict("data");
    return d ? *d : emptyObject();
}

// A boolean, or a number by its truth value.
bool flag(const JSONObject& o, std::string_view key) { return o.bool_(key).value_or(false); }

// Missing and blank text both come back empty, so callers need a single test.
std::string trimmed(const JSONObject& o, std::string_view key) {
    std::optional<std::string_view> text = o.strView(key);
    return text ? std::string(TextClean::trim(*text)) : std::string();
}

// Picks the epoch overload that fits the stored JSON type, keeping integers as integers. Null,
// booleans, arrays and objects give no time.
std::optional<double> timeOf(const JSONValue* v) {
    if (!v) return std::nullopt;
    switch (v->kind()) {
    case JSONValue::Kind::integer: return DateParse::epoch(std::get<int64_t>(v->variant()));
    case JSONValue::Kind::unsignedInteger: return DateParse::epoch(std::get<uint64_t>(v->variant()));
    case JSONValue::Kind::number: return DateParse::epoch(std::get<double>(v->variant()));
    case JSONValue::Kind::string: return DateParse::epoch(std::string_view(*v->string()));
    default: return std::nullopt;
    }
}

// "/a/b.txt" gives "b.txt"; a path without a slash is returned whole.
std::string lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Adds a system line for the three endings worth showing: canceled, error and content filter. Any
// other reason, or none, adds nothing.
void addFinish(const JSONObject& data, TranscriptBuilder& b, std::optional<double> at) {
    const std::optional<std::string_view> reason = data.strView("reason");
    std::optional<std::string> text;
    if (reason == "canceled") {
        text = "Canceled";
    } else if (reason == "error") {
        std::optional<std::string> what = data.str("message");
        // The details are a fallback for a missing message; with neither, the line is just "Error:
        // ".
        if (!what) what = data.str("details");
        text = "Error: " + what.value_or("");
    } else if (reason == "content_filter") {
        text = "Refused by the provider";
    }
    if (!text) return;
    // The finish part's own time wins over the message's creation time.
    std::optional<double> when = timeOf(data.find("time"));
    b.add(Kind::system, *text, {.at = when ? when : at});
}

// Folds the message's text, file names and images into a single user item, unlike addAssistant,
// which adds an item per part.
void addUser(const CrushStore::FullMessage& m, TranscriptBuilder& b) {
    std::string text;
    bool any = false;
    std::vector<TranscriptImage> images;
    auto line = [&](std::string_view l) {
        if (any) text += '\n';
        text += l;
        any = true;
    };
    auto image = [&](size_t j, std::string mediaType, std::string base64) {
        TranscriptImage img;
        // The builder's item count before this message is added, then the part's position: with 7
        // items so far, part 2 gets "7-2". The count keeps ids of different messages apart, the
        // position those within one.
        img.id = std::to_string(b.items().size()) + "-" + std::to_string(j);
        img.mediaType = std::move(mediaType);
        img.base64 = std::move(base64);
        images.push_back(std::move(img));
    };
    for (size_t j = 0; j < m.parts.size(); ++j) {
        const JSONObject& part = m.parts[j];
        const JSONObject& data = dataOf(part);
        const std::optional<std::string_view> type = part.strView("type");
        if (type == "text") {
            if (flag(data, "hidden")) continue;
            if (const std::string t = trimmed(data, "text"); !t.empty()) line(t);
        } else if (type == "binary") {
            const std::string mediaType = data.str("MIMEType").value_or("application/octet-stream");
            if (mediaType.starts_with("image/")) {
                // An image without stored bytes does not reach the continue and falls through to
                // the file line below, so it is still mentioned by name.
                if (std::optional<std::string> bytes = data.str("Data")) {
                    image(j, mediaType, std::move(*bytes));
                    continue;
                }
            }
            if (std::optional<std::string> path = data.nonEmpty("Path")) line("[file: " + lastComponent(*path) + "]");
        } else if (type == "image_url") {
            const std::optional<std::string_view> url = data.strView("url");
            // Only images embedded in the URL are taken; a remote address is skipped, not fetched.
            if (!url || !url->starts_with("data:")) continue;
            const size_t comma = url->find(',');
            if (comma == std::string_view::npos) continue;
            // For "data:image/jpeg;base64,AAAA" the comma is at 22, so the head is
            // "image/jpeg;base64", the media type "image/jpeg" and the payload "AAAA".
            const std::string_view head = url->substr(5, comma - 5);
            std::string mediaType(head.substr(0, head.find(';')));
            if (mediaType.empty()) mediaType = "image/png";
            image(j, std::move(mediaType), std::string(url->substr(comma + 1)));
        }
    }
    // Text the filter rejects is dropped unless an image came with it, so a prompt made of a
    // picture alone still shows.
    if (PromptFilter::isReal(text) || !images.empty())
        b.add(Kind::user, text, {.at = m.created, .images = std::move(images)});
}

void addAssistant(const CrushStore::FullMessage& m, TranscriptBuilder& b) {
    for (const JSONObject& part : m.parts) {
        const JSONObject& data = dataOf(part);
        const std::optional<std::string_view> type = part.strView("type");
        if (type == "reasoning") {
            if (const std::string t = trimmed(data, "thinking"); !t.empty())
                b.add(Kind::thinking, t, {.at = m.created, .model = m.model});
        } else if (type == "text") {
            if (const std::string t = trimmed(data, "text"); !t.empty())
                b.add(Kind::assistant, t, {.at = m.created, .model = m.model});
        } else if (type == "tool_call") {
            const std::string name = data.str("name").value_or("tool");
            // Tool input is stored as JSON inside a string. Text that does not parse is kept as a
            // plain string value, so a malformed call still shows what was sent; a missing input
            // becomes an empty string.
            JSONValue input = std::string();
            if (std::optional<std::string_view> raw = data.strView("input")) {
                std::optional<JSONValue> parsed = JSONText::parse(*raw);
                input = parsed ? std::move(*parsed) : JSONValue(*raw);
            }
            b.add(Kind::toolCall, "",
                  {.at = m.created,
                   .model = m.model,
                   .toolName = name,
                   .toolCallID = data.str("id"),
                   .toolInput = JSONText::pretty(input),
                   .toolSummary = ToolSummary::describe(name, &input)});
        } else if (type == "finish") {
            addFinish(data, b, m.created);
        }
    }
}

// A path's stored versions, for the files no tool call accounts for.
struct Stored {
    // Content of the earliest version listed; empty means the file began with no content, which
    // the report takes as a creation.
    std::string first;
    std::string last;
    // Time of the last version, not the first.
    std::optional<double> at;
};

}  // namespace

// Emits each shell command as a call directly followed by its result. Neither carries a call id,
// so their adjacency is what links them. Runs after the message's other parts have been added.
void appendShell(const std::vector<JSONObject>& parts, TranscriptBuilder& b, std::optional<double> at) {
    for (const JSONObject& part : parts) {
        if (part.strView("type") != "shell_command") continue;
        const JSONObject& data = dataOf(part);
        const std::string command = data.str("command").value_or("");
        b.add(Kind::toolCall, "",
              {.at = at, .toolName = "shell", .toolInput = command, .toolSummary = "$ " + TextClean::oneLine(command, 90)});
        // A missing exit code is not an error; 0 is success and any other number marks the result
        // as failed.
        const std::optional<int64_t> exit = data.int_("exit_code");
        b.add(Kind::toolResult, data.str("output").value_or(""), {.at = at, .isError = exit && *exit != 0});
    }
}

Transcript transcript(const std::vector<CrushStore::FullMessage>& messages) {
    TranscriptBuilder b;
    for (const CrushStore::FullMessage& m : messages) {
        // Tested before the role, so a summary message is shown as a system item whatever role it
        // was stored under. Messages with other roles than the three below add nothing.
        if (m.isSummary) {
            std::string text = "Conversation summarized \xe2\x80\x94 carried forward:\n\n";
            bool first = true;
            for (const JSONObject& part : m.parts) {
                if (part.strView("type") != "text") continue;
                std::optional<std::string_view> t = dataOf(part).strView("text");
                if (!t) continue;
                // A flag rather than a test for empty text, as the heading is already in place and
                // a part may itself be empty.
                if (!first) text += '\n';
                text += *t;
                first = false;
            }
            b.add(Kind::system, text, {.at = m.created, .model = m.model});
        } else if (m.role == "user") {
            addUser(m, b);
            appendShell(m.parts, b, m.created);
        } else if (m.role == "assistant") {
            addAssistant(m, b);
            appendShell(m.parts, b, m.created);
        } else if (m.role == "tool") {
            for (const JSONObject& part : m.parts) {
                if (part.strView("type") != "tool_result") continue;
                const JSONObject& data = dataOf(part);
                // The call id ties this result to the tool call item added from an earlier
                // assistant message.
                b.add(Kind::toolResult, data.str("content").value_or(""),
                      {.at = m.created, .toolCallID = data.str("tool_call_id"), .isError = flag(data, "is_error")});
            }
        }
    }
    return std::move(b).build();
}

ArtifactReport artifacts(const std::vector<CrushStore::FullMessage>& messages,
                         const std::vector<CrushStore::FileContent>& files, const std::optional<std::string>& cwd) {
    // Results sit in messages of their own, apart from the calls they answer, so a full pass
    // gathers the failed ids before any call is replayed.
    std::unordered_set<std::string> errored;
    for (const CrushStore::FullMessage& m : messages) {
        if (m.role != "tool") continue;
        for (const JSONObject& part : m.parts) {
            if (part.strView("type") != "tool_result") continue;
            const JSONObject& data = dataOf(part);
            if (flag(data, "is_error"))
                if (std::optional<std::string> id = data.str("tool_call_id")) errored.insert(std::move(*id));
        }
    }

    std::vector<std::string> order;
    std::map<std::string, Stored> stored;
    for (const CrushStore::FileContent& f : files) {
        // Resolved against the same folder as the tool paths below; the lookups by path depend on
        // both spellings coming out equal.
        const std::string path = OpenCodeFormat::resolve(f.path, cwd);
        // The order of the files given decides which version is first and last: "", "a", "ab" for
        // one path leaves first "" and last "ab".
        auto [it, added] = stored.try_emplace(path);
        if (added) {
            order.push_back(path);
            it->second.first = f.content;
        }
        it->second.last = f.content;
        it->second.at = f.at;
    }
    // Whether a write created its file, by the file's first stored version; unknown without one.
    auto created = [&](const std::string& path) -> std::optional<bool> {
        // First version "" gives true, any text gives false, and a path without stored versions
        // gives no answer.
        auto it = stored.find(path);
        if (it == stored.end()) return std::nullopt;
        return it->second.first.empty();
    };

    ArtifactCollector collector;
    // Paths a write, edit or multiedit has accounted for; the closing loop skips them so their
    // changes are not counted twice.
    std::set<std::string> handled;
    for (const CrushStore::FullMessage& m : messages) {
        if (m.role != "assistant") continue;
        for (const JSONObject& part : m.parts) {
            if (part.strView("type") != "tool_call") continue;
            const JSONObject& data = dataOf(part);
            // A failed call changed nothing to report. A call without an id cannot be matched to a
            // result and is kept.
            if (std::optional<std::string> id = data.str("id"); id && errored.count(*id)) continue;
            std::optional<JSONObject> input;
            if (std::optional<std::string_view> raw = data.strView("input")) input = JSONText::parseObject(*raw);
            if (!input) continue;
            // Accepts the path under either name, "file_path" first; a call with neither is no
            // file operation here.
            std::optional<std::string> raw = input->nonEmpty("file_path");
            if (!raw) raw = input->nonEmpty("path");
            if (!raw) continue;
            const std::string path = OpenCodeFormat::resolve(*raw, cwd);
            const std::string_view tool = data.strView("name").value_or("");
            if (tool == "view") {
                // Leaves before the path is marked as handled, so a file that was only viewed can
                // still have its stored changes reported.
                collector.read(path);
                continue;
            }
            if (tool == "write") {
                collector.write(path, input->strView("content").value_or(""), m.created, created(path));
            } else if (tool == "edit") {
                const std::string old = input->str("old_string").value_or("");
                // An edit with nothing to replace supplies the text itself, so it is recorded as a
                // write of the new string.
                if (old.empty())
                    collector.write(path, input->strView("new_string").value_or(""), m.created, created(path));
                else
                    collector.edit(path, {{old, input->str("new_string").value_or("")}}, m.created);
            } else if (tool == "multiedit") {
                // The pairs stay in listed order and go in as one edit, at the message's time.
                std::vector<EditPair> pairs;
                for (const JSONObject* e : input->dicts("edits"))
                    pairs.emplace_back(e->str("old_string").value_or(""), e->str("new_string").value_or(""));
                collector.edit(path, pairs, m.created);
            } else {
                // Other tools must not reach the insert below, or they would hide the stored
                // versions of the paths they name.
                continue;
            }
            handled.insert(path);
        }
    }

    // Walks the separate order list because the map sorts by path; the list keeps the order in
    // which files first appeared.
    for (const std::string& path : order) {
        if (handled.count(path)) continue;
        const Stored& s = stored.at(path);
        // The file had content at its first version, so the change is the line difference from
        // first to last, reported as one edit. Intermediate versions do not appear: "a", "b", "c"
        // is compared as "a" to "c".
        if (!s.first.empty()) {
            std::vector<EditPair> pairs;
            for (auto& [before, after] : LineDiff::hunks(s.first, s.last)) pairs.emplace_back(std::move(before), std::move(after));
            collector.edit(path, pairs, s.at);
        } else {
            // An empty first version means the session created the file, so its last content is
            // recorded as one write marked as a creation.
            collector.write(path, s.last, s.at, true);
        }
    }
    return collector.build(true);
}

}  // namespace ludrel::CrushRender
