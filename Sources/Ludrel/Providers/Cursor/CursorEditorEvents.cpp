// The Cursor editor's bubbles as events, and a composer's summary.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Ludrel/Providers/Cursor/CursorEditor.h"
#include "Ludrel/Providers/Cursor/CursorFormat.h"
#include "Ludrel/Providers/Cursor/CursorWorkspaceIndex.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CursorEditor {

namespace {

// Absent unless at least one count is positive, so a bubble without counts adds no usage. Once one
// is positive both go in as they stand: input 0 and output 12 gives a usage with input 0.
std::optional<TokenUsage> usageOf(const Bubble& b) {
    if (b.inputTokens <= 0 && b.outputTokens <= 0) return std::nullopt;
    TokenUsage usage;
    usage.input = b.inputTokens;
    usage.output = b.outputTokens;
    return usage;
}

// A blank name is absent, and the stored name "default" is shown as "auto".
std::optional<std::string> modelOf(const Bubble& b) {
    std::optional<std::string> model = trimmedNonEmpty(b.model);
    if (model == "default") return "auto";
    return model;
}

// Missing text and text that is not a JSON object both give an empty object, so callers can look
// up keys without checking first.
JSONObject objectOf(const std::optional<std::string>& text) {
    if (!text) return {};
    return JSONText::parseObject(*text).value_or(JSONObject());
}

// The order of the places is their priority. A key that holds something other than text is passed
// over, while an empty text counts as found and ends the search.
std::optional<std::string> firstText(std::initializer_list<std::pair<const JSONObject*, std::string_view>> places) {
    for (const auto& [object, key] : places)
        if (const JSONValue* v = object->find(key); v && v->isString()) return *v->string();
    return std::nullopt;
}

std::string capitalised(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (char& c : out) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (letter) c = start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The next letter starts a word unless a letter, digit or apostrophe stands before it:
        // "multi-step" gives "Multi-Step", "don't" gives "Don't" and "3d" stays "3d".
        start = !letter && !std::isdigit(static_cast<unsigned char>(c)) && c != '\'';
    }
    return out;
}

}  // namespace

// toolEvent drops a "_v2" ending before names are looked up here, so only the plain names belong
// in this set and the next. The set is built on the first call and lives as long as the program,
// so the reference stays valid.
const std::unordered_set<std::string>& readTools() {
    static const std::unordered_set<std::string> tools{"read_file", "read", "read_file_for_context"};
    return tools;
}

// Names that fileOp treats as changing a file. A name in neither set, other than "delete_file",
// gives no file operation.
const std::unordered_set<std::string>& editTools() {
    static const std::unordered_set<std::string> tools{"edit_file", "search_replace", "write", "edit",
                                                       "multi_edit", "apply_patch", "reapply", "edit_notebook"};
    return tools;
}

// Walks the headers in order, since they and not the unordered bubbles hold the sequence of the
// conversation. A user bubble gives one event; a reply bubble gives up to three, in the order
// thinking, text, tool. With `full` false the events carry placeholders, which is enough for
// counting and for times.
std::vector<TesselEvent> events(const Doc& doc, const Bubbles& bubbles, const std::optional<std::string>& cwd, bool full,
                                SQLiteDB* db) {
    std::vector<TesselEvent> out;
    out.reserve(tesselEventsToReserve(doc.headers.size(), 1));
    for (const Doc::Header& header : doc.headers) {
        const Bubble* found = nullptr;
        // A loaded bubble wins over the copy inside the document, and a header whose id is in
        // neither is skipped.
        if (auto hit = bubbles.find(header.id); hit != bubbles.end()) found = &hit->second;
        else if (auto in = doc.inline_.find(header.id); in != doc.inline_.end()) found = &in->second;
        if (!found) continue;
        const Bubble& b = *found;
        // Type 0 means the bubble holds no type of its own, so the header's type decides.
        const int type = b.type == 0 ? header.type : b.type;
        if (type == 1) {
            out.push_back(TesselEvent{.kind = TesselEvent::Kind::user, .text = b.text, .at = b.createdAt, .images = b.images,
                                      .imagePaths = b.imagePaths});
            continue;
        }
        if (type != 2) continue;
        const std::optional<std::string> model = modelOf(b);
        const std::optional<TokenUsage> usage = usageOf(b);
        // The light read still emits the event, with empty text, so that the thinking and its
        // duration are known.
        if (b.hasThinking)
            out.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = full ? b.thinking.value_or("") : std::string(),
                                      .at = b.createdAt, .model = model, .durationMs = b.thinkingMs});
        // The length is tested and not the text, because the light read fills in the length of a
        // reply but leaves its text empty.
        if (b.textLength > 0)
            out.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = full ? b.text : std::string("(reply)"),
                                      .at = b.createdAt, .model = model, .tokens = usage});
        else if (!b.toolName && usage && !full)
            // Keeps the tokens of a bubble whose text the light read does not carry.
            out.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .at = b.createdAt, .model = model, .tokens = usage});
        if (b.toolName) {
            // An event rendered earlier is used only in a full read without a database. With a
            // database the event is built anew, as fileOp can then fetch the stored contents.
            TesselEvent tool = full && !db && b.renderedTool ? *b.renderedTool : toolEvent(b, cwd, full, db);
            // Set here for both paths, since toolEvent leaves the model out.
            tool.model = model;
            // The usage goes on the tool only when no reply event above has taken it; otherwise
            // the same tokens would be counted twice.
            if (b.textLength <= 0) tool.tokens = usage;
            out.push_back(std::move(tool));
        }
    }
    return out;
}

