#include "Ludrel/Providers/Codex/CodexBuilder.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexSurface.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<double> timeOf(const JSONObject& r) {
    auto ts = r.strView("timestamp");
    if (!ts) return std::nullopt;
    return DateParse::iso(*ts);
}

bool isText(const JSONObject& o, std::string_view key, std::string_view value) {
    auto s = o.strView(key);
    return s && *s == value;
}

bool failedOrDeclined(const JSONObject& o) {
    auto s = o.strView("status");
    return s && (*s == "failed" || *s == "declined");
}

std::string lastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

CodexBuilder::CodexBuilder(std::string p, bool archived) : path(std::move(p)), isArchived(archived) {
    fileSessionID = sessionIDFromFileName(lastComponent(path));
}

std::optional<std::string> CodexBuilder::sessionIDFromFileName(std::string_view name) {
    if (name.ends_with(".jsonl.zst")) name.remove_suffix(10);
    else if (name.ends_with(".jsonl")) name.remove_suffix(6);
    if (name.size() < 36) return std::nullopt;
    std::string_view u = name.substr(name.size() - 36);
    for (size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? u[i] != '-' : !isHex(u[i])) return std::nullopt;
    }
    return asciiLower(u);
}

// ---- the common records, read from the parsed line itself ----
//
// Nearly every byte of a rollout sits in a few kinds of records (tool outputs, reasoning, answers,
// token counts). Building the loose tree of such a line copies every string in it, the long outputs
// included, only to look at a handful of short fields; these records are read from the parser's own
// document instead, by the loose getters' rules (a repeated key keeps its last value; numbers and
// flags convert as JSONValue converts them). Everything else, and every line the fast parser
// refuses, goes through the loose tree.

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

using Field = std::optional<element>;

Field member(object o, std::string_view key) {
    Field found;
    for (auto m : o)
        if (m.key == key) found = m.value;
    return found;
}

std::optional<std::string_view> strOf(const Field& e) {
    if (!e || e->type() != element_type::STRING) return std::nullopt;
    return e->get_string().value_unsafe();
}

std::optional<std::string> nonEmptyOf(const Field& e) {
    auto s = strOf(e);
    if (!s || s->empty()) return std::nullopt;
    return std::string(*s);
}

std::optional<std::string> strCopy(const Field& e) {
    auto s = strOf(e);
    if (!s) return std::nullopt;
    return std::string(*s);
}

std::optional<object> objectOf(const Field& e) {
    if (!e || e->type() != element_type::OBJECT) return std::nullopt;
    return e->get_object().value_unsafe();
}

std::optional<array> arrayOf(const Field& e) {
    if (!e || e->type() != element_type::ARRAY) return std::nullopt;
    return e->get_array().value_unsafe();
}

// A scalar as the loose value the tree would hold; null for anything else.
JSONValue scalar(const Field& e) {
    if (!e) return JSONValue();
    switch (e->type()) {
    case element_type::INT64: return JSONValue(static_cast<long long>(e->get_int64().value_unsafe()));
    case element_type::UINT64: return JSONValue(static_cast<unsigned long long>(e->get_uint64().value_unsafe()));
    case element_type::DOUBLE: return JSONValue(e->get_double().value_unsafe());
    case element_type::BOOL: return JSONValue(e->get_bool().value_unsafe());
    case element_type::STRING: return JSONValue(e->get_string().value_unsafe());
    default: return JSONValue();
    }
}

std::optional<int64_t> intOf(const Field& e) {
    if (!e) return std::nullopt;
    if (e->type() == element_type::INT64) return e->get_int64().value_unsafe();
    return scalar(e).int_();
}

std::optional<double> doubleOf(const Field& e) {
    if (!e) return std::nullopt;
    return scalar(e).double_();
}

DateParse::Value dateValueOf(const Field& e) {
    if (!e) return std::monostate{};
    switch (e->type()) {
    case element_type::BOOL: return e->get_bool().value_unsafe();
    case element_type::INT64: return e->get_int64().value_unsafe();
    case element_type::UINT64: return e->get_uint64().value_unsafe();
    case element_type::DOUBLE: return e->get_double().value_unsafe();
    case element_type::STRING: return e->get_string().value_unsafe();
    default: return std::monostate{};
    }
}

std::optional<CodexRawUsage> usageOf(const std::optional<object>& o) {
    if (!o) return std::nullopt;
    // One pass over the object for the six counts.
    static constexpr std::string_view keys[] = {"input_tokens",      "cached_input_tokens",     "cache_write_input_tokens",
                                                "output_tokens",     "reasoning_output_tokens", "total_tokens"};
    Field found[6];
    for (auto m : *o)
        for (size_t i = 0; i < 6; ++i)
            if (m.key == keys[i]) {
                found[i] = m.value;
                break;
            }
    auto at = [&](std::string_view key) -> const Field& {
        for (size_t i = 0; i < 6; ++i)
            if (key == keys[i]) return found[i];
        static const Field none;
        return none;
    };
    return CodexRawUsage::from([&](std::string_view key) { return at(key).has_value(); },
                               [&](std::string_view key) { return intOf(at(key)); });
}

