// The Cursor Agent command-line tool's transcript logs: JSON lines of role-tagged messages, or plain
// text in "user:" and "assistant:" blocks, turned into events; and the prompt and file operation of
// a message, which the chat store's reading shares.

#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Cursor/CursorEvents.h"
#include "Ludrel/Providers/Cursor/CursorFormat.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CursorAgentCLI {

namespace {

// Only spaces and tabs go; other whitespace stays. The result is a view into the caller's buffer,
// so that buffer must outlive it.
std::string_view spacesTrimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The separator goes between parts, even empty ones, so blank lines survive: "a", "" and "b"
// joined by a newline give "a", a blank line, "b". No parts give an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// The order of the keys is their precedence: the first one that yields a string wins, even when
// that string is empty.
std::optional<std::string> firstText(const JSONObject& args, std::initializer_list<std::string_view> keys) {
    for (std::string_view k : keys)
        if (std::optional<std::string> s = args.str(k)) return s;
    return std::nullopt;
}

// Reads each line as a view into the parsed document: a log is mostly long texts and tool
// inputs that a loose tree would copy whole before anything looks at them.
class JSONLReader {
public:
    // The detail decides two things only: whether thinking parts become events and whether a tool
    // call keeps its rendered input.
    JSONLReader(const std::optional<std::string>& cwd, TesselDetail detail) : cwd_(cwd), full_(detail == TesselDetail::full) {}

    // A "turn_ended" record is used up here: it leaves an event only when its status is "error"
    // and it has error text. Other records need both a role and a message object, and roles other
    // than user and assistant are passed over.
    void take(const JSONView& line) {
        if (line.strView("type") == std::optional<std::string_view>("turn_ended")) {
            if (line.strView("status") == std::optional<std::string_view>("error"))
                if (std::optional<std::string> error = trimmedNonEmpty(line.str("error")))
                    events.push_back(TesselEvent{.kind = TesselEvent::Kind::system, .text = "Turn failed: " + *error});
            return;
        }
        const std::optional<std::string_view> role = line.strView("role");
        const JSONView message = line.dict("message");
        if (!role || !message) return;
        const JSONView content = message.find("content");
        if (*role == "user") user(content);
        else if (*role == "assistant") assistant(content);
    }

    // Only appended to while reading, since toolUses_ holds positions in it: removing or
    // reordering events would attach results to the wrong calls.
    std::vector<TesselEvent> events;

private:
    // The content may be one string or a list of parts. Tool results arrive in user messages too,
    // but are written onto the earlier call's event; a message holding nothing else adds no event
    // of its own.
    void user(const JSONView& content) {
        std::vector<std::string> texts;
        int64_t images = 0;
        if (content.isString()) texts.push_back(*content.str());
        content.eachObject([&](const JSONView& part) {
            const std::optional<std::string_view> type = part.strView("type");
            if (type == std::optional<std::string_view>("text")) {
                texts.push_back(part.str("text").value_or(""));
            } else if (type == std::optional<std::string_view>("image")) {
                ++images;
            } else if (type == std::optional<std::string_view>("tool_result")) {
                const std::optional<std::string> id = part.str("tool_use_id");
                // This leaves the lambda for one part only; the parts after it are still visited.
                if (!id) return;
                auto known = toolUses_.find(*id);
                // A result whose call was not seen earlier in the log is dropped. The bound keeps
                // the index below from reaching past the events.
                if (known == toolUses_.end() || known->second >= events.size()) return;
                TesselEvent& call = events[known->second];
                // Held in a local so that the pointer passed on the next line stays valid for the
                // call. A part without content passes null.
                const std::optional<JSONValue> result = part.find("content").loose();
                call.toolResult = ClaudeProvider::flattenToolResult(result ? &*result : nullptr);
                // Only an explicit true marks an error; a missing or false flag leaves the status
                // as the call set it.
                if (part.bool_("is_error") == std::optional<bool>(true)) call.toolStatus = TesselEvent::ToolStatus::error;
            }
        });
        const std::string text = joined(texts, "\n");
        // A message of images alone still counts: one image and no text gives an event, while
        // blank text and no image gives none.
        if (TextClean::trim(text).empty() && images == 0) return;
        events.push_back(userEvent(text, images));
    }

