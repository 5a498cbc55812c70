// The Continue session format (ContinueProvider's static operations).
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Ludrel/Providers/Cline/ClineRender.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"
#include "Ludrel/Providers/Kit/TokenCount.h"

namespace ludrel {

namespace {

// Titles Continue gives a session before it has one of its own.
bool isPlaceholderTitle(std::string_view title) { return title == "New Session" || title == "Untitled Session"; }

// A count that is missing or cannot be read is 0, so callers can add and compare without checks.
int64_t count(const JSONView& object, std::string_view key) { return TokenCount::looseMember(object, key).value_or(0); }

// The texts `pick` finds in a list's objects, joined by line feeds.
template <class Pick>
std::string joinedTexts(const JSONView& list, Pick pick) {
    std::string out;
    // A flag and not out.empty(), so that an empty first text still gets its line feed: "" and "b"
    // give "\nb".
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

// Applies the same test as images(), an "imageUrl" part with a string address, so the number
// agrees with the length of that list.
int64_t imageCount(const JSONView& content) {
    int64_t n = 0;
    content.eachObject([&](JSONView part) {
        if (part.strView("type") == std::optional<std::string_view>("imageUrl") && part.dict("imageUrl").strView("url")) ++n;
    });
    return n;
}

// The time of a history item: its reasoning's end, else its start.
std::optional<double> itemTime(const JSONView& item) {
    // Only reasoning carries times, so most kinds of item give none here, and callers that need
    // one fall back on an earlier time.
    const JSONView reasoning = item.dict("reasoning");
    if (!reasoning) return std::nullopt;
    if (std::optional<double> end = DateParse::epoch(DateParse::value(reasoning.find("endAt")))) return end;
    return DateParse::epoch(DateParse::value(reasoning.find("startAt")));
}

// A canceled call counts as done, since nothing more will come of it. A missing or unknown status
// is pending, which a later tool message can still settle in load.
TesselEvent::ToolStatus statusOf(const std::optional<std::string>& status) {
    if (status == "errored") return TesselEvent::ToolStatus::error;
    if (status == "done" || status == "canceled") return TesselEvent::ToolStatus::done;
    return TesselEvent::ToolStatus::pending;
}

std::string outputText(const JSONView& output) {
    return joinedTexts(output, [](const JSONView& part) { return part.strView("content"); });
}

}  // namespace

// " /work/app " gives "/work/app". A relative path gives none, so callers that handle tool
// arguments fall back on the raw text.
std::optional<std::string> ContinueProvider::workspacePath(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::optional<std::string> trimmed = trimmedNonEmpty(*value);
    if (!trimmed) return std::nullopt;
    if (trimmed->starts_with('/')) return trimmed;
    if (trimmed->starts_with("file://")) return TesselRender::fileURLPath(*trimmed);
    return std::nullopt;
}

// Splits usage so that input, cache reads and cache writes do not overlap. A prompt of 1000 with
// "cached_tokens" 300 gives input 700 and cacheRead 300; the same figures with "cache_read_tokens"
// 300 keep input at 1000, because that prompt count leaves the cache out.
TokenUsage ContinueProvider::tokens(const JSONView& usage) {
    TokenUsage u;
    int64_t prompt = 0;
    bool promptHoldsCache = true;
    // Either key is enough to choose this shape, so a reply that records only its completion is
    // still read here.
    if (usage.contains("prompt_tokens") || usage.contains("completion_tokens")) {
        prompt = count(usage, "prompt_tokens");
        u.output = count(usage, "completion_tokens");
        const JSONView details = usage.dict("prompt_tokens_details");
        promptHoldsCache = !details.contains("cache_read_tokens") && !details.contains("cache_write_tokens");
        // The presence of "cache_read_tokens" decides, not its value: a recorded 0 is taken and
        // "cached_tokens" is then ignored.
        u.cacheRead = details.contains("cache_read_tokens") ? count(details, "cache_read_tokens") : count(details, "cached_tokens");
        u.cacheWrite = count(details, "cache_write_tokens");
        u.reasoning = count(usage.dict("completion_tokens_details"), "reasoning_tokens");
    } else {
        prompt = count(usage, "promptTokens");
        u.output = count(usage, "completionTokens");
        const JSONView details = usage.dict("promptTokensDetails");
        u.cacheRead = count(details, "cachedTokens");
        u.cacheWrite = count(details, "cacheWriteTokens");
        u.reasoning = count(usage.dict("completionTokensDetails"), "reasoningTokens");
    }
    // The sum saturates, so huge recorded figures cannot overflow into a negative number.
    const int64_t cached = saturatingAdd(u.cacheRead, u.cacheWrite);
    // A prompt smaller than its cache cannot include it, so it is left whole: prompt 100 with 300
    // cached keeps input 100 and does not become -200.
    if (promptHoldsCache && cached > 0 && prompt >= cached) prompt -= cached;
    u.input = std::max<int64_t>(0, prompt);
    return u;
}

// The result is never null, so callers look up entries without a check. They share one read-only
// map, which lives as long as one of them holds the pointer.
std::shared_ptr<const ContinueProvider::Index> ContinueProvider::index(const std::string& sessionsFolder) {
    static MemoCache<std::shared_ptr<const Index>> memo(2000);
    const std::string path = sessionsFolder + "/sessions.json";
    // An index written within the window of recent writes is read again at the next scan: its stamp
    // then carries a mark no other call gives.
    const std::optional<std::string> stamp = RecentWrites::now().stamp(path);
    if (!stamp) return std::make_shared<const Index>();
    // The stamp is part of the key, so a changed index misses the memo and is read anew, while an
    // unchanged one serves the many sessions of its folder from a single read.
    return memo.get(MemoKey::of(path).with(*stamp), [&] {
        auto out = std::make_shared<Index>();
        const std::optional<JSONValue> root = FS::readJSON(path);
        if (root && root->isArray())
            for (const JSONObject* entry : root->dicts()) {
                // Of two entries with one id the later wins, as the assignment below replaces the
                // earlier.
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
    // The tools spell the path key in different ways; the first non-empty one is used. Without a
    // path there is no operation, even for a tool known to write.
    std::optional<std::string> raw = args.nonEmpty("filepath");
    if (!raw) raw = args.nonEmpty("file_path");
    if (!raw) raw = args.nonEmpty("path");
    if (!raw) return std::nullopt;
    const bool full = detail == TesselDetail::full;
    TesselFileOp op;
    op.path = CodexTools::resolve(workspacePath(*raw).value_or(*raw), cwd);
    // The second key is read only when the first is absent; an empty string under the first is a
    // real, empty content.
    auto text = [&](std::string_view first, std::string_view second) {
        std::optional<std::string> t = args.str(first);
        return t ? *t : args.str(second).value_or("");
    };
    if (name == "create_new_file" || name == "Write") {
        // Both tools write a whole file, but only "create_new_file" marks it as created. Each
        // looks under its own spelling of the content key first, and summary detail leaves the
        // content out.
        op.op = TesselFileOp::Op::write;
        if (name == "create_new_file") op.isCreate = true;
        if (full) op.content = name == "Write" ? text("content", "contents") : text("contents", "content");
    } else if (name == "edit_existing_file") {
        op.op = TesselFileOp::Op::edit;
        // This tool records only the changed text, not what it replaced, so the old side of the
        // hunk stays empty.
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
        // A path alone does not make a file operation: a tool outside these lists gives none.
        return std::nullopt;
    }
    return op;
}

std::vector<ContinueProvider::ToolCall> ContinueProvider::toolCalls(const JSONView& item) {
    // Continue keeps the request and its state in separate lists, so the states are put under
    // their call ids first. The calls then keep the order of the message.
    std::unordered_map<std::string, JSONView> states;
    item.arr("toolCallStates").eachObject([&](JSONView state) {
        if (auto id = state.str("toolCallId")) states[*id] = state;
    });
    std::vector<ToolCall> out;
    item.dict("message").arr("toolCalls").eachObject([&](JSONView call) {
        const JSONView function = call.dict("function");
        ToolCall c;
        // A call without an id cannot be matched: its state stays empty, its status absent, and
        // its arguments come from the call's own text.
        c.id = call.str("id");
        if (c.id)
            if (auto it = states.find(*c.id); it != states.end()) c.state = it->second;
        if (const JSONView parsed = c.state.dict("parsedArgs")) c.args = parsed.looseObject().value_or(JSONObject{});
        else if (auto text = function.strView("arguments")) c.args = JSONText::parseObject(*text).value_or(JSONObject{});
        std::optional<std::string> name = function.str("name");
        // The state holds a copy of the call, which can supply a name the message lacks.
        if (!name) name = c.state.dict("toolCall").dict("function").str("name");
        c.name = name.value_or("tool");
        c.status = c.state.str("status");
        out.push_back(std::move(c));
    });
    return out;
}

std::vector<TranscriptImage> ContinueProvider::images(const JSONView& content, std::string_view prefix) {
    std::vector<TranscriptImage> out;
    size_t position = 0;
    content.eachElement([&](JSONView part) {
        // Counts each part, not just images, so an id tells the place in the content: text, image,
        // image under prefix "4" gives "4-1" and "4-2".
        const size_t at = position++;
        if (part.strView("type") != std::optional<std::string_view>("imageUrl")) return;
        const std::optional<std::string_view> url = part.dict("imageUrl").strView("url");
        if (!url) return;
        std::string id = std::string(prefix) + "-" + std::to_string(at);
        if (std::optional<TranscriptImage> decoded = ClineRender::image(*url, id)) out.push_back(std::move(*decoded));
        else out.push_back(TranscriptImage{std::move(id), "image/png", std::nullopt, std::nullopt, std::string("image")});
    });
    return out;
}

std::string ContinueProvider::callSummary(std::string_view name, const JSONObject& args) {
    std::optional<std::string> raw = args.nonEmpty("filepath");
    if (!raw) raw = args.nonEmpty("file_path");
    if (raw) {
        const std::string path = PathDisplay::abbreviate(workspacePath(*raw).value_or(*raw));
        if (name == "create_new_file" || name == "Write") return "Write " + path;
        if (name == "edit_existing_file" || name == "single_find_and_replace" || name == "multi_edit" || name == "Edit" ||
            name == "MultiEdit")
            return "Edit " + path;
        if (name == "read_file" || name == "read_file_range" || name == "Read") return "Read " + path;
    }
    // The shared summary knows "file_path"; Continue's own tools say "filepath".
    if (const JSONValue* filepath = args.find("filepath"); filepath && !args.contains("file_path")) {
        // The arguments belong to the caller, so the alias goes into a copy. An existing
        // "file_path" is never replaced.
        JSONObject named = args;
        named.set("file_path", *filepath);
        return ToolSummary::describe(name, named);
    }
    return ToolSummary::describe(name, args);
}

// Goes through the history once and adds items in the order Continue recorded them. Results can
// come from a call's state or from a later tool message, and `answered` keeps a call with an id
// from getting two.
Transcript ContinueProvider::transcript(const std::string& path) {
    const std::optional<JSONView> document = WholeFileSession::document(path);
    if (!document) throw ProviderError::notFound(std::string(goneMessage));
    const JSONView root = *document;
    const std::optional<std::string> chatModel = root.nonEmpty("chatModelTitle");
    using Kind = TranscriptItem::Kind;
    TranscriptBuilder b;
    std::unordered_set<std::string> answered;  // calls that already have a result item
    size_t position = 0;
    root.arr("history").eachObject([&](JSONView item) {
        // Advances for skipped items too, so an image id such as "3-0" names the fourth object of
        // the history and its first content part.
        const std::string p = std::to_string(position++);
        const JSONView message = item.dict("message");
        const std::optional<std::string_view> role = message.strView("role");
        if (!role) return;
        const std::optional<double> at = itemTime(item);
        const JSONView content = message.find("content");
        if (role == "user") {
            const std::string text = contentText(content);
            std::vector<TranscriptImage> pictures = images(content, p);
            // A message the filter rejects is still shown when it has pictures, with its text as
            // recorded.
            if (!PromptFilter::isReal(text) && pictures.empty()) return;
            b.add(Kind::user, text, {.at = at, .images = std::move(pictures)});
        } else if (role == "thinking") {
            std::optional<std::string> text = trimmedNonEmpty(contentText(content));
            if (!text && message.contains("redactedThinking")) text = "(Thinking redacted by the model)";
            if (text) b.add(Kind::thinking, *text, {.at = at, .model = chatModel});
        } else if (role == "assistant") {
            std::optional<std::string> model;
            // The first log decides even without a title: it stores an empty string, which stops
            // later logs from being asked and is replaced by the chat's model below. The model
            // named in the usage comes last.
            item.arr("promptLogs").eachObject([&](JSONView log) {
                if (!model) model = log.nonEmpty("modelTitle").value_or("");
            });
            if (!model || model->empty()) model = chatModel;
            if (!model) model = message.dict("usage").nonEmpty("model");
            // The first item of this reply, be it reasoning, text or a call. Usage is recorded
            // once for the whole reply, so it goes on that one item.
            std::optional<int64_t> anchor;
            auto add = [&](Kind kind, std::string_view text, TranscriptBuilder::Details d) {
                const int64_t id = b.add(kind, text, std::move(d));
                if (!anchor) anchor = id;
            };
            if (auto reasoning = trimmedNonEmpty(item.dict("reasoning").str("text").value_or("")))
                add(Kind::thinking, *reasoning, {.at = at, .model = model});
            if (auto text = trimmedNonEmpty(contentText(content))) add(Kind::assistant, *text, {.at = at, .model = model});
            for (const ToolCall& call : toolCalls(item)) {
                add(Kind::toolCall, "",
                    {.at = at, .model = model, .toolName = call.name, .toolCallID = call.id,
                     .toolInput = TesselRender::pretty(call.args, TesselRender::argumentClip),
                     .toolSummary = callSummary(call.name, call.args)});
                const JSONView output = call.state.arr("output");
                // Without an output here the call stays unanswered, and a later tool message with
                // its id can still supply the result.
                if (!call.id || output.size() == 0) continue;
                // Added directly, as a result should not become the anchor; the call just before
                // it has set one already.
                b.add(Kind::toolResult, outputText(output), {.at = at, .toolCallID = call.id, .isError = call.status == "errored"});
                answered.insert(*call.id);
            }
            // A reply that added no item has nowhere to carry its usage, so the transcript leaves
            // it out.
            if (const JSONView usage = message.dict("usage"); usage && anchor) b.attachTokens(tokens(usage), *anchor);
        } else if (role == "tool") {
            const std::optional<std::string> id = message.str("toolCallId");
            // The insert both tests and records: a second result for one id is dropped, whether
            // the first came from a state or a message. Messages without an id are all shown.
            if (id && !answered.insert(*id).second) return;
            b.add(Kind::toolResult, contentText(content), {.at = at, .toolCallID = id});
        }
    });
    return std::move(b).build();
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
    // The file's own id names the session, but the index is looked up by file name, as in the
    // scan's stamp.
    s.id = root.nonEmpty("sessionId").value_or(stem);
    const auto found = entries->find(stem);
    // Points into the shared map, so `entries` has to stay in scope for as long as `entry` is
    // used.
    const IndexEntry* entry = found == entries->end() ? nullptr : &found->second;
    if (entry) {
        s.indexed = true;
        s.created = entry->created;
    }

    // A session whose own title is a placeholder does not take the index's.
    std::optional<std::string> title = root.str("title");
    if (!title && entry) title = entry->title;
    // A file titled "New Session" with "Fix build" in the index ends up with no title; only a file
    // without a title takes the index's.
    if (title && !isPlaceholderTitle(TextClean::trim(*title))) s.title = trimmedNonEmpty(*title);
    // Settled before the history is read, since the paths of tool calls are resolved against it.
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
        // With a creation time of 100 and reasoning that ended at 160, the turns before that reply
        // get 100, and the reply and the untimed turns after it get 160.
        if (std::optional<double> at = itemTime(item)) turnTime = at;
        const std::optional<std::string_view> role = message.strView("role");
        const JSONView content = message.find("content");
        if (role == "user") {
            if (item.find("editorState").isString()) s.commandLine = true;
            // Added without the prompt filter that transcript() and summaryOf apply, so readers of
            // the events must decide which prompts are real.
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
            // The same choice of model as in transcript() and summaryOf; change the three
            // together, or one reply will carry different names.
            if (!model || model->empty()) model = s.model;
            // The command line names the served model in the usage it records.
            if (!model) model = message.dict("usage").nonEmpty("model");
            // An index and not a reference, because the pushes below can move the vector's
            // storage. It names the event that will carry the reply's usage.
            const size_t first = s.events.size();
            if (auto reasoning = trimmedNonEmpty(item.dict("reasoning").str("text").value_or("")))
                s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = *reasoning, .at = turnTime, .model = model});
            if (auto text = trimmedNonEmpty(contentText(content)))
                s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = *text, .at = turnTime, .model = model});

            for (ToolCall& call : toolCalls(item)) {
                TesselEvent e{.kind = TesselEvent::Kind::tool, .at = turnTime, .model = model, .toolID = call.id};
                e.toolName = call.name;
                e.toolStatus = statusOf(call.status);
                // Set only when there is output, so that an absent result tells the tool branch
                // below that it may fill one in.
                if (full && call.state.arr("output").size() > 0) e.toolResult = outputText(call.state.arr("output"));
                // Has to run before the arguments are moved into toolArgs further down, as does
                // the pretty text.
                e.file = fileOp(e.toolName, call.args, s.cwd, detail);
                // A canceled call wrote nothing; what it would have read is still shown.
                if (call.status == "canceled" && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
                if (full) {
                    e.toolInput = TesselRender::pretty(call.args, TesselRender::argumentClip);
                    e.toolArgs = std::move(call.args);
                }
                // The size before the push is the position this event will get. If an id occurs
                // twice, later tool messages go to the newer call.
                if (e.toolID) calls[*e.toolID] = s.events.size();
                s.events.push_back(std::move(e));
            }
            if (const JSONView usage = message.dict("usage")) {
                s.messageUsage = true;
                // A reply that shows nothing still carries its usage, on an empty reply event.
                if (s.events.size() == first)
                    s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .at = turnTime, .model = model});
                // The position exists by now: either the reply pushed an event or the empty one
                // above took its place.
                s.events[first].tokens = tokens(usage);
            }
        } else if (role == "tool") {
            std::optional<std::string> id = message.str("toolCallId");
            auto it = id ? calls.find(*id) : calls.end();
            // A result whose call has no event here, or that names no call, is left out.
            if (it == calls.end()) return;
            TesselEvent& call = s.events[it->second];
            // Only a pending call is settled by the arrival of a result; a recorded error stays an
            // error.
            if (call.toolStatus == TesselEvent::ToolStatus::pending) call.toolStatus = TesselEvent::ToolStatus::done;
            // Output recorded in the call's state wins over the text of the message.
            if (full && !call.toolResult) call.toolResult = contentText(content);
        }
    });

    if (const JSONView usage = root.dict("usage")) {
        // A cost of 0 is treated as not recorded.
        if (std::optional<double> cost = usage.double_("totalCost"); cost && *cost > 0) s.sessionCost = cost;
        // Totals that are both 0 leave sessionTokens absent, which differs from a usage of zero.
        if (count(usage, "promptTokens") > 0 || count(usage, "completionTokens") > 0)
            s.sessionTokens = tokens(usage);
    }
    return s;
}