// CodexText::contentText of a parsed item.
std::string contentTextOf(object item) {
    const Field content = member(item, "content");
    if (auto s = strOf(content)) return std::string(*s);
    std::string out;
    auto parts = arrayOf(content);
    if (!parts) return out;
    bool first = true;
    for (element x : *parts) {
        object part;
        if (x.get_object().get(part) != simdjson::SUCCESS) continue;
        auto type = strOf(member(part, "type"));
        if (!type || !(*type == "input_text" || *type == "output_text" || *type == "text")) continue;
        auto text = strOf(member(part, "text"));
        if (!text) continue;
        if (!first) out += '\n';
        out += *text;
        first = false;
    }
    return out;
}

// CodexText::imageCountOfEvent of a parsed event.
size_t imageCountOfEventOf(object event) {
    size_t n = 0;
    if (auto urls = arrayOf(member(event, "images")))
        for (element v : *urls) n += v.type() == element_type::STRING ? 1 : 0;
    if (auto locals = arrayOf(member(event, "local_images")))
        for (element v : *locals) {
            if (v.type() == element_type::STRING) ++n;
            else if (v.type() == element_type::OBJECT && strOf(member(v.get_object().value_unsafe(), "path"))) ++n;
        }
    return n;
}

simdjson::dom::parser& lineParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// A second parser, for the JSON text a tool output carries while the line's document is in use.
simdjson::dom::parser& nestedParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// A padded copy of bytes that come without padding, reused per thread.
std::string_view paddedCopy(std::string_view bytes, int slot) {
    thread_local std::unique_ptr<char[]> buffers[2];
    thread_local size_t capacities[2] = {0, 0};
    std::unique_ptr<char[]>& buffer = buffers[slot];
    size_t& capacity = capacities[slot];
    const size_t need = bytes.size() + JSONText::kPadding;
    if (need > capacity || capacity > (size_t(64) << 20)) {
        capacity = std::max(need, size_t(64) << 10);
        buffer.reset(new char[capacity]);
    }
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    std::memset(buffer.get() + bytes.size(), 0, JSONText::kPadding);
    return std::string_view(buffer.get(), bytes.size());
}

void releaseHuge(simdjson::dom::parser& parser) {
    // A parser that once met a huge document keeps its buffers; don't hold them per thread.
    if (parser.capacity() > (size_t(64) << 20)) parser = simdjson::dom::parser();
}

// CodexTools::output(value).isError for a text value, without copying the text into a tree.
bool outputTextIsError(std::string_view s) {
    if (s.starts_with("{")) {
        simdjson::dom::parser& parser = nestedParser();
        const std::string_view padded = paddedCopy(s, 1);
        auto result = parser.parse(reinterpret_cast<const uint8_t*>(padded.data()), padded.size(), false);
        if (result.error() == simdjson::NUMBER_ERROR || result.error() == simdjson::STRING_ERROR) {
            // Texts only the lenient reader takes: ask the reader itself.
            const JSONValue value{std::string(s)};
            return CodexTools::output(&value).isError;
        }
        if (!result.error() && result.value_unsafe().type() == element_type::OBJECT) {
            const object o = result.value_unsafe().get_object().value_unsafe();
            if (strOf(member(o, "output"))) {
                bool err = false;
                if (auto meta = objectOf(member(o, "metadata")))
                    if (auto code = intOf(member(*meta, "exit_code"))) err = *code != 0;
                releaseHuge(parser);
                return err;
            }
        }
        releaseHuge(parser);
    }
    auto code = CodexTools::exitCodeHeader(s);
    return code && *code != 0;
}

}  // namespace

struct CodexFastIngest {
    // False, with nothing changed, for a record left to the loose tree.
    static bool record(CodexBuilder& b, object r) {
        if (!b.formatKnown || b.bare || b.gate.phase != CodexReplayGate::Phase::off) return false;
        Field type, payload, timestamp;
        for (auto m : r) {
            const std::string_view k = m.key;
            if (k == "type") type = m.value;
            else if (k == "payload") payload = m.value;
            else if (k == "timestamp") timestamp = m.value;
        }
        auto p = objectOf(payload);
        if (!p) return true;  // a record without a payload changes nothing
        const std::string_view T = strOf(type).value_or("");
        if (T == "session_meta" || T == "inter_agent_communication") return false;
        std::optional<double> t;
        if (auto s = strOf(timestamp)) t = DateParse::iso(*s);
        if (T == "turn_context") {
            b.touch(t);
            turnContext(b, *p);
        } else if (T == "response_item") {
            if (!responseItem(b, *p, t)) return false;
        } else if (T == "event_msg") {
            if (!event(b, *p, t)) return false;
        } else if (T == "compacted") {
            b.touch(t);
            b.compactions = saturatingAdd<int64_t>(b.compactions, 1);
        } else {
            b.touch(t);
        }
        b.boundPending();
        return true;
    }

