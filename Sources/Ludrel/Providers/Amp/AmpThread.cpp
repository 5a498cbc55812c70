// The Amp thread format (AmpProvider's static operations).
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Droid/DroidFormat.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// Only the last extension goes: "T-1.json" gives "T-1" and "a.b.json" gives "a.b". A dot at the
// front starts no extension, so ".json" stays whole.
std::string stemOf(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// A failed write, edit or delete left no file behind; a failed read still read nothing new.
void dropFailedWrite(TesselEvent& e) {
    if (e.toolStatus == TesselEvent::ToolStatus::error && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
}

// A member as a loose value, for the text helpers that take one (only the full detail reads them).
std::optional<JSONValue> looseOf(const JSONView& v) { return v.loose(); }
// The pointer is good only while the optional lives. The callers here pass a temporary, which
// lasts to the end of the full expression, so the pointer serves that one call and must not be
// kept.
const JSONValue* ptr(const std::optional<JSONValue>& v) { return v ? &*v : nullptr; }

}  // namespace

// Walks the messages, then the traces, then the usage ledger. The ledger has to come after the
// messages, as it takes cache counts from messageCache, which they fill. Gives none only when the
// document itself cannot be had; a missing member just contributes nothing. Below full detail,
// tool results, inputs, file contents and hunks are left out, while statuses, paths and tokens are
// still read.
std::optional<AmpProvider::Thread> AmpProvider::load(const std::string& path, TesselDetail detail) {
    const std::optional<JSONView> document = WholeFileSession::document(path);
    if (!document) return std::nullopt;
    const bool full = detail == TesselDetail::full;
    const JSONView root = *document;
    Thread t;
    const std::string stem = stemOf(path);
    // The file's name outranks the stored id when at least one character follows "T-": "T-a" sums
    // to 8 and is taken, "T-" sums to 7 and is not. Otherwise the stored id is used, or the stem
    // when that is missing or empty.
    if (stem.starts_with("T-") && stem.size() + 5 >= 8) t.id = stem;
    else t.id = root.nonEmpty("id").value_or(stem);
    if (const JSONView trees = root.dict("env").dict("initial").arr("trees")) {
        std::optional<std::string> uri;
        bool first = true;
        trees.eachElement([&](JSONView tree) {
            if (first && tree.isObject()) uri = tree.nonEmpty("uri");
            first = first && !tree.isObject();
        });
        if (uri) t.cwd = TesselRender::fileURLPath(*uri);
    }
    t.created = DateParse::epoch(DateParse::value(root.find("created")));

    // Holds positions in t.events, not pointers, because the vector may move its events as it
    // grows. A tool id used twice points at the later call.
    std::map<std::string, size_t> toolIndex;
    // The cache counts of each assistant message's usage by its "messageId": the ledger's events
    // carry input and output only, and an inference's cache reads and writes are on the message it
    // answered with.
    std::map<int64_t, TokenUsage> messageCache;
    bool firstUser = true;
    const JSONView messages = root.arr("messages");
    // About one event a message: the list is sized once instead of moving every event as it grows.
    t.events.reserve(tesselEventsToReserve(messages.size(), 1));
    messages.eachObject([&](JSONView message) {
        auto role = message.strView("role");
        if (!role || (*role != "user" && *role != "assistant")) return;
        if (*role == "user") {
            std::string text;
            bool anyText = false;
            int64_t images = 0;
            DroidFormat::eachBlock(message.find("content"), [&](JSONView b) {
                auto type = b.strView("type");
                if (!type) return;
                if (*type == "text") {
                    if (anyText) text += '\n';
                    if (auto s = b.strView("text")) text += *s;
                    anyText = true;
                } else if (*type == "image") {
                    ++images;
                } else if (*type == "tool_result") {
                    auto id = b.nonEmpty("tool_use_id");
                    if (!id) id = b.nonEmpty("toolUseID");
                    if (!id) return;
                    auto at = toolIndex.find(*id);
                    if (at == toolIndex.end()) return;
                    // The reference holds because nothing is appended to t.events until all blocks
                    // of this user message are done.
                    TesselEvent& e = t.events[at->second];
                    if (const auto run = b.dict("run")) {
                        const auto status = run->str("status");
                        bool isError = status == "error" || status == "cancelled";
                        const auto result = run->find("result");
                        // A run whose status names no error can still have failed: a result object
                        // with "success": false makes it one. A missing success decides nothing.
                        if (!isError && result && result->isObject())
                            if (auto ok = result->bool_("success"); ok && !*ok) isError = true;
                        if (full) {
                            std::string r = resultText(ptr(looseOf(result)));
                            // An empty result falls back to the error's message. "[cancelled]" is
                            // used only when there is no error object, so an error without a
                            // message leaves the text empty.
                            if (r.empty()) {
                                if (const auto error = run->dict("error")) r = error->str("message").value_or("");
                                else if (status == "cancelled") r = "[cancelled]";
                            }
                            e.toolResult = std::move(r);
                        }
                        e.toolStatus = isError ? TesselEvent::ToolStatus::error
                                       : !status ? TesselEvent::ToolStatus::pending
                                                 : TesselEvent::ToolStatus::done;
                    } else {
                        if (full) e.toolResult = ClaudeProvider::flattenToolResult(ptr(looseOf(b.find("content"))));
                        e.toolStatus = b.bool_("is_error").value_or(false) ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
                    }
                    dropFailedWrite(e);
                }
            });
            std::string trimmed(TextClean::trim(text));
            // A message holding nothing but tool results adds no user event and leaves firstUser
            // true, so the thread's creation time goes to the first message with text or images.
            if (trimmed.empty() && images == 0) return;
            TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::move(trimmed), .images = images};
            if (firstUser) e.at = t.created;
            firstUser = false;
            t.events.push_back(std::move(e));
            return;
        }
        const JSONView usage = message.dict("usage");
        std::optional<double> at;
        std::optional<std::string> model;
        if (usage) {
            if (auto ts = usage.strView("timestamp")) at = DateParse::iso(*ts);
            model = usage.nonEmpty("model");
        }
        // Where the message's token counts go: its first text or tool event, so they are counted
        // once. Thinking does not take the place: for thinking, text and a tool call, the counts
        // land on the text.
        std::optional<size_t> anchor;
        DroidFormat::eachBlock(message.find("content"), [&](JSONView b) {
            auto type = b.strView("type");
            if (!type) return;
            if (*type == "text") {
                auto s = b.strView("text");
                if (!s) return;
                std::string text(TextClean::trim(*s));
                if (text.empty()) return;
                if (!anchor) anchor = t.events.size();
                t.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(text), .at = at, .model = model});
            } else if (*type == "thinking") {
                auto s = b.strView("thinking");
                if (!s) return;
                std::string text(TextClean::trim(*s));
                if (!text.empty()) t.events.push_back(TesselEvent{.kind = TesselEvent::Kind::thinking, .text = std::move(text), .at = at});
            } else if (*type == "tool_use") {
                const std::string name = b.nonEmpty("name").value_or("tool");
                // The loose copy serves the file rules and the transcript; a scan's file rules read
                // only the path, so it copies that alone (an edit's texts may be long).
                const JSONView input = b.dict("input");
                JSONObject args;
                if (full) args = input.looseObject().value_or(JSONObject());
                else
                    for (std::string_view key : DroidFormat::pathKeys)
                        if (auto s = input.strView(key)) args.set(std::string(key), JSONValue(std::string(*s)));
                const std::optional<std::string> id = b.str("id");
                TesselEvent e{.kind = TesselEvent::Kind::tool, .at = at, .model = model, .toolName = name, .toolID = id};
                e.toolStatus = TesselEvent::ToolStatus::pending;
                // Needs t.cwd, which is why the trees are read before the messages: the path is
                // resolved against it.
                e.file = fileOp(name, args, t.cwd, detail);
                if (full) {
                    e.toolInput = TesselRender::pretty(args, TesselRender::argumentClip);
                    e.toolArgs = args;
                }
                if (id) toolIndex[*id] = t.events.size();
                if (!anchor) anchor = t.events.size();
                t.events.push_back(std::move(e));
            }
        });
        if (usage) {
            const TokenUsage u = tokens(usage);
            // Only nonzero cache counts are kept, and try_emplace lets the first message with a
            // given id stand. Input and output are left out, because the ledger event brings its
            // own and they would be counted twice.
            if (auto id = TokenCount::member(message, "messageId"); id && (u.cacheRead > 0 || u.cacheWrite > 0))
                messageCache.try_emplace(*id, TokenUsage{.cacheRead = u.cacheRead, .cacheWrite = u.cacheWrite});
            // A message with usage but no text or tool call gets an empty assistant event, so its
            // tokens are not lost.
            if (anchor) t.events[*anchor].tokens = u;
            else t.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .at = at, .model = model, .tokens = u});
        }
    });
    root.dict("meta").arr("traces").eachObject([&](JSONView trace) {
        auto start = DateParse::iso(trace.str("startTime"));
        auto end = DateParse::iso(trace.str("endTime"));
        if (start && end && *end > *start) t.spans.emplace_back(*start, *end);
    });
    std::set<std::string, std::less<>> ledgerIDs;
    root.dict("usageLedger").arr("events").eachObject([&](JSONView event) {
        // An id seen before is skipped, so a repeated ledger event is charged once. Events without
        // an id cannot be told apart and pass this test.
        if (auto id = event.strView("id"); id && !ledgerIDs.insert(std::string(*id)).second) return;
        // A sub-agent whose own thread lies beside this one is counted there.
        if (auto sub = event.nonEmpty("subagentThreadID"); sub && sub->find('/') == std::string::npos) {
            // The sub-agent's file is looked for in this thread's own folder. With "T-2.json"
            // there, events for T-2 are noted in subThreads and skipped; without it they are noted
            // and still charged to this ledger.
            const bool there = FS::exists(path.substr(0, path.rfind('/') + 1) + *sub + ".json");
            if (std::none_of(t.subThreads.begin(), t.subThreads.end(), [&](const auto& s) { return s.first == *sub; }))
                t.subThreads.emplace_back(*sub, there);
            if (there) return;
        }
        const JSONView counts = event.dict("tokens");
        LedgerCall call;
        call.model = event.nonEmpty("model");
        call.tokens.input = TokenCount::looseMember(counts, "input").value_or(0);
        call.tokens.output = TokenCount::looseMember(counts, "output").value_or(0);
        // The message's cache counts go to the one inference that answered with it: a tool's call
        // (the oracle's) names the same message, and took none of them.
        const std::optional<std::string_view> operation = event.strView("operationType");
        // The erase below makes the hand-over happen once. If message 4 read 900 cached tokens,
        // the first inference event with toMessageId 4 gets the 900 and a second one gets none. An
        // event without an operationType is taken for an inference.
        if (auto to = TokenCount::member(event, "toMessageId"); to && (!operation || *operation == "inference"))
            if (auto cache = messageCache.find(*to); cache != messageCache.end()) {
                call.tokens += cache->second;
                messageCache.erase(cache);
            }
        call.tokens = TokenCount::withUnsplitTotal(call.tokens, TokenCount::total(counts));
        if (auto ts = event.strView("timestamp")) call.at = DateParse::iso(*ts);
        // A cost is a hundredth of the credits: 250 gives 2.5. Zero, negative and non-finite
        // values leave the cost unset.
        if (auto credits = event.double_("credits"); credits && std::isfinite(*credits) && *credits > 0) call.cost = *credits / 100;
        t.ledger.push_back(std::move(call));
    });
    t.title = root.nonEmpty("title");
    return t;
}