std::optional<SessionSummary> ContinueProvider::summary(const std::string& path) {
    const std::optional<JSONView> document = WholeFileSession::document(path);
    return document ? summaryOf(path, *document) : std::nullopt;
}

// Takes the parsed document, so a scan that has read the file need not read it again. It tallies
// straight from the history, without building the events load returns.
std::optional<SessionSummary> ContinueProvider::summaryOf(const std::string& path, const JSONView& root) {
    const std::shared_ptr<const Index> entries = index(path.substr(0, path.rfind('/')));
    const std::string stem = WholeFileSession::stem(path);
    const auto found = entries->find(stem);
    const IndexEntry* entry = found == entries->end() ? nullptr : &found->second;
    const JSONView history = root.arr("history");
    bool anyTurn = false;
    // Any object in the history counts as a turn, even one that has no message.
    history.eachObject([&](JSONView) { anyTurn = true; });
    if (!anyTurn && !entry) return std::nullopt;

    const std::string id = root.nonEmpty("sessionId").value_or(stem);
    // The file can disappear after it was read; the times then stay absent and the size is 0.
    const std::optional<FileFingerprint> fp = FileFingerprint::of(path);
    const std::optional<double> fileTime = fp ? std::optional<double>(fp->mtime()) : std::nullopt;
    std::optional<std::string> title = root.str("title");
    if (!title && entry) title = entry->title;
    if (title && (isPlaceholderTitle(TextClean::trim(*title)))) title.reset();
    if (title) title = trimmedNonEmpty(*title);
    std::optional<std::string> cwd = workspacePath(root.strView("workspaceDirectory"));
    if (!cwd && entry && entry->workspace) cwd = workspacePath(*entry->workspace);
    const std::optional<std::string> chatModel = root.nonEmpty("chatModelTitle");

    // Turns carry a time only with their reasoning: the others fall at the last time known, else at
    // the index's creation time, else at the file's modification time.
    std::optional<double> turnTime = entry ? entry->created : std::nullopt;
    SessionTally t;
    // Ids of calls not yet finished. A tool message takes its id out again, and what is left at
    // the end makes the session one with a pending tool call.
    std::set<std::string> pending;
    bool commandLine = false, messageUsage = false, endedOnAssistant = false;
    history.eachObject([&](JSONView item) {
        const JSONView message = item.dict("message");
        if (!message) return;
        if (std::optional<double> at = itemTime(item)) turnTime = at;
        // The file's time is only a substitute for turns before the first known time and is never
        // carried forward as one.
        const std::optional<double> at = turnTime ? turnTime : fileTime;
        const std::optional<std::string_view> role = message.strView("role");
        const JSONView content = message.find("content");
        if (role == "user") {
            // Comes before the filter, so even a prompt that is not counted can mark the session
            // as the command line's.
            if (item.find("editorState").isString()) commandLine = true;
            const std::string text = contentText(content);
            if (!PromptFilter::isReal(text) && images(content, "p").empty()) return;
            t.notePrompt(text, at);
            endedOnAssistant = false;
        } else if (role == "assistant") {
            t.noteMessage();
            std::optional<std::string> model;
            item.arr("promptLogs").eachObject([&](JSONView log) {
                if (!model) model = log.nonEmpty("modelTitle").value_or("");
            });
            if (!model || model->empty()) model = chatModel;
            // The command line names the served model in the usage it records.
            if (!model) model = message.dict("usage").nonEmpty("model");
            if (const JSONView usage = message.dict("usage")) {
                // The closing flag is true here and false for the session totals below, so that
                // requests are counted per reply and not once more for the sum.
                t.usage.add(tokens(usage), model, at, std::nullopt, true);
                messageUsage = true;
            } else {
                // A reply without usage still makes its model known to the tally.
                t.usage.noteModel(model);
            }
            // File operations are asked for in summary detail, as only the path is needed and the
            // contents need not be copied.
            for (const ToolCall& call : toolCalls(item)) {
                t.noteTool(call.name);
                const bool finished = call.status == "done" || call.status == "errored" || call.status == "canceled";
                // A call without an id could never be cleared by its result, so it is not allowed
                // to hold the session pending.
                if (call.id && !finished) pending.insert(*call.id);
                if (call.status == "errored") t.noteToolError();
                // What a failed or canceled call would have written is not the session's work.
                if (auto op = fileOp(call.name, call.args, cwd, TesselDetail::summary);
                    op && op->op != TesselFileOp::Op::read && (call.status != "errored" && call.status != "canceled"))
                    t.noteFile(op->path);
            }
            // Judged anew at each reply: it needs text and no open call. A reply "Done" beside an
            // unfinished call gives false, and a later tool message clears the call without
            // turning this true.
            endedOnAssistant = !contentText(content).empty() && pending.empty();
        } else if (role == "tool") {
            if (std::optional<std::string> callID = message.str("toolCallId")) pending.erase(*callID);
        }
    });

    if (const JSONView usage = root.dict("usage")) {
        std::optional<double> cost = usage.double_("totalCost");
        // Written as a negated comparison, so that a value that is not a number is dropped
        // together with zero and negative ones.
        if (cost && !(*cost > 0)) cost.reset();
        if (messageUsage) {
            // The replies' own usage has been added already, so the session's token totals would
            // count it twice. Only the cost is taken, on a usage of zero tokens.
            if (cost) t.usage.add(TokenUsage::zero, chatModel, fileTime, cost, false);
        } else if (saturatingAdd(count(usage, "promptTokens"), count(usage, "completionTokens")) > 0 || cost) {
            // No reply recorded usage, so the session's totals stand in. They belong to no single
            // turn and are therefore dated with the file's time; a cost alone is enough to add
            // them.
            t.usage.add(tokens(usage), chatModel, fileTime, cost, false);
        }
    }

    SessionSummary s(AgentID::continueDev, id, StorageRef::file(path));
    // Applied first, so that the assignments below have the last word on a field both set.
    t.apply(s);
    s.generatedTitle = title;
    s.cwd = cwd;
    s.source = commandLine ? "CLI" : "IDE";
    // The index's time is preferred, then the file system's creation time, then the modification
    // time.
    s.createdAt = entry && entry->created ? entry->created : FS::created(path);
    if (!s.createdAt) s.createdAt = fileTime;
    s.updatedAt = fileTime;
    // Continue records no span of work, only when prompts came.
    s.activeMs = 0;
    s.sizeBytes = fp ? fp->size : 0;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    if (const std::optional<std::string> mode = root.nonEmpty("mode")) s.extras["Mode"] = *mode;
    if (chatModel) s.extras["Model"] = *chatModel;
    // A copy of the tally's corpus, extended so that a search also finds the title, the folder and
    // the id.
    SearchCorpus corpus = t.corpus;
    corpus.add(title);
    corpus.add(cwd);
    corpus.add(id);
    s.searchText = corpus.text();
    // Comes last, when the generated title and the tally's prompts are both in place to choose
    // from.
    s.resolveTitle();
    return s;
}

}  // namespace ludrel