    static void turnContext(CodexBuilder& b, object p) {
        if (auto m = nonEmptyOf(member(p, "model"))) {
            b.modelTurns[*m] = saturatingAdd<int64_t>(b.modelTurns[*m], 1);
            b.model = std::move(m);
        }
        if (!b.cwd) b.cwd = nonEmptyOf(member(p, "cwd"));
        if (auto e = nonEmptyOf(member(p, "effort"))) b.effort = std::move(e);
        if (auto a = nonEmptyOf(member(p, "approval_policy"))) b.approval = std::move(a);
        const Field sp = member(p, "sandbox_policy");
        if (auto s = strOf(sp)) {
            b.sandbox = std::string(*s);
        } else if (auto o = objectOf(sp)) {
            if (auto m = nonEmptyOf(member(*o, "mode"))) b.sandbox = std::move(m);
            else if (auto ty = nonEmptyOf(member(*o, "type"))) b.sandbox = std::move(ty);
        }
    }

    static bool responseItem(CodexBuilder& b, object p, std::optional<double> t) {
        const auto kind = strOf(member(p, "type"));
        if (kind && *kind == "local_shell_call") return false;
        Field output;
        const bool isOutput = kind && (*kind == "function_call_output" || *kind == "custom_tool_call_output");
        if (isOutput) {
            output = member(p, "output");
            if (output && output->type() != element_type::STRING) return false;
        }
        b.touch(t);
        if (!kind) return true;
        if (*kind == "message") {
            if (strOf(member(p, "role")) != std::optional<std::string_view>("assistant")) return true;
            if (TextClean::trim(contentTextOf(p)).empty()) return true;
            b.messageCount = saturatingAdd<int64_t>(b.messageCount, 1);
            b.endedOnAssistant = b.pending.empty();
            b.agentActivity(t);
        } else if (*kind == "reasoning") {
            b.agentActivity(t);
        } else if (*kind == "function_call") {
            std::optional<JSONObject> args;
            if (auto raw = strOf(member(p, "arguments"))) args = JSONText::parseObject(*raw);
            b.call(nonEmptyOf(member(p, "name")).value_or("tool"), nonEmptyOf(member(p, "call_id")), args ? &*args : nullptr,
                   std::nullopt, t);
        } else if (*kind == "custom_tool_call") {
            b.call(nonEmptyOf(member(p, "name")).value_or("tool"), nonEmptyOf(member(p, "call_id")), nullptr,
                   strCopy(member(p, "input")), t);
        } else if (isOutput) {
            toolOutput(b, p, strOf(output), t);
        } else if (*kind == "web_search_call") {
            b.toolCalls = saturatingAdd<int64_t>(b.toolCalls, 1);
            b.toolCounts["web_search"] = saturatingAdd<int64_t>(b.toolCounts["web_search"], 1);
            auto action = objectOf(member(p, "action"));
            if (action && strOf(member(*action, "type")) == std::optional<std::string_view>("open_page"))
                b.webFetches = saturatingAdd<int64_t>(b.webFetches, 1);
            else
                b.webSearches = saturatingAdd<int64_t>(b.webSearches, 1);
            b.agentActivity(t);
        } else if (*kind == "image_generation_call" || *kind == "tool_search_call") {
            const std::string tool = *kind == "image_generation_call" ? "image_generation" : "tool_search";
            b.toolCalls = saturatingAdd<int64_t>(b.toolCalls, 1);
            b.toolCounts[tool] = saturatingAdd<int64_t>(b.toolCounts[tool], 1);
            b.agentActivity(t);
        }
        return true;
    }

    // `output`: the record's output text, absent when it has none (other kinds are left to the tree).
    static void toolOutput(CodexBuilder& b, object p, std::optional<std::string_view> output, std::optional<double> t) {
        auto id = nonEmptyOf(member(p, "call_id"));
        std::optional<std::vector<std::string>> entry;
        if (id) {
            b.pending.erase(*id);
            if (auto it = b.pendingPatches.find(*id); it != b.pendingPatches.end()) {
                entry = std::move(it->second);
                b.pendingPatches.erase(it);
            }
        }
        if (entry) {
            // Only a waiting patch needs the output's text.
            CodexTools::Output out;
            if (output) {
                const JSONValue value{std::string(*output)};
                out = CodexTools::output(&value);
            }
            if (CodexTools::patchFailed(out.text, out.isError)) b.toolErrors = saturatingAdd<int64_t>(b.toolErrors, 1);
            else b.record(*entry, b.workFiles, b.ownFiles);
        } else if (output && outputTextIsError(*output)) {
            b.toolErrors = saturatingAdd<int64_t>(b.toolErrors, 1);
        }
        b.agentActivity(t);
    }

