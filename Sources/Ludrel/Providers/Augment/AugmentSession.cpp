// The Augment session format (AugmentProvider's static operations).
#include <map>

#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Augment/AugmentProvider.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::optional<double> dateOf(const JSONView& v) { return DateParse::any(DateParse::value(v)); }

// Auggie 0.36 keeps the working folder only in the IDE state a request carries: the first
// workspace folder, else the terminal's folder.
std::optional<std::string> ideFolder(const JSONView& root) {
    // A return inside these callbacks leaves only the current element, so the checks on `found`
    // turn later elements into no-ops and the first match wins.
    std::optional<std::string> found;
    root.arr("chatHistory").eachObject([&](JSONView item) {
        if (found) return;
        item.dict("exchange").arr("request_nodes").eachObject([&](JSONView node) {
            const JSONView state = node.dict("ide_state_node");
            if (found || !state) return;
            state.arr("workspace_folders").eachObject([&](JSONView folder) {
                if (!found) found = folder.nonEmpty("folder_root");
            });
            // Tried per node, not after all of them: a terminal folder in an early node wins over
            // a workspace folder in a later one.
            if (!found) found = state.dict("current_terminal").nonEmpty("current_working_directory");
        });
    });
    return found;
}

}  // namespace

// Walks the exchanges in order, turning each into a prompt, a reply and tool calls. A tool's
// result comes in the request of a later exchange, so it is written back into the event made for
// the call. At summary detail the tool inputs, arguments and results are left out, while statuses,
// file operations and usage are still gathered.
std::optional<AugmentProvider::Session> AugmentProvider::load(const std::string& path, TesselDetail detail) {
    const std::optional<JSONView> document = WholeFileSession::document(path);
    if (!document) return std::nullopt;
    const bool full = detail == TesselDetail::full;
    const JSONView root = *document;
    Session s;
    s.id = root.nonEmpty("sessionId").value_or(WholeFileSession::stem(path));
    const JSONView state = root.dict("agentState");
    if (auto m = state.strView("modelId")) s.model = trimmedNonEmpty(*m);
    // The folder must be settled before the history is walked, because relative tool paths are
    // resolved against it. Each source is tried only when the ones before it were missing or
    // empty.
    s.cwd = root.nonEmpty("workspaceRoot");
    if (!s.cwd) s.cwd = root.nonEmpty("cwd");
    if (!s.cwd) s.cwd = state.nonEmpty("workspaceRoot");
    if (!s.cwd) s.cwd = ideFolder(root);
    s.created = dateOf(root.find("created"));
    s.modified = dateOf(root.find("modified"));

    // Tool call id to position in `s.events`. Positions are kept rather than pointers because the
    // list may reallocate as it grows; events are only appended here, so a position stays right.
    // If an id is used again, the later call takes its place.
    std::map<std::string, size_t> toolIndex;
    const JSONView history = root.arr("chatHistory");
    // A prompt, a reply and a tool call or so an exchange: the list is sized once instead of moving
    // every event as it grows.
    s.events.reserve(tesselEventsToReserve(history.size(), 3));
    history.eachObject([&](JSONView item) {
        const JSONView exchange = item.dict("exchange");
        if (!exchange) return;
        const std::optional<double> at = dateOf(item.find("finishedAt"));
        std::optional<std::string> model;
        if (auto m = exchange.strView("model_id")) model = trimmedNonEmpty(*m);
        if (!model) model = s.model;

        std::string request = exchange.str("request_message").value_or("");
        exchange.arr("request_nodes").eachObject([&](JSONView node) {
            // The exchange's own message wins; otherwise the first text node that isn't empty
            // supplies the prompt.
            if (request.empty())
                if (auto c = node.dict("text_node").str("content")) request = std::move(*c);
            const JSONView result = node.dict("tool_result_node");
            auto id = result.nonEmpty("tool_use_id");
            if (!id) return;
            auto found = toolIndex.find(*id);
            // This exchange's calls are indexed further down, so a result can match only a call
            // from an earlier exchange. A result with an unknown id is dropped.
            if (found == toolIndex.end()) return;
            TesselEvent& e = s.events[found->second];
            if (full) e.toolResult = result.str("content").value_or("");
            // A result without `is_error` counts as done. A call that gets no result keeps the
            // pending status it was created with.
            e.toolStatus = result.bool_("is_error").value_or(false) ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
            if (e.toolStatus == TesselEvent::ToolStatus::error) {
                // A failed write, edit or delete changed nothing; a failed read keeps its read.
                if (e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
                std::erase_if(e.moreFiles, [](const TesselFileOp& f) { return f.op != TesselFileOp::Op::read; });
            }
        });
        if (auto r = trimmedNonEmpty(request)) s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::user, .text = std::move(*r), .at = at});

        const JSONView nodes = exchange.arr("response_nodes");
        std::string reply = exchange.str("response_text").value_or("");
        if (reply.empty())
            nodes.eachObject([&](JSONView node) {
                // Without a `response_text`, the contents of all nodes are joined in order with no
                // separator: "Hel" and "lo" give "Hello".
                if (auto c = node.strView("content")) reply += *c;
            });
        // Position of the event that will carry this exchange's tokens: the reply, or the first
        // tool call when there is no reply text.
        std::optional<size_t> anchor;
        if (auto r = trimmedNonEmpty(reply)) {
            anchor = s.events.size();
            s.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*r), .at = at, .model = model});
        }
        // The usage records are in the Anthropic form Claude Code's logs carry; the last node whose
        // usage counts a token stands for the exchange.
        JSONView lastUsage;
        nodes.eachObject([&](JSONView node) {
            if (const JSONView usage = node.dict("token_usage")) {
                const TokenUsage u = ClaudeBuilder::tokens(usage);
                // Records are replaced, not summed: nodes with 0, then 900 in and 40 out, then 0
                // leave the 900/40 record. The saturating sum keeps very large counts from
                // wrapping round to zero.
                if (saturatingAdd(saturatingAdd(u.input, u.output), saturatingAdd(u.cacheRead, u.cacheWrite)) != 0) lastUsage = usage;
            }
            const JSONView use = node.dict("tool_use");
            auto name = use.nonEmpty("tool_name");
            if (!name) return;
            JSONObject args;
            std::optional<JSONObject> parsed;
            if (auto text = use.strView("input_json")) parsed = JSONText::parseObject(*text);
            // Arguments come from the JSON text when it parses to an object, else from the `input`
            // object. If neither is there, the call is still recorded, with empty arguments.
            if (parsed) args = std::move(*parsed);
            else if (auto input = use.dict("input").looseObject()) args = std::move(*input);
            TesselEvent e{.kind = TesselEvent::Kind::tool, .at = at, .model = model, .toolName = *name, .toolID = use.nonEmpty("tool_use_id")};
            if (full) e.toolInput = TesselRender::pretty(args, TesselRender::argumentClip);
            e.toolStatus = TesselEvent::ToolStatus::pending;
            if (auto op = AmpProvider::fileOp(*name, args, s.cwd, detail)) {
                e.file = std::move(op);
            } else {
                std::vector<TesselFileOp> ops = fileOps(*name, args, s.cwd, detail);
                if (!ops.empty()) {
                    e.file = std::move(ops.front());
                    // An event has one main file; a call that touches several, such as a patch,
                    // puts the rest in `moreFiles` in their order.
                    e.moreFiles.assign(std::make_move_iterator(ops.begin() + 1), std::make_move_iterator(ops.end()));
                }
            }
            if (full) e.toolArgs = std::move(args);
            // Taken before the push, so the size is the index this event is about to get.
            if (e.toolID) toolIndex[*e.toolID] = s.events.size();
            if (!anchor) anchor = s.events.size();
            s.events.push_back(std::move(e));
        });
        // The events above stay in the list either way; only the usage of an unfinished exchange,
        // or one without a nonzero record, is left out.
        if (!item.bool_("completed").value_or(false) || !lastUsage) return;
        const TokenUsage u = ClaudeBuilder::tokens(lastUsage);
        s.usage.add(u, model, at ? at : s.modified);
        // An exchange with neither reply text nor tool call has no event to hold its tokens, so
        // they count only in `s.usage`. That is how a session can have requests but no events.
        if (anchor) {
            auto& held = s.events[*anchor].tokens;
            held = held.value_or(TokenUsage{}) + u;
        }
    });
    s.title = root.nonEmpty("title");
    if (!s.title) s.title = root.nonEmpty("name");
    return s;
}