    // Each text part becomes an event of its own, so text, a tool call and more text give three
    // events in that order. Blank text is skipped.
    void assistant(const JSONView& content) {
        if (!content) return;
        if (content.isString())
            if (std::optional<std::string> text = trimmedNonEmpty(content.str()))
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text)});
        content.eachObject([&](const JSONView& part) {
            const std::optional<std::string_view> type = part.strView("type");
            if (type == std::optional<std::string_view>("text")) {
                if (std::optional<std::string> text = trimmedNonEmpty(part.str("text")))
                    events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text)});
            } else if (type == std::optional<std::string_view>("thinking")) {
                if (!full_) return;
                if (std::optional<std::string> text = trimmedNonEmpty(part.str("thinking")))
                    events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = std::move(*text)});
            } else if (type == std::optional<std::string_view>("tool_use")) {
                toolUse(part);
            }
        });
    }

    // Records the call so that a later user message can bring its result. A call without an id is
    // still listed, but no result can find it.
    void toolUse(const JSONView& part) {
        TesselEvent e{.kind = TesselEvent::Kind::tool};
        e.toolName = part.str("name").value_or("tool");
        // The input alone as a loose tree: the arguments and file operation read it by key.
        const JSONObject input = part.dict("input").looseObject().value_or(JSONObject{});
        e.toolID = part.str("id");
        e.toolArgs = CursorFormat::normalizedArgs(input, {});
        if (full_) e.toolInput = TesselRender::pretty(input, TesselRender::argumentClip);
        e.file = fileOp(e.toolName, input, cwd_);
        // Must come before the push: the size now is the index the event is about to get, 4 when
        // four events are there. A repeated id points to the latest call.
        if (e.toolID) toolUses_[*e.toolID] = events.size();
        events.push_back(std::move(e));
    }

    std::optional<std::string> cwd_;
    bool full_;
    // Tool call id to index in events. Indexes are kept rather than pointers because the vector
    // moves its elements as it grows.
    std::map<std::string, size_t> toolUses_;
};

// Whether a line belongs to the bracketed section above it: blank or indented lines do, and the
// first line starting with anything else ends it.
bool continuation(std::string_view line) { return line.empty() || line.front() == ' ' || line.front() == '\t'; }

// Turns closed blocks into events. The events are shared by all blocks of a log, so a tool result
// can land on a call from an earlier block.
class TextBlocks {
public:
    explicit TextBlocks(const std::optional<std::string>& cwd) : cwd_(cwd) {}

    // Takes the lines between one role header and the next, without the header. They are views,
    // read only during the call.
    void close(std::string_view role, const std::vector<std::string_view>& lines) {
        if (role == "user") {
            std::string text;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i) text += '\n';
                text += lines[i];
            }
            if (!TextClean::trim(text).empty()) events.push_back(userEvent(text, 0));
        } else if (role == "assistant") {
            assistant(lines);
        }
    }

    std::vector<TesselEvent> events;