    static bool event(CodexBuilder& b, object p, std::optional<double> t) {
        const auto kind = strOf(member(p, "type"));
        if (kind && (*kind == "item_completed" || *kind == "patch_apply_begin" || *kind == "patch_apply_end" ||
                     *kind == "thread_settings_applied"))
            return false;
        b.touch(t);
        if (!kind) return true;
        if (*kind == "user_message") {
            if (auto k = strOf(member(p, "kind")); k && *k != "plain") return true;
            b.userPrompt(CodexText::prompt(strOf(member(p, "message")).value_or("")), imageCountOfEventOf(p), t);
        } else if (*kind == "token_count") {
            const auto info = objectOf(member(p, "info"));
            std::optional<CodexRawUsage> d;
            if (info) d = b.meter.delta(true, usageOf(objectOf(member(*info, "total_token_usage"))),
                                        usageOf(objectOf(member(*info, "last_token_usage"))), std::nullopt);
            else d = b.meter.delta(false, std::nullopt, std::nullopt, usageOf(p));
            if (!d) return true;
            std::optional<std::string> m;
            if (info) m = nonEmptyOf(member(*info, "model"));
            if (!m) m = b.model;
            b.usage.add(d->normalized(), m, t, std::nullopt, true);
        } else if (*kind == "task_started" || *kind == "turn_started") {
            b.sawTaskEvents = true;
            b.turnOpen = true;
            b.endedOnAssistant = false;
            b.turnStart = t ? t : DateParse::any(dateValueOf(member(p, "started_at")));
        } else if (*kind == "task_complete" || *kind == "turn_complete" || *kind == "turn_aborted") {
            b.closeTurn(t ? t : DateParse::any(dateValueOf(member(p, "completed_at"))), doubleOf(member(p, "duration_ms")));
            b.pending.clear();
            b.endedOnAssistant = *kind != "turn_aborted";
        } else if (*kind == "thread_name_updated") {
            b.threadName = nonEmptyOf(member(p, "thread_name"));
        } else if (*kind == "agent_message" || *kind == "agent_reasoning") {
            b.agentActivity(t);
        }
        return true;
    }
};

void CodexBuilder::ingest(std::string_view line, bool padded) {
    if (line.empty()) return;
    const std::string_view bytes = padded ? line : paddedCopy(line, 0);
    simdjson::dom::parser& parser = lineParser();
    auto result = parser.parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
    if (!result.error() && result.value_unsafe().type() == element_type::OBJECT) {
        const bool done = CodexFastIngest::record(*this, result.value_unsafe().get_object().value_unsafe());
        releaseHuge(parser);
        if (done) return;
    } else if (!result.error()) {
        return;  // not an object
    }
    std::optional<JSONValue> v = JSONText::parsePadded(bytes);
    if (!v) return;
    if (const JSONObject* o = v->object()) ingest(*o);
}

void CodexBuilder::ingest(const JSONObject& r) {
    const JSONObject* p = r.dict("payload");
    if (!formatKnown) {
        if (p) {
            formatKnown = true;
        } else if (r.contains("type")) {
            formatKnown = true;
            bare = true;
        } else if (r.contains("record_type")) {
            return;
        } else if (r.contains("id")) {
            formatKnown = true;
            bare = true;
            bareHeader(r);
            return;
        } else {
            return;
        }
    }
    if (bare) {
        ingestBare(r);
        boundPending();  // bare files have no end-of-turn events that would empty it
        return;
    }
    if (!p) return;
    const std::optional<double> t = timeOf(r);
    const std::string_view type = r.strView("type").value_or("");
    if (gate.isInherited(type, *p, r, t)) {
        absorbInherited(type, *p);
        return;
    }
    if (type == "session_meta") {
        sessionMeta(*p, t);
    } else if (type == "turn_context") {
        touch(t);
        turnContext(*p);
    } else if (type == "response_item") {
        touch(t);
        responseItem(*p, t);
    } else if (type == "event_msg") {
        touch(t);
        event(*p, t);
    } else if (type == "compacted") {
        touch(t);
        compactions = saturatingAdd<int64_t>(compactions, 1);
    } else if (type == "inter_agent_communication") {
        touch(t);
        if (!taskPrompt)
            if (auto c = p->strView("content"); c && !c->empty())
                taskPrompt = std::string(TextClean::prefixCharacters(*c, firstPromptChars));
    } else {
        touch(t);
    }
    boundPending();
}

void CodexBuilder::boundPending() {
    if (pending.size() > pendingLimit) pending.clear();
}

void CodexBuilder::absorbInherited(std::string_view type, const JSONObject& p) {
    if (type == "turn_context") {
        if (auto m = p.nonEmpty("model")) model = std::move(m);
    } else if (type == "event_msg" && isText(p, "type", "token_count")) {
        meter.absorb(p);
    }
}