std::vector<TesselFileOp> AugmentProvider::fileOps(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd,
                                                   TesselDetail detail) {
    const bool full = detail == TesselDetail::full;
    std::vector<TesselFileOp> out;
    // The returned pointer leads into `out` and holds only until the next push, so callers fill in
    // the operation before making another.
    auto make = [&](TesselFileOp::Op op, const std::string& raw) {
        TesselFileOp f;
        f.op = op;
        f.path = CodexTools::resolve(raw, cwd);
        out.push_back(std::move(f));
        return &out.back();
    };
    if (name == "apply_patch") {
        // Auggie's patch tool takes the same envelope as Codex's.
        const JSONValue* input = args.find("input");
        if (!input) input = args.find("patch");
        const std::string* text = input ? input->string() : nullptr;
        if (text) out = CodexTools::patchOps(*text, cwd, detail);
        // Returns before the path lookup, since a patch names its files in its own text. Input
        // that is missing or not a string gives an empty list.
        return out;
    }
    auto path = args.nonEmpty("path");
    if (!path) path = args.nonEmpty("file_path");
    if (!path) {
        // Every path of a removal is recorded, not only the first.
        if (name == "remove-files")
            if (const JSONArray* paths = args.arr("file_paths"))
                for (const JSONValue& p : *paths)
                    if (const std::string* s = p.string(); s && !s->empty()) make(TesselFileOp::Op::delete_, *s);
        return out;
    }
    if (name == "save-file") {
        auto content = args.str("file_content");
        if (!content) content = args.str("content");
        TesselFileOp* op = make(TesselFileOp::Op::write, *path);
        // At full detail a write without content gets an empty string; at summary detail the
        // content is left unset.
        if (full) op->content = content.value_or("");
    } else if (name == "str-replace-editor") {
        // This tool also has a view command, which only reads; any other command, or none, is
        // recorded as an edit.
        if (args.strView("command") == std::optional<std::string_view>("view")) {
            make(TesselFileOp::Op::read, *path);
        } else {
            // The numbered argument names are tried before the plain ones. A side that is missing
            // becomes empty text, so an edit with only new text gives a hunk from "" to that text.
            auto oldText = args.str("old_str_1");
            if (!oldText) oldText = args.str("old_str");
            auto newText = args.str("new_str_1");
            if (!newText) newText = args.str("new_str");
            TesselFileOp* op = make(TesselFileOp::Op::edit, *path);
            if (full) op->hunks.emplace_back(oldText.value_or(""), newText.value_or(""));
        }
    } else if (name == "view") {
        make(TesselFileOp::Op::read, *path);
    }
    // A tool not named above gets here with an empty list even when it has a path.
    return out;
}

}  // namespace ludrel