// A light read still gets the name, status, arguments and file path; the input and result for
// display are made only for a full one.
TesselEvent toolEvent(const Bubble& b, const std::optional<std::string>& cwd, bool full, SQLiteDB* db) {
    std::string name = b.toolName.value_or("tool");
    // "edit_file_v2" becomes "edit_file", so the lookups in readTools and editTools find it.
    if (name.ends_with("_v2")) name.resize(name.size() - 3);
    TesselEvent e{.kind = TesselEvent::Kind::tool, .at = b.createdAt, .toolName = name, .toolID = b.toolCallID};
    const std::string status = b.toolStatus.value_or("");
    // A missing status, or one not named here, leaves the field at its default.
    if (status == "error") e.toolStatus = TesselEvent::ToolStatus::error;
    else if (status == "loading" || status == "pending" || status == "running" || status == "generating")
        e.toolStatus = TesselEvent::ToolStatus::pending;
    const JSONObject params = objectOf(b.toolParams);
    const JSONObject rawArgs = objectOf(b.toolRawArgs);
    e.toolArgs = CursorFormat::normalizedArgs(params, rawArgs);
    std::optional<JSONValue> result;
    if (full && b.toolResult) result = JSONText::parse(*b.toolResult);
    // This points into `result`, which must therefore stay alive and unchanged until fileOp
    // returns. It is null when the result is a list or plain value.
    const JSONObject* resultObject = result ? result->object() : nullptr;
    e.file = fileOp(name, params, rawArgs, b.toolRawArgs, resultObject, cwd, full, db);
    if (full) {
        // The parsed parameters come first, then the parsed raw arguments. The raw text itself is
        // the last resort, as for a patch that is not a JSON object.
        if (!params.empty()) e.toolInput = TesselRender::pretty(params, TesselRender::argumentClip);
        else if (!rawArgs.empty()) e.toolInput = TesselRender::pretty(rawArgs, TesselRender::argumentClip);
        else {
            std::optional<JSONValue> raw;
            if (b.toolRawArgs) raw = JSONValue(*b.toolRawArgs);
            e.toolInput = TesselRender::pretty(raw, TesselRender::argumentClip);
        }
        std::optional<JSONValue> shown = result;
        // A result that does not parse as JSON is shown as the plain text it is.
        if (!shown && b.toolResult) shown = JSONValue(*b.toolResult);
        e.toolResult = renderResult(shown ? &*shown : nullptr, b.toolStatus);
    }
    return e;
}