void CodexBuilder::touch(std::optional<double> t) {
    if (!t) return;
    if (!firstTs || *t < *firstTs) firstTs = t;
    if (!lastTs || *t > *lastTs) lastTs = t;
}

void CodexBuilder::bareHeader(const JSONObject& r) {
    metaSeen = true;
    if (auto id = r.nonEmpty("id")) sessionID = SearchCorpus::lowercased(*id);
    else sessionID = fileSessionID;
    touch(timeOf(r));
    if (const JSONObject* g = r.dict("git")) {
        gitBranch = g->nonEmpty("branch");
        gitRepo = g->nonEmpty("repository_url");
    }
}

void CodexBuilder::ingestBare(const JSONObject& r) {
    if (r.contains("record_type")) return;
    const std::optional<double> t = timeOf(r);
    touch(t);
    if (isText(r, "type", "message") && isText(r, "role", "user")) {
        std::string text = CodexText::contentText(r);
        if (!cwd && text.find("<environment_context>") != std::string::npos)
            if (auto c = TextClean::between(text, "cwd")) cwd = std::move(c);
        if (auto prompt = CodexText::prompt(text)) notePrompt(*prompt, t);
        return;
    }
    responseItem(r, t);
}

void CodexBuilder::sessionMeta(const JSONObject& p, std::optional<double> t) {
    touch(t);
    if (metaSeen) {
        if (!cwd) cwd = p.nonEmpty("cwd");
        return;
    }
    metaSeen = true;
    if (auto id = p.nonEmpty("id")) sessionID = SearchCorpus::lowercased(*id);
    else sessionID = fileSessionID;
    cwd = p.nonEmpty("cwd");
    originator = p.nonEmpty("originator");
    cliVersion = p.nonEmpty("cli_version");
    modelProvider = p.nonEmpty("model_provider");
    historyMode = p.nonEmpty("history_mode");
    forkedFrom = p.nonEmpty("forked_from_id");
    if (const JSONObject* g = p.dict("git")) {
        gitBranch = g->nonEmpty("branch");
        gitRepo = g->nonEmpty("repository_url");
    }
    CodexSurface surface = CodexSurface::classify(originator, p.find("source"), p.str("thread_source"));
    sourceLabel = surface.label;
    programmatic = surface.programmatic;
    if (surface.parent) parentID = surface.parent;
    else if (surface.label == "Subagent") parentID = p.nonEmpty("parent_thread_id");
    else parentID.reset();
    nickname = p.nonEmpty("agent_nickname");
    if (!nickname) nickname = surface.nickname;
    role = p.nonEmpty("agent_role");
    if (!role) role = p.nonEmpty("agent_type");
    if (!role) role = surface.role;
    if ((forkedFrom || parentID || p.nonEmpty("parent_thread_id")) && !p.contains("history_base"))
        gate.arm(p.nonEmpty("id"), t, p.int_("subagent_history_start_ordinal"));
}

void CodexBuilder::turnContext(const JSONObject& p) {
    if (auto m = p.nonEmpty("model")) {
        modelTurns[*m] = saturatingAdd<int64_t>(modelTurns[*m], 1);
        model = std::move(m);
    }
    if (!cwd) cwd = p.nonEmpty("cwd");
    if (auto e = p.nonEmpty("effort")) effort = std::move(e);
    if (auto a = p.nonEmpty("approval_policy")) approval = std::move(a);
    if (const JSONValue* sp = p.find("sandbox_policy")) {
        if (const std::string* s = sp->string()) {
            sandbox = *s;
        } else if (const JSONObject* o = sp->object()) {
            if (auto m = o->nonEmpty("mode")) sandbox = std::move(m);
            else if (auto ty = o->nonEmpty("type")) sandbox = std::move(ty);
        }
    }
}

void CodexBuilder::agentActivity(std::optional<double> t) {
    if (t && t != pairStart) pairLast = t;
}