// Calls itself on an object's members, so {"output": {"content": "x"}} gives "x". Empty text means
// there is nothing to show, which load() takes as its cue to fall back to the run's error.
std::string AmpProvider::resultText(const JSONValue* value) {
    if (!value || value->isNull()) return {};
    if (const std::string* s = value->string()) return *s;
    if (const JSONObject* o = value->object()) {
        // The order is the preference, and an empty member does not stop the search: {"output":
        // "", "diff": "+a"} gives "+a". Without any text the success flag speaks, and failing that
        // the whole object as JSON.
        for (std::string_view key : {"output", "content", "diff"})
            if (const JSONValue* v = o->find(key))
                if (std::string t = resultText(v); !t.empty()) return t;
        if (auto ok = o->bool_("success")) return *ok ? "success" : "failed";
        return JSONText::pretty(*o);
    }
    if (const JSONArray* a = value->array()) {
        std::string out;
        for (size_t i = 0; i < a->size(); ++i) {
            const std::string* s = (*a)[i].string();
            // One element that is not a string gives up the lines joined so far and shows the
            // whole array as JSON. An empty array gives empty text.
            if (!s) return JSONText::pretty(*value);
            if (i) out += '\n';
            out += *s;
        }
        return out;
    }
    if (value->isBool()) return *value->bool_() ? "1" : "0";
    return JSONText::pretty(*value);
}