private:
    // Plain lines gather in pending until a bracketed marker or the end of the block. Each marker
    // flushes them first, which keeps the events in the order of the text.
    void assistant(const std::vector<std::string_view>& lines) {
        std::vector<std::string> pending;
        auto emit = [&] {
            if (std::optional<std::string> text = trimmedNonEmpty(joined(pending, "\n")))
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text)});
            pending.clear();
        };
        size_t i = 0;
        auto section = [&](std::vector<std::string>& into, bool keepEmpty) {
            size_t j = i + 1;
            for (; j < lines.size() && continuation(lines[j]); ++j) {
                const std::string_view t = spacesTrimmed(lines[j]);
                if (keepEmpty || !t.empty()) into.emplace_back(t);
            }
            i = j;
        };
        while (i < lines.size()) {
            const std::string_view t = spacesTrimmed(lines[i]);
            if (t.starts_with("[Thinking]")) {
                emit();
                // 10 is the length of "[Thinking]"; text on the marker's own line becomes the
                // first piece.
                std::vector<std::string> pieces{std::string(TextClean::trim(t.substr(10)))};
                section(pieces, true);
                events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = std::string(TextClean::trim(joined(pieces, "\n")))});
            } else if (t.starts_with("[Tool call] ")) {
                emit();
                // 12 is the length of the marker with its space. Since t is trimmed, a marker with
                // no name after it lacks that space, fails the test above and stays plain text.
                const std::string name(t.substr(12));
                std::vector<std::string> argLines;
                section(argLines, false);
                const std::string input = joined(argLines, "\n");
                JSONObject args;
                // Arguments are tried as one JSON object first, then as key=value lines. Those
                // split at the first equals sign, so "path=a=b" gives path the value "a=b"; lines
                // without one are skipped.
                if (std::optional<JSONObject> o = JSONText::parseObject(input); o && !o->empty()) {
                    args = std::move(*o);
                } else {
                    for (const std::string& l : argLines)
                        if (size_t eq = l.find('='); eq != std::string::npos) args.set(l.substr(0, eq), l.substr(eq + 1));
                }
                TesselEvent e{.kind = TesselEvent::Kind::tool};
                e.toolName = name;
                e.toolArgs = CursorFormat::normalizedArgs(args, {});
                e.toolInput = input;
                e.file = fileOp(name, args, cwd_);
                events.push_back(std::move(e));
            } else if (t.starts_with("[Tool result]")) {
                emit();
                std::vector<std::string> body;
                section(body, true);
                // This format carries no ids, so a result goes to the nearest tool event before
                // it. A blank result leaves that event untouched.
                if (std::optional<std::string> result = trimmedNonEmpty(joined(body, "\n")))
                    for (auto it = events.rbegin(); it != events.rend(); ++it)
                        if (it->kind == TesselEvent::Kind::tool) {
                            it->toolResult = std::move(*result);
                            break;
                        }
            } else {
                // The line is kept with its indentation, unlike the lines of a section.
                pending.emplace_back(lines[i]);
                ++i;
            }
        }
        // Text after the last marker has nothing following to flush it.
        emit();
    }

    std::optional<std::string> cwd_;
};
}  // namespace

// ---- Transcript logs ----

std::vector<TesselEvent> jsonlEvents(const std::string& path, const std::optional<std::string>& cwd, TesselDetail detail) {
    JSONLReader reader(cwd, detail);
    try {
        const JSONL::ReadResult r = JSONL::forEachLineOfWhole(path, [&](std::string_view line) {
            // A line that does not parse is skipped and reading goes on.
            if (std::optional<JSONView> record = JSONLine::parse(line, true)) reader.take(*record);
            return true;
        });
        // What the callback was not given is read last, through the same reader, so it can still
        // complete an earlier call.
        if (r.trailing)
            if (std::optional<JSONView> record = JSONLine::parse(*r.trailing, false)) reader.take(*record);
    } catch (const std::exception&) {
        // What was read before the failure stands.
    }
    // A member is not moved from implicitly on return, so without std::move every event would be
    // copied.
    return std::move(reader.events);
}

// A failed read and an empty file both give no events.
std::vector<TesselEvent> textEvents(const std::string& path, const std::optional<std::string>& cwd) {
    std::string bytes;
    if (FS::readWhole(path, bytes) || bytes.empty()) return {};
    // The role and lines below are views into this string, so it must stay unchanged until the
    // last block is closed.
    const std::string text = JSONL::repairUTF8(bytes);
    TextBlocks blocks(cwd);
    // Unset until the first header; lines before it belong to no block and are dropped.
    std::optional<std::string_view> role;
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Equality lets the piece after a final newline be visited, as an empty line. With no final
    // newline, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const std::string_view t = spacesTrimmed(line);
        // Trailing spaces are allowed, but a line with a leading space is content, so an indented
        // "user:" inside a message does not open a new block.
        if ((t == "user:" || t == "assistant:") && !line.starts_with(' ')) {
            if (role) blocks.close(*role, lines);
            role = t.substr(0, t.size() - 1);
            lines.clear();
        } else if (role) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    // The last block has no header after it to close it.
    if (role) blocks.close(*role, lines);
    return std::move(blocks.events);
}