void CodexBuilder::responseItem(const JSONObject& p, std::optional<double> t) {
    auto kind = p.strView("type");
    if (!kind) return;
    if (*kind == "message") {
        if (!isText(p, "role", "assistant")) return;
        if (TextClean::trim(CodexText::contentText(p)).empty()) return;
        messageCount = saturatingAdd<int64_t>(messageCount, 1);
        endedOnAssistant = pending.empty();
        agentActivity(t);
    } else if (*kind == "reasoning") {
        agentActivity(t);
    } else if (*kind == "function_call") {
        std::optional<JSONObject> args;
        if (auto raw = p.strView("arguments")) args = JSONText::parseObject(*raw);
        call(p.nonEmpty("name").value_or("tool"), p.nonEmpty("call_id"), args ? &*args : nullptr, std::nullopt, t);
    } else if (*kind == "custom_tool_call") {
        call(p.nonEmpty("name").value_or("tool"), p.nonEmpty("call_id"), nullptr, p.str("input"), t);
    } else if (*kind == "local_shell_call") {
        auto id = p.nonEmpty("call_id");
        if (!id) id = p.nonEmpty("id");
        std::optional<JSONObject> args;
        if (const JSONObject* action = p.dict("action"))
            if (const JSONValue* cmd = action->find("command")) {
                args.emplace();
                args->set("command", *cmd);
            }
        call("local_shell", id, args ? &*args : nullptr, std::nullopt, t);
    } else if (*kind == "function_call_output" || *kind == "custom_tool_call_output") {
        toolOutput(p, t);
    } else if (*kind == "web_search_call") {
        toolCalls = saturatingAdd<int64_t>(toolCalls, 1);
        toolCounts["web_search"] = saturatingAdd<int64_t>(toolCounts["web_search"], 1);
        const JSONObject* action = p.dict("action");
        if (action && isText(*action, "type", "open_page")) webFetches = saturatingAdd<int64_t>(webFetches, 1);
        else webSearches = saturatingAdd<int64_t>(webSearches, 1);
        agentActivity(t);
    } else if (*kind == "image_generation_call" || *kind == "tool_search_call") {
        const std::string tool = *kind == "image_generation_call" ? "image_generation" : "tool_search";
        toolCalls = saturatingAdd<int64_t>(toolCalls, 1);
        toolCounts[tool] = saturatingAdd<int64_t>(toolCounts[tool], 1);
        agentActivity(t);
    }
}

void CodexBuilder::toolOutput(const JSONObject& p, std::optional<double> t) {
    auto id = p.nonEmpty("call_id");
    std::optional<std::vector<std::string>> entry;
    if (id) {
        pending.erase(*id);
        if (auto it = pendingPatches.find(*id); it != pendingPatches.end()) {
            entry = std::move(it->second);
            pendingPatches.erase(it);
        }
    }
    if (entry) {
        // Only a waiting patch needs the output's text; other outputs only need their error flag.
        auto out = CodexTools::output(p.find("output"));
        if (CodexTools::patchFailed(out.text, out.isError)) toolErrors = saturatingAdd<int64_t>(toolErrors, 1);
        else record(*entry, workFiles, ownFiles);
    } else if (CodexTools::output(p.find("output")).isError) {
        toolErrors = saturatingAdd<int64_t>(toolErrors, 1);
    }
    agentActivity(t);
}

void CodexBuilder::call(const std::string& name, const std::optional<std::string>& id, const JSONObject* args,
                        const std::optional<std::string>& input, std::optional<double> t) {
    toolCalls = saturatingAdd<int64_t>(toolCalls, 1);
    toolCounts[name] = saturatingAdd<int64_t>(toolCounts[name], 1);
    if (id) pending.insert(*id);
    endedOnAssistant = false;
    agentActivity(t);
    auto patch = CodexTools::patchText(name, args, input);
    if (!patch) return;
    std::optional<std::string> folder;
    if (args) {
        folder = args->nonEmpty("workdir");
        if (!folder) folder = args->nonEmpty("cwd");
        if (!folder) folder = args->nonEmpty("working_directory");
    }
    if (!folder) folder = cwd;
    std::vector<std::string> paths;
    for (const auto& h : CodexPatch::headerPaths(*patch)) paths.push_back(CodexTools::resolve(h, folder));
    if (id && pendingPatches.size() < pendingPatchLimit) pendingPatches[*id] = std::move(paths);
    else record(paths, workFiles, ownFiles);
}

void CodexBuilder::structuredPatch(const JSONObject* changes, const std::optional<std::string>& id, std::optional<bool> ok) {
    std::vector<std::string> paths;
    for (const auto& p : CodexPatch::paths(CodexPatch::structured(changes))) paths.push_back(CodexTools::resolve(p, cwd));
    if (ok) {
        if (id) {
            if (auto it = pendingPatches.find(*id); it != pendingPatches.end()) {
                // An end event that does not repeat the changes settles the files its call or begin
                // event named; dropping them would lose every patch of logs written that way.
                if (!changes) paths = std::move(it->second);
                pendingPatches.erase(it);
            }
        }
        if (*ok) record(paths, workFiles, ownFiles);
    } else if (id && pendingPatches.size() < pendingPatchLimit) {
        pendingPatches[*id] = std::move(paths);
    }
}

void CodexBuilder::record(const std::vector<std::string>& paths, std::set<std::string>& work,
                          std::set<std::string>& own) const {
    for (const auto& p : paths) {
        if (work.count(p) || own.count(p)) continue;
        ArtifactKind kind = ArtifactClassifier::classify(p);
        if (kind == ArtifactKind::work) work.insert(p);
        else if (isAgentOwn(kind)) own.insert(p);
    }
}

void CodexBuilder::userPrompt(std::optional<std::string> prompt, size_t images, std::optional<double> t) {
    if (!prompt) {
        if (images == 0) return;
        prompt = std::string();
    }
    notePrompt(*prompt, t);
}