// Finds the file a call touched and, in a full read, what was done to it. The evidence for an edit
// is tried in a fixed order: stored contents, a patch that adds a file, diff chunks, whole
// contents, then an old and new text. The first kind present decides, and with none the result is
// an edit that has only its path.
std::optional<TesselFileOp> fileOp(const std::string& name, const JSONObject& params, const JSONObject& rawArgs,
                                   const std::optional<std::string>& rawArgsText, const JSONObject* result,
                                   const std::optional<std::string>& cwd, bool full, SQLiteDB* db) {
    std::optional<std::string> text = firstText({{&params, "relativeWorkspacePath"},
                                                 {&params, "targetFile"},
                                                 {&params, "target_file"},
                                                 {&rawArgs, "path"},
                                                 {&rawArgs, "target_file"},
                                                 {&rawArgs, "file_path"},
                                                 {&params, "file_path"}});
    std::optional<std::string> trimmed = trimmedNonEmpty(text);
    // Without a path there is no operation, whatever the tool's name says.
    if (!trimmed) return std::nullopt;
    TesselFileOp op;
    op.path = TesselRender::absolute(*trimmed, cwd);
    if (readTools().count(name)) return op;
    if (name == "delete_file") {
        op.op = TesselFileOp::Op::delete_;
        return op;
    }
    if (name != "edit_file" && !editTools().count(name)) return std::nullopt;
    op.op = TesselFileOp::Op::edit;
    // The light read needs only the path and kind, so it stops before any content is fetched or
    // joined.
    if (!full) return op;
    // Either id is enough to enter, and the branch then returns in every case: when the contents
    // cannot be fetched, the operation stays an edit without hunks.
    if (result && db && (result->contains("afterContentId") || result->contains("beforeContentId"))) {
        std::optional<std::string> before = content(*db, result->str("beforeContentId"));
        std::optional<std::string> after = content(*db, result->str("afterContentId"));
        if (after && before) op.hunks.push_back(TesselRender::middleDiff(*before, *after));
        else if (after) {
            op.op = TesselFileOp::Op::write;
            op.content = std::move(after);
            op.isCreate = true;
        }
        return op;
    }
    // The marker is sought in the unparsed text because a patch need not be JSON, in which case
    // `rawArgs` is empty.
    if (rawArgsText && rawArgsText->find("*** Add File:") != std::string::npos) {
        op.op = TesselFileOp::Op::write;
        op.content = result ? result->str("contentsAfterEdit").value_or("") : std::string();
        op.isCreate = true;
        return op;
    }
    if (result)
        if (const JSONObject* diff = result->dict("diff"))
            if (std::vector<const JSONObject*> chunks = diff->dicts("chunks"); !chunks.empty()) {
                std::string joined;
                bool first = true;
                for (const JSONObject* chunk : chunks)
                    if (std::optional<std::string> piece = chunk->str("diffString")) {
                        // A chunk without text is passed over and leaves no blank line, since the
                        // separator depends on `first` and not on the chunk's position.
                        if (!first) joined += '\n';
                        joined += *piece;
                        first = false;
                    }
                op.op = TesselFileOp::Op::patch;
                op.diff = std::move(joined);
                return op;
            }
    // An empty text counts here too, so writing an empty file is still recorded as a write.
    if (std::optional<std::string> whole = firstText({{&params, "contents"}, {&params, "content"}, {&rawArgs, "contents"}})) {
        op.op = TesselFileOp::Op::write;
        op.content = std::move(whole);
        return op;
    }
    std::optional<std::string> oldText = rawArgs.str("old_string"), newText = rawArgs.str("new_string");
    // Both halves are needed to show a change; with only one the edit keeps just its path.
    if (oldText && newText) op.hunks.push_back(EditPair{*oldText, *newText});
    return op;
}

// The checks run from particular shapes to the general one, and the first that fits gives the
// text. The status is looked at before the value, so a cancelled call reads "Cancelled" even when
// it left no result.
std::optional<std::string> renderResult(const JSONValue* value, const std::optional<std::string>& status) {
    if (status == "cancelled") return "Cancelled";
    if (!value) return std::nullopt;
    if (const std::string* s = value->string()) return trimmedNonEmpty(*s);
    const JSONObject* d = value->object();
    if (!d) return TesselRender::pretty(value, TesselRender::argumentClip);
    if (d->bool_("rejected").value_or(false)) return "Rejected by user";
    if (std::optional<std::string> output = d->str("output")) {
        // The code goes on a line of its own: output "ok" with exit code 1 gives "ok" and below it
        // "(exit 1)".
        if (std::optional<int64_t> code = d->int_("exitCode")) *output += "\n(exit " + std::to_string(*code) + ")";
        return output;
    }
    if (std::optional<std::string> contents = d->str("contents")) return contents;
    if (std::optional<std::string> forModel = d->str("resultForModel")) return forModel;
    // The ids only point at stored contents, so a short sentence stands for them; an earlier
    // content id tells an edit from a creation.
    if (d->contains("afterContentId")) return d->contains("beforeContentId") ? "Edited file" : "Created file";
    if (std::vector<const JSONObject*> todos = d->dicts("finalTodos"); !todos.empty()) {
        std::string out;
        for (size_t i = 0; i < todos.size(); ++i) {
            if (i) out += '\n';
            // One line for each item, such as "[completed] Write tests"; a missing field leaves
            // its place empty.
            out += "[" + todos[i]->str("status").value_or("") + "] " + todos[i]->str("content").value_or("");
        }
        return out;
    }
    if (std::vector<const JSONObject*> refs = d->dicts("references"); !refs.empty()) {
        std::string out;
        for (size_t i = 0; i < refs.size(); ++i) {
            if (i) out += '\n';
            std::optional<std::string> line = refs[i]->str("title");
            if (!line) line = refs[i]->str("url");
            out += line.value_or("");
        }
        return out;
    }
    if (std::optional<std::string> markdown = d->str("markdown")) return markdown;
    return TesselRender::pretty(*d, TesselRender::argumentClip);
}

