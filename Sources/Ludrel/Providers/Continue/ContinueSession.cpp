// The Continue session format (ContinueProvider's static operations).
#include <unordered_map>

#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Titles Continue gives a session before it has one of its own.
bool isPlaceholderTitle(std::string_view title) { return title == "New Session" || title == "Untitled Session"; }

int64_t count(const JSONView& object, std::string_view key) { return std::max<int64_t>(0, object.int_(key).value_or(0)); }

// The texts `pick` finds in a list's objects, joined by line feeds.
template <class Pick>
std::string joinedTexts(const JSONView& list, Pick pick) {
    std::string out;
    bool first = true;
    list.eachObject([&](JSONView part) {
        const std::optional<std::string_view> text = pick(part);
        if (!text) return;
        if (!first) out += '\n';
        out += *text;
        first = false;
    });
    return out;
}

// The text of a content value: a string as it is, the "text" parts of a list joined by line feeds.
std::string contentText(const JSONView& content) {
    if (std::optional<std::string> s = content.str()) return *s;
    return joinedTexts(content, [](const JSONView& part) -> std::optional<std::string_view> {
        if (part.strView("type") != std::optional<std::string_view>("text")) return std::nullopt;
        return part.strView("text");
    });
}

int64_t imageCount(const JSONView& content) {
    int64_t n = 0;
    content.eachObject([&](JSONView part) {
        if (part.strView("type") == std::optional<std::string_view>("imageUrl") && part.dict("imageUrl").strView("url")) ++n;
    });
    return n;
}

// The time of a history item: its reasoning's end, else its start.
std::optional<double> itemTime(const JSONView& item) {
    const JSONView reasoning = item.dict("reasoning");
    if (!reasoning) return std::nullopt;
    if (std::optional<double> end = DateParse::epoch(DateParse::value(reasoning.find("endAt")))) return end;
    return DateParse::epoch(DateParse::value(reasoning.find("startAt")));
}

TesselEvent::ToolStatus statusOf(std::optional<std::string_view> status) {
    if (status == "errored") return TesselEvent::ToolStatus::error;
    if (status == "done" || status == "canceled") return TesselEvent::ToolStatus::done;
    return TesselEvent::ToolStatus::pending;
}

std::string outputText(const JSONView& output) {
    return joinedTexts(output, [](const JSONView& part) { return part.strView("content"); });
}

}  // namespace

std::optional<std::string> ContinueProvider::workspacePath(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::optional<std::string> trimmed = trimmedNonEmpty(*value);
    if (!trimmed) return std::nullopt;
    if (trimmed->starts_with('/')) return trimmed;
    if (trimmed->starts_with("file://")) return TesselRender::fileURLPath(*trimmed);
    return std::nullopt;
}

TokenUsage ContinueProvider::tokens(const JSONView& usage) {
    TokenUsage u;
    int64_t prompt = 0;
    bool promptHoldsCache = true;
    if (usage.contains("prompt_tokens") || usage.contains("completion_tokens")) {
        prompt = usage.int_("prompt_tokens").value_or(0);
        u.output = count(usage, "completion_tokens");
        const JSONView details = usage.dict("prompt_tokens_details");
        promptHoldsCache = !details.contains("cache_read_tokens") && !details.contains("cache_write_tokens");
        u.cacheRead = details.contains("cache_read_tokens") ? count(details, "cache_read_tokens") : count(details, "cached_tokens");
        u.cacheWrite = count(details, "cache_write_tokens");
        u.reasoning = usage.dict("completion_tokens_details").int_("reasoning_tokens").value_or(0);
    } else {
        prompt = usage.int_("promptTokens").value_or(0);
        u.output = count(usage, "completionTokens");
        const JSONView details = usage.dict("promptTokensDetails");
        u.cacheRead = count(details, "cachedTokens");
        u.cacheWrite = count(details, "cacheWriteTokens");
        u.reasoning = usage.dict("completionTokensDetails").int_("reasoningTokens").value_or(0);
    }
    const int64_t cached = u.cacheRead + u.cacheWrite;
    if (promptHoldsCache && cached > 0 && prompt >= cached) prompt -= cached;
    u.input = std::max<int64_t>(0, prompt);
    return u;
}