void CodexBuilder::event(const JSONObject& p, std::optional<double> t) {
    auto kind = p.strView("type");
    if (!kind) return;
    if (*kind == "user_message") {
        if (auto k = p.strView("kind"); k && *k != "plain") return;
        userPrompt(CodexText::prompt(p.strView("message").value_or("")), CodexText::imageCountOfEvent(p), t);
    } else if (*kind == "item_completed") {
        const JSONObject* item = p.dict("item");
        if (!item) return;
        auto itemKind = item->strView("type");
        if (!itemKind) return;
        if (*itemKind == "UserMessage") {
            userPrompt(CodexText::prompt(CodexText::itemText(*item)), CodexText::imageCountOfItem(*item), t);
        } else if (*itemKind == "FileChange") {
            structuredPatch(item->dict("changes"), item->nonEmpty("id"), !failedOrDeclined(*item));
        }
    } else if (*kind == "token_count") {
        auto d = meter.delta(p);
        if (!d) return;
        std::optional<std::string> m;
        if (const JSONObject* info = p.dict("info")) m = info->nonEmpty("model");
        if (!m) m = model;
        usage.add(d->normalized(), m, t, std::nullopt, true);
    } else if (*kind == "task_started" || *kind == "turn_started") {
        sawTaskEvents = true;
        turnOpen = true;
        endedOnAssistant = false;
        turnStart = t ? t : DateParse::any(DateParse::value(p.find("started_at")));
    } else if (*kind == "task_complete" || *kind == "turn_complete") {
        closeTurn(t ? t : DateParse::any(DateParse::value(p.find("completed_at"))), p.double_("duration_ms"));
        pending.clear();
        endedOnAssistant = true;
    } else if (*kind == "turn_aborted") {
        closeTurn(t ? t : DateParse::any(DateParse::value(p.find("completed_at"))), p.double_("duration_ms"));
        pending.clear();
        endedOnAssistant = false;
    } else if (*kind == "thread_name_updated") {
        threadName = p.nonEmpty("thread_name");
    } else if (*kind == "patch_apply_begin") {
        structuredPatch(p.dict("changes"), p.nonEmpty("call_id"), std::nullopt);
    } else if (*kind == "patch_apply_end") {
        bool ok = p.bool_("success") == std::optional<bool>(false) ? false : !failedOrDeclined(p);
        structuredPatch(p.dict("changes"), p.nonEmpty("call_id"), ok);
    } else if (*kind == "thread_settings_applied") {
        const JSONObject* s = p.dict("thread_settings");
        if (!s) return;
        if (auto m = s->nonEmpty("model")) model = std::move(m);
        if (!cwd) cwd = s->nonEmpty("cwd");
        if (auto e = s->nonEmpty("reasoning_effort")) effort = std::move(e);
    } else if (*kind == "agent_message" || *kind == "agent_reasoning") {
        agentActivity(t);
    }
}

void CodexBuilder::notePrompt(std::string_view text, std::optional<double> t) {
    closePair();
    promptCount = saturatingAdd<int64_t>(promptCount, 1);
    activity.addPrompt(t);
    pairStart = t;
    pairLast.reset();
    endedOnAssistant = false;
    std::string_view trimmed = TextClean::trim(text);
    if (trimmed.empty()) return;
    if (!firstPrompt) firstPrompt = std::string(TextClean::prefixCharacters(trimmed, firstPromptChars));
    lastPrompt = std::string(TextClean::prefixCharacters(trimmed, lastPromptChars));
    corpus.add(trimmed);
}

void CodexBuilder::closePair() {
    if (sawTaskEvents) return;
    if (pairStart && pairLast && *pairLast > *pairStart) {
        activity.addSpan(*pairStart, std::min(*pairStart + pairCapSeconds, *pairLast));
        pairStart.reset();
        pairLast.reset();
    }
}

void CodexBuilder::closeTurn(std::optional<double> end, std::optional<double> durationMs) {
    sawTaskEvents = true;
    turnOpen = false;
    if (turnStart && end && *end > *turnStart) {
        activity.addSpan(*turnStart, *end);
    } else if (auto d = durationMs; d && *d > 0 && end) {
        activity.addSpan(*end - *d / 1000.0, *end);
    }
    turnStart.reset();
}