// Gives none when the arguments hold no path or the tool is not one of those named below. At lower
// detail load() passes path members alone, so anything else read from args has to stay behind the
// full test.
std::optional<TesselFileOp> AmpProvider::fileOp(std::string_view name, const JSONObject& args, const std::optional<std::string>& cwd,
                                                TesselDetail detail) {
    const bool full = detail == TesselDetail::full;
    auto raw = DroidFormat::filePath(args);
    if (!raw) return std::nullopt;
    TesselFileOp op;
    op.path = CodexTools::resolve(*raw, cwd);
    if (name == "Read" || name == "read_file" || name == "read") {
        op.op = TesselFileOp::Op::read;
    } else if (name == "create_file" || name == "Write" || name == "write_file") {
        op.op = TesselFileOp::Op::write;
        if (full) op.content = args.str("content").value_or("");
    } else if (name == "edit_file" || name == "Edit") {
        op.op = TesselFileOp::Op::edit;
        if (full) op.hunks.emplace_back(DroidFormat::oldText(args), DroidFormat::newText(args));
    } else if (name == "MultiEdit") {
        op.op = TesselFileOp::Op::edit;
        // One hunk for each object in "edits", in their order, all under a single operation on the
        // path.
        if (full)
            for (const JSONObject* edit : args.dicts("edits"))
                op.hunks.emplace_back(DroidFormat::oldText(*edit), DroidFormat::newText(*edit));
    } else if (name == "delete_file") {
        op.op = TesselFileOp::Op::delete_;
    } else {
        return std::nullopt;
    }
    return op;
}

}  // namespace ludrel