std::shared_ptr<const ContinueProvider::Index> ContinueProvider::index(const std::string& sessionsFolder) {
    static MemoCache<std::shared_ptr<const Index>> memo(2000);
    const std::string path = sessionsFolder + "/sessions.json";
    const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
    if (!fp) return std::make_shared<const Index>();
    return memo.get(MemoKey::of(path).with(fp->text()), [&] {
        auto out = std::make_shared<Index>();
        const std::optional<JSONValue> root = FS::readJSON(path);
        if (root && root->isArray())
            for (const JSONObject* entry : root->dicts()) {
                std::optional<std::string> id = entry->nonEmpty("sessionId");
                if (!id || entry->contains("session_id")) continue;
                IndexEntry e;
                e.title = entry->str("title");
                e.created = DateParse::any(DateParse::value(entry->find("dateCreated")));
                e.workspace = entry->nonEmpty("workspaceDirectory");
                (*out)[*id] = std::move(e);
            }
        return std::shared_ptr<const Index>(std::move(out));
    });
}

std::optional<TesselFileOp> ContinueProvider::fileOp(std::string_view name, const JSONObject& args,
                                                     const std::optional<std::string>& cwd, TesselDetail detail) {
    std::optional<std::string> raw = args.nonEmpty("filepath");
    if (!raw) raw = args.nonEmpty("file_path");
    if (!raw) raw = args.nonEmpty("path");
    if (!raw) return std::nullopt;
    const bool full = detail == TesselDetail::full;
    TesselFileOp op;
    op.path = CodexTools::resolve(workspacePath(*raw).value_or(*raw), cwd);
    auto text = [&](std::string_view first, std::string_view second) {
        std::optional<std::string> t = args.str(first);
        return t ? *t : args.str(second).value_or("");
    };
    if (name == "create_new_file" || name == "Write") {
        op.op = TesselFileOp::Op::write;
        if (name == "create_new_file") op.isCreate = true;
        if (full) op.content = name == "Write" ? text("content", "contents") : text("contents", "content");
    } else if (name == "edit_existing_file") {
        op.op = TesselFileOp::Op::edit;
        if (full) op.hunks.emplace_back("", args.str("changes").value_or(""));
    } else if (name == "single_find_and_replace" || name == "Edit") {
        op.op = TesselFileOp::Op::edit;
        if (full) op.hunks.emplace_back(args.str("old_string").value_or(""), args.str("new_string").value_or(""));
    } else if (name == "multi_edit" || name == "MultiEdit") {
        op.op = TesselFileOp::Op::edit;
        if (full)
            for (const JSONObject* e : args.dicts("edits"))
                op.hunks.emplace_back(e->str("old_string").value_or(""), e->str("new_string").value_or(""));
    } else if (name == "read_file" || name == "read_file_range" || name == "Read" || name == "read_currently_open_file") {
        op.op = TesselFileOp::Op::read;
    } else {
        return std::nullopt;
    }
    return op;
}