// Both log formats build their user events here. The count passed in is of image parts;
// placeholders found in the text are added to it.
TesselEvent userEvent(std::string_view raw, int64_t images) {
    // Looked for in the raw text, before unwrapping. It decides both whether context blocks are
    // cut below and whether the message can count as injected.
    const bool query = raw.find("<user_query>") != std::string_view::npos;
    CursorEvents::Unwrapped unwrapped = CursorEvents::unwrapPrompt(raw);
    std::string text = std::move(unwrapped.text);
    if (!query) {
        for (std::string_view tag : {"image_files", "attached_files", "system_reminder", "timestamp"}) {
            const std::string open = "<" + std::string(tag), close = "</" + std::string(tag) + ">";
            for (;;) {
                const size_t from = text.find(open);
                if (from == std::string::npos) break;
                const size_t to = text.find(close, from);
                // An opening tag that is never closed stays in the text; without this break the
                // search would find it again forever. For "<timestamp>x</timestamp>hi", from is 0
                // and to is 12, so 24 characters go and "hi" remains.
                if (to == std::string::npos) break;
                text.erase(from, to + close.size() - from);
            }
        }
        text = std::string(TextClean::trim(text));
    }
    // Each placeholder becomes a count: "[Image] look [Image]" with no image parts ends as "look"
    // with two images.
    for (size_t at; (at = text.find("[Image]")) != std::string::npos;) {
        text.erase(at, 7);
        ++images;
    }
    TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::string(TextClean::trim(text)), .at = unwrapped.at, .images = images};
    // Judged on the raw text, because the leading tag may already be gone from the cleaned one.
    e.injected = !query && TextClean::trim(raw).starts_with('<');
    return e;
}

// Names are compared in lower case, so "StrReplace" and "strreplace" are one tool. A tool not
// listed here, or a call that names no file, gives no operation.
std::optional<TesselFileOp> fileOp(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd) {
    const std::string tool = asciiLowercased(name);
    const std::optional<std::string> pathArg = firstText(args, {"path", "file_path", "target_file", "filePath"});
    if (tool == "applypatch" || tool == "apply_patch") {
        const std::string patch = firstText(args, {"patch", "input"}).value_or("");
        std::optional<std::string> path = pathArg;
        // A path argument wins; the patch's own text is searched only when there is none.
        if (!path) path = ToolSummary::firstPatchFile(patch);
        if (!path) return std::nullopt;
        TesselFileOp op{.path = TesselRender::absolute(*path, cwd)};
        // An added file is shown as a write of its whole content, made of the lines starting with
        // a plus sign, without it: "+a" and "+b" give "a" and "b". Other patches keep their text
        // as the diff.
        if (patch.find("*** Add File:") != std::string::npos) {
            std::vector<std::string> added;
            size_t start = 0;
            while (start <= patch.size()) {
                size_t end = patch.find('\n', start);
                if (end == std::string::npos) end = patch.size();
                const std::string_view line(patch.data() + start, end - start);
                if (line.starts_with('+')) added.emplace_back(line.substr(1));
                start = end + 1;
            }
            op.op = TesselFileOp::Op::write;
            op.content = joined(added, "\n");
            op.isCreate = true;
        } else {
            op.op = TesselFileOp::Op::patch;
            op.diff = patch;
        }
        return op;
    }
    // A path of blanks alone counts as missing.
    const std::optional<std::string> trimmed = trimmedNonEmpty(pathArg);
    if (!trimmed) return std::nullopt;
    TesselFileOp op{.path = TesselRender::absolute(*trimmed, cwd)};
    if (tool == "read" || tool == "read_file") {
        op.op = TesselFileOp::Op::read;
    } else if (tool == "write" || tool == "write_file" || tool == "create") {
        op.op = TesselFileOp::Op::write;
        op.content = firstText(args, {"contents", "content"}).value_or("");
    } else if (tool == "strreplace" || tool == "str_replace" || tool == "edit" || tool == "search_replace") {
        op.op = TesselFileOp::Op::edit;
        // A missing string becomes empty, so the edit still has its one hunk.
        op.hunks.push_back({args.str("old_string").value_or(""), args.str("new_string").value_or("")});
    } else if (tool == "multistrreplace" || tool == "multiedit" || tool == "multi_edit") {
        // One hunk for each entry, in the order given; with no entries the operation still names
        // the file.
        op.op = TesselFileOp::Op::edit;
        for (const JSONObject* edit : args.dicts("edits"))
            op.hunks.push_back({edit->str("old_string").value_or(""), edit->str("new_string").value_or("")});
    } else if (tool == "delete" || tool == "delete_file") {
        op.op = TesselFileOp::Op::delete_;
    } else {
        return std::nullopt;
    }
    return op;
}
}  // namespace ludrel::CursorAgentCLI