std::optional<SessionSummary> CodexBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    if (promptCount == 0 && messageCount == 0 && usage.requests() == 0 && toolCalls == 0 && !threadName)
        return std::nullopt;

    std::string id;
    if (sessionID) id = *sessionID;
    else if (fileSessionID) id = *fileSessionID;
    else {
        id = lastComponent(path);
        if (size_t dot = id.rfind('.'); dot != std::string::npos && dot > 0) id.erase(dot);
    }

    SessionSummary s(AgentID::codex, id, StorageRef::file(path));
    s.customTitle = threadName;
    if (programmatic && !firstPrompt) {
        if (nickname) s.generatedTitle = "Subagent · " + *nickname;
        else if (role) s.generatedTitle = "Subagent · " + *role;
    }
    s.firstPrompt = firstPrompt ? firstPrompt : taskPrompt;
    s.lastPrompt = lastPrompt;
    s.cwd = cwd;
    s.gitBranch = gitBranch;
    s.gitRepo = gitRepo;
    s.source = sourceLabel;
    s.isProgrammatic = programmatic;
    s.parentID = parentID;
    s.agentVersion = cliVersion;
    s.createdAt = firstTs ? firstTs : fileMtime;
    s.updatedAt = lastTs ? lastTs : fileMtime;
    s.promptCount = promptCount;
    s.messageCount = messageCount;
    s.toolCallCount = toolCalls;
    s.toolErrorCount = toolErrors;
    s.toolCounts = toolCounts;

    std::set<std::string> work = workFiles, own = ownFiles;
    for (const auto& [call, paths] : pendingPatches) record(paths, work, own);  // no outcome yet: counts as applied
    s.artifactCount = static_cast<int64_t>(work.size());
    s.agentOwnFileCount = static_cast<int64_t>(own.size());

    s.models = usage.models().empty() ? modelTurns : usage.models();
    s.tokens = usage.total();
    s.requests = usage.requests();
    s.usage = usage.buckets();

    ActivityAccumulator act = activity;
    if (!sawTaskEvents && pairStart && pairLast && *pairLast > *pairStart)
        act.addSpan(*pairStart, std::min(*pairStart + pairCapSeconds, *pairLast));
    s.activity = act.slots();
    s.activeMs = act.totalActiveMs(s.spanMs());

    s.webSearches = webSearches;
    s.webFetches = webFetches;
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty() || turnOpen;
    s.endedOnAssistant = endedOnAssistant && !turnOpen;

    SearchCorpus text = corpus;
    text.add(threadName);
    text.add(cwd);
    text.add(gitBranch);
    text.add(id);
    if (!firstPrompt) text.add(taskPrompt);
    s.searchText = text.text();

    auto extra = [&](const char* key, const std::optional<std::string>& v) {
        if (v) s.extras[key] = *v;
    };
    extra("Codex CLI", cliVersion);
    extra("Model", model);
    extra("Reasoning effort", effort);
    extra("Approval", approval);
    extra("Sandbox", sandbox);
    if (modelProvider && *modelProvider != "openai") s.extras["Model provider"] = *modelProvider;
    extra("Originator", originator);
    extra("Forked from", forkedFrom);
    extra("Agent", nickname);
    extra("Agent role", role);
    if (gate.inherited >= 1) s.extras["Inherited records"] = std::to_string(gate.inherited);
    if (compactions > 0) s.extras["Compactions"] = std::to_string(compactions);
    if (isArchived) s.extras["Archived"] = "yes";
    if (historyMode && *historyMode == "paginated") s.extras["History"] = "paginated";

    s.resolveTitle();
    return s;
}

void CodexBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("fileSessionID", fileSessionID);
    ar("isArchived", isArchived);
    ar("formatKnown", formatKnown);
    ar("bare", bare);
    ar("metaSeen", metaSeen);
    ar("sessionID", sessionID);
    ar("cwd", cwd);
    ar("gitBranch", gitBranch);
    ar("gitRepo", gitRepo);
    ar("originator", originator);
    ar("sourceLabel", sourceLabel);
    ar("programmatic", programmatic);
    ar("parentID", parentID);
    ar("forkedFrom", forkedFrom);
    ar("nickname", nickname);
    ar("role", role);
    ar("cliVersion", cliVersion);
    ar("modelProvider", modelProvider);
    ar("historyMode", historyMode);
    ar("threadName", threadName);
    ar("gate", gate);
    ar("model", model);
    ar("effort", effort);
    ar("approval", approval);
    ar("sandbox", sandbox);
    ar("modelTurns", modelTurns);
    ar.date("firstTs", firstTs);
    ar.date("lastTs", lastTs);
    ar("activity", activity);
    ar.date("turnStart", turnStart);
    ar("sawTaskEvents", sawTaskEvents);
    ar("turnOpen", turnOpen);
    ar.date("pairStart", pairStart);
    ar.date("pairLast", pairLast);
    ar("promptCount", promptCount);
    ar("firstPrompt", firstPrompt);
    ar("lastPrompt", lastPrompt);
    ar("taskPrompt", taskPrompt);
    ar("corpus", corpus);
    ar("messageCount", messageCount);
    ar("toolCalls", toolCalls);
    ar("toolErrors", toolErrors);
    ar("toolCounts", toolCounts);
    ar("webSearches", webSearches);
    ar("webFetches", webFetches);
    ar("pending", pending);
    ar("pendingPatches", pendingPatches);
    ar("workFiles", workFiles);
    ar("ownFiles", ownFiles);
    ar("endedOnAssistant", endedOnAssistant);
    ar("compactions", compactions);
    ar("usage", usage);
    ar("meter", meter);
}

}  // namespace ludrel