std::optional<ContinueProvider::Session> ContinueProvider::load(const std::string& path, TesselDetail detail) {
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::shared_ptr<const Index> entries = index(folder);
    const std::optional<JSONView> document = WholeFileSession::document(path);
    if (!document) return std::nullopt;
    const bool full = detail == TesselDetail::full;
    const JSONView root = *document;

    Session s;
    const std::string stem = WholeFileSession::stem(path);
    s.id = root.nonEmpty("sessionId").value_or(stem);
    const auto found = entries->find(stem);
    const IndexEntry* entry = found == entries->end() ? nullptr : &found->second;
    if (entry) {
        s.indexed = true;
        s.created = entry->created;
    }

    // A session whose own title is a placeholder does not take the index's.
    std::optional<std::string> title = root.str("title");
    if (!title && entry) title = entry->title;
    if (title && !isPlaceholderTitle(TextClean::trim(*title))) s.title = trimmedNonEmpty(*title);
    s.cwd = workspacePath(root.strView("workspaceDirectory"));
    if (!s.cwd && entry && entry->workspace) s.cwd = workspacePath(*entry->workspace);
    s.model = root.nonEmpty("chatModelTitle");
    s.mode = root.nonEmpty("mode");

    // Turns carry a time only with their reasoning: the others fall at the last time known, else at
    // the index's creation time, else at the file's modification time.
    std::optional<double> turnTime = s.created;
    if (!turnTime)
        if (std::optional<FileFingerprint> fp = FileFingerprint::of(path)) turnTime = fp->mtime();

    std::unordered_map<std::string, size_t> calls;  // tool-call id -> event
    root.arr("history").eachObject([&](JSONView item) {
        const JSONView message = item.dict("message");
        if (!message) return;
        if (std::optional<double> at = itemTime(item)) turnTime = at;
        const std::optional<std::string_view> role = message.strView("role");
        const JSONView content = message.find("content");
        if (role == "user") {
            if (item.find("editorState").isString()) s.commandLine = true;
            s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::user, .text = contentText(content), .at = turnTime,
                                           .images = imageCount(content)});
        } else if (role == "thinking") {
            std::optional<std::string> text = trimmedNonEmpty(contentText(content));
            if (!text && message.contains("redactedThinking")) text = "(Thinking redacted by the model)";
            if (text) s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = *text, .at = turnTime, .model = s.model});
        } else if (role == "assistant") {
            std::optional<std::string> model;
            item.arr("promptLogs").eachObject([&](JSONView log) {
                if (!model) model = log.nonEmpty("modelTitle").value_or("");
            });
            if (!model || model->empty()) model = s.model;
            // The command line names the served model in the usage it records.
            if (!model) model = message.dict("usage").nonEmpty("model");
            const size_t first = s.events.size();
            if (auto reasoning = trimmedNonEmpty(item.dict("reasoning").str("text").value_or("")))
                s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = *reasoning, .at = turnTime, .model = model});
            if (auto text = trimmedNonEmpty(contentText(content)))
                s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = *text, .at = turnTime, .model = model});

            std::unordered_map<std::string, JSONView> states;
            item.arr("toolCallStates").eachObject([&](JSONView state) {
                if (auto id = state.str("toolCallId")) states[*id] = state;
            });
            message.arr("toolCalls").eachObject([&](JSONView call) {
                const JSONView function = call.dict("function");
                TesselEvent e{.kind = TesselEvent::Kind::tool, .at = turnTime, .model = model, .toolID = call.str("id")};
                JSONView state;
                if (e.toolID)
                    if (auto it = states.find(*e.toolID); it != states.end()) state = it->second;
                JSONObject args;
                if (const JSONView parsed = state.dict("parsedArgs")) args = parsed.looseObject().value_or(JSONObject{});
                else if (auto text = function.strView("arguments"))
                    args = JSONText::parseObject(*text).value_or(JSONObject{});
                std::optional<std::string> name = function.str("name");
                if (!name) name = state.dict("toolCall").dict("function").str("name");
                e.toolName = name.value_or("tool");
                const std::optional<std::string_view> status = state.strView("status");
                e.toolStatus = statusOf(status);
                if (full && state.arr("output").size() > 0) e.toolResult = outputText(state.arr("output"));
                e.file = fileOp(e.toolName, args, s.cwd, detail);
                // A canceled call wrote nothing; what it would have read is still shown.
                if (status == "canceled" && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
                if (full) {
                    e.toolInput = TesselRender::pretty(args, TesselRender::argumentClip);
                    e.toolArgs = std::move(args);
                }
                if (e.toolID) calls[*e.toolID] = s.events.size();
                s.events.push_back(std::move(e));
            });
            if (const JSONView usage = message.dict("usage")) {
                s.messageUsage = true;
                // A reply that shows nothing still carries its usage, on an empty reply event.
                if (s.events.size() == first)
                    s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .at = turnTime, .model = model});
                s.events[first].tokens = tokens(usage);
            }
        } else if (role == "tool") {
            std::optional<std::string> id = message.str("toolCallId");
            auto it = id ? calls.find(*id) : calls.end();
            if (it == calls.end()) return;
            TesselEvent& call = s.events[it->second];
            if (call.toolStatus == TesselEvent::ToolStatus::pending) call.toolStatus = TesselEvent::ToolStatus::done;
            if (full && !call.toolResult) call.toolResult = contentText(content);
        }
    });

    if (const JSONView usage = root.dict("usage")) {
        if (std::optional<double> cost = usage.double_("totalCost"); cost && *cost > 0) s.sessionCost = cost;
        if (usage.int_("promptTokens").value_or(0) + usage.int_("completionTokens").value_or(0) > 0)
            s.sessionTokens = tokens(usage);
    }
    return s;
}

}  // namespace ludrel