// Builds the summary from light events alone. It is absent for a composer without headers, and for
// one whose events are all thinking.
std::optional<SessionSummary> summary(const std::string& dbPath, const std::string& composerID, const Doc& doc,
                                      const Bubbles& bubbles, int64_t docBytes, const WorkspaceIndex& index) {
    if (doc.headers.empty()) return std::nullopt;
    auto entry = [&](const std::map<std::string, std::string>& map) -> std::optional<std::string> {
        auto hit = map.find(composerID);
        return hit == map.end() ? std::nullopt : std::optional<std::string>(hit->second);
    };
    // The sources are tried from here down and the first present wins: the document, the index by
    // composer, the repository path, then the transcripts.
    std::optional<std::string> cwd = doc.cwd;
    if (!cwd) cwd = entry(index.cwd);
    if (!cwd) cwd = doc.repoPath;
    if (!cwd) cwd = entry(index.transcriptCwd);

    // With no database and `full` false, no file contents are loaded for a summary.
    const std::vector<TesselEvent> evs = events(doc, bubbles, cwd, false, nullptr);
    if (std::none_of(evs.begin(), evs.end(), [](const TesselEvent& e) {
            return e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
        }))
        return std::nullopt;

    StorageRef storage;
    storage.kind = StorageRef::Kind::sqliteRow;
    storage.path = dbPath;
    storage.key = composerID;
    SessionSummary s(AgentID::cursor, composerID, std::move(storage));
    TesselSummaryBuilder b(doc.model);
    for (const TesselEvent& e : evs) b.ingest(e);
    // Every event must be ingested before this call, and the assignments below come after it so
    // that they stand over anything it put in the same fields.
    b.apply(s);

    s.source = "Editor";
    s.cwd = cwd;
    s.gitBranch = doc.branch;
    s.generatedTitle = doc.name ? doc.name : entry(index.names);
    // A composer with a parent is listed as a subagent, which replaces the "Editor" source set
    // above.
    if (doc.parentID) {
        s.parentID = doc.parentID;
        s.isProgrammatic = true;
        s.source = "Subagent";
        s.extras["Subagent"] = doc.subagentType.value_or("subagent");
    }
    s.createdAt = b.firstTs ? b.firstTs : doc.createdAt;
    std::optional<double> updated = b.lastTs;
    // The later of the last event and the document's own stamp wins: 100 and 130 give 130. With
    // neither, the creation time is used.
    if (doc.lastUpdatedAt && (!updated || *doc.lastUpdatedAt > *updated)) updated = doc.lastUpdatedAt;
    s.updatedAt = updated ? updated : s.createdAt;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    int64_t size = docBytes;
    // Counts each bubble passed in, including one that no header names.
    for (const auto& [id, bubble] : bubbles) size += bubble.bytes;
    s.sizeBytes = size;

    if (doc.mode) s.extras["Mode"] = capitalised(*doc.mode);
    // A percentage of 42.4 with a limit of 200000 reads "42% of 200k tokens".
    if (doc.contextPercent && doc.contextLimit && *doc.contextLimit > 0) {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.0f%%", *doc.contextPercent);
        s.extras["Context"] = std::string(percent) + " of " + CursorFormat::compact(*doc.contextLimit) + " tokens";
    }
    // Both counts must be known and not both zero: 12 and 3 read "+12 / −3".
    if (doc.linesAdded && doc.linesRemoved && *doc.linesAdded + *doc.linesRemoved > 0)
        s.extras["Lines"] = "+" + std::to_string(*doc.linesAdded) + " / \u2212" + std::to_string(*doc.linesRemoved);
    // A composer still generating shows that, even if its stored status is "aborted".
    if (doc.generating) s.extras["Status"] = "Generating";
    else if (doc.status == "aborted") s.extras["Status"] = "Stopped";
    if (doc.isArchived) s.extras["Archived"] = "Yes";

    // The corpus of the events is extended on a copy, so that a search also finds the session by
    // title, folder, branch or id.
    SearchCorpus corpus = b.corpus;
    corpus.add(s.generatedTitle);
    corpus.add(cwd);
    corpus.add(doc.branch);
    corpus.add(composerID);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel::CursorEditor
