// The Amp thread format (AmpProvider's static operations).
#include <map>

#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Droid/DroidFormat.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

std::string stemOf(const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// A failed write, edit or delete left no file behind; a failed read still read nothing new.
void dropFailedWrite(TesselEvent& e) {
    if (e.toolStatus == TesselEvent::ToolStatus::error && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
}

}  // namespace

std::optional<AmpProvider::Thread> AmpProvider::load(const std::string& path, TesselDetail detail) {
    auto json = FS::readJSON(path);
    if (!json || !json->object()) return std::nullopt;
    const bool full = detail == TesselDetail::full;
    const JSONObject& root = *json->object();
    Thread t;
    const std::string stem = stemOf(path);
    if (stem.starts_with("T-") && stem.size() + 5 >= 8) t.id = stem;
    else t.id = root.nonEmpty("id").value_or(stem);
    if (const JSONObject* env = root.dict("env"))
        if (const JSONObject* initial = env->dict("initial")) {
            auto trees = initial->dicts("trees");
            if (!trees.empty())
                if (auto uri = trees.front()->nonEmpty("uri")) t.cwd = TesselRender::fileURLPath(*uri);
        }
    t.created = DateParse::epoch(DateParse::value(root.find("created")));

    std::map<std::string, size_t> toolIndex;
    bool firstUser = true;
    for (const JSONObject* message : root.dicts("messages")) {
        auto role = message->strView("role");
        if (!role || (*role != "user" && *role != "assistant")) continue;
        if (*role == "user") {
            std::string text;
            bool anyText = false;
            int64_t images = 0;
            DroidFormat::eachBlock(message->find("content"), [&](const JSONObject& b) {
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
                    TesselEvent& e = t.events[at->second];
                    if (const JSONObject* run = b.dict("run")) {
                        const auto status = run->str("status");
                        bool isError = status == "error" || status == "cancelled";
                        const JSONValue* result = run->find("result");
                        if (!isError && result && result->object())
                            if (auto ok = result->object()->bool_("success"); ok && !*ok) isError = true;
                        if (full) {
                            std::string r = resultText(result);
                            if (r.empty()) {
                                if (const JSONObject* error = run->dict("error")) r = error->str("message").value_or("");
                                else if (status == "cancelled") r = "[cancelled]";
                            }
                            e.toolResult = std::move(r);
                        }
                        e.toolStatus = isError ? TesselEvent::ToolStatus::error
                                       : !status ? TesselEvent::ToolStatus::pending
                                                 : TesselEvent::ToolStatus::done;
                    } else {
                        if (full) e.toolResult = ClaudeProvider::flattenToolResult(b.find("content"));
                        e.toolStatus = b.bool_("is_error").value_or(false) ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
                    }
                    dropFailedWrite(e);
                }
            });
            std::string trimmed(TextClean::trim(text));
            if (trimmed.empty() && images == 0) continue;
            TesselEvent e{.kind = TesselEvent::Kind::user, .text = std::move(trimmed), .images = images};
            if (firstUser) e.at = t.created;
            firstUser = false;
            t.events.push_back(std::move(e));
            continue;
        }
        const JSONObject* usage = message->dict("usage");
        std::optional<double> at;
        std::optional<std::string> model;
        if (usage) {
            if (auto ts = usage->strView("timestamp")) at = DateParse::iso(*ts);
            model = usage->nonEmpty("model");
        }
        std::optional<size_t> anchor;
        DroidFormat::eachBlock(message->find("content"), [&](const JSONObject& b) {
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
                static const JSONObject noArgs;
                const JSONObject* input = b.dict("input");
                const JSONObject& args = input ? *input : noArgs;
                const std::optional<std::string> id = b.str("id");
                TesselEvent e{.kind = TesselEvent::Kind::tool, .at = at, .model = model, .toolName = name, .toolID = id};
                e.toolStatus = TesselEvent::ToolStatus::pending;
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
            const TokenUsage u = tokens(*usage);
            if (anchor) t.events[*anchor].tokens = u;
            else t.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .at = at, .model = model, .tokens = u});
        }
    }
    if (const JSONObject* meta = root.dict("meta"))
        for (const JSONObject* trace : meta->dicts("traces")) {
            auto start = DateParse::iso(trace->str("startTime"));
            auto end = DateParse::iso(trace->str("endTime"));
            if (start && end && *end > *start) t.spans.emplace_back(*start, *end);
        }
    t.title = root.nonEmpty("title");
    return t;
}

std::string AmpProvider::resultText(const JSONValue* value) {
    if (!value || value->isNull()) return {};
    if (const std::string* s = value->string()) return *s;
    if (const JSONObject* o = value->object()) {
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
            if (!s) return JSONText::pretty(*value);
            if (i) out += '\n';
            out += *s;
        }
        return out;
    }
    if (value->isBool()) return *value->bool_() ? "1" : "0";
    return JSONText::pretty(*value);
}

TokenUsage AmpProvider::tokens(const JSONObject& usage) {
    TokenUsage u;
    u.input = usage.int_("inputTokens").value_or(0);
    u.cacheWrite = usage.int_("cacheCreationInputTokens").value_or(0);
    u.output = usage.int_("outputTokens").value_or(0);
    u.cacheRead = usage.int_("cacheReadInputTokens").value_or(0);
    if (usage.str("model").value_or("").starts_with("gpt-")) {
        u.input = saturatingAdd(u.input, u.cacheWrite);
        u.cacheWrite = 0;
    }
    return u;
}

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
