/*
 * Folds the records of one Codex rollout into the running state of a session: its identity,
 * settings, prompts, tool calls, patched files, token counts and active time. Records must come in
 * file order, since the first telling one fixes the format, either typed records with a payload or
 * bare response items, and later ones lean on what earlier ones left. A replay gate, armed by the
 * header of a forked or child session, keeps records judged to be copies out of the counts. A
 * patch with a call id normally waits in pendingPatches until an output or end event tells whether
 * its files are recorded.
 */
#include "Ludrel/Providers/Codex/CodexBuilder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Codex/CodexRecordViews.h"
#include "Ludrel/Providers/Codex/CodexSurface.h"
#include "Ludrel/Providers/Codex/CodexText.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONHead.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

// Every line is parsed once and read from the parser's own document through JSONView: nearly every
// byte of a rollout sits in long tool outputs, reasoning and answers of which only a handful of
// short fields matter, and a loose tree would copy them all. Only a few rare records hand a
// subtree to code written for loose objects (the session header's "source", tool outputs that are
// not text), and copy that subtree alone.

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<double> timeOf(JSONView r) {
    auto ts = r.strView("timestamp");
    if (!ts) return std::nullopt;
    return ISOTimes::ofRecord(*ts);
}

// False as well when the key is missing or holds something other than a string, so callers need no
// check of their own.
bool isText(JSONView o, std::string_view key, std::string_view value) {
    auto s = o.strView(key);
    return s && *s == value;
}

// An object without a status counts as neither, so a file change that does not say how it went is
// taken as applied.
bool failedOrDeclined(JSONView o) { return isText(o, "status", "failed") || isText(o, "status", "declined"); }

// A value as the date reader takes it.
DateParse::Value dateValueOf(JSONView e) {
    if (auto s = e.strView()) return *s;
    // Containers are turned away before loose() so that no subtree is copied only to be rejected
    // by the switch below.
    if (!e || e.isNull() || e.isObject() || e.isArray()) return std::monostate{};
    auto v = e.loose();
    if (!v) return std::monostate{};
    switch (v->kind()) {
    case JSONValue::Kind::boolean: return std::get<bool>(v->variant());
    case JSONValue::Kind::integer: return std::get<int64_t>(v->variant());
    case JSONValue::Kind::unsignedInteger: return std::get<uint64_t>(v->variant());
    case JSONValue::Kind::number: return std::get<double>(v->variant());
    default: return std::monostate{};
    }
}

// CodexTools::output(value).isError for a text value, without copying the text into a tree.
bool outputTextIsError(std::string_view s) {
    if (s.starts_with("{")) {
        const std::optional<JSONView> o = JSONLine::parseNested(s);
        if (!o) {
            // Texts only the lenient reader takes, or no JSON at all: ask the reader itself.
            const JSONValue value{std::string(s)};
            return CodexTools::output(&value).isError;
        }
        // Once the object has a string "output", its exit code alone decides:
        // {"output":"x","metadata":{"exit_code":2}} is an error, and the same without an exit code
        // is not. An object without such an output goes on to the header check below, like plain
        // text.
        if (o->isObject() && o->strView("output")) {
            if (auto code = o->dict("metadata").int_("exit_code")) return *code != 0;
            return false;
        }
    }
    auto code = CodexTools::exitCodeHeader(s);
    return code && *code != 0;
}

// Whether the text of a message's content parts, trimmed, is not empty (TextClean::trim of
// CodexText::contentText), without joining the parts: an answer's text is most of its record.
bool hasContentText(JSONView item) {
    if (auto s = item.strView("content")) return !TextClean::trim(*s).empty();
    bool found = false;
    // eachObject runs through every part whatever the callback returns, so the flag makes the
    // parts after the first hit cost nothing.
    item.arr("content").eachObject([&](JSONView part) {
        if (found) return;
        auto type = part.strView("type");
        if (!type || (*type != "input_text" && *type != "output_text" && *type != "text")) return;
        if (auto text = part.strView("text"); text && !TextClean::trim(*text).empty()) found = true;
    });
    return found;
}

// The members of an object as a loose object holds them: ascending byte order of the keys, the last
// of equal keys winning.
std::vector<std::pair<std::string_view, JSONView>> looseMembers(JSONView o) {
    std::vector<std::pair<std::string_view, JSONView>> m;
    o.eachMember([&](std::string_view key, JSONView value) { m.emplace_back(key, value); });
    // The sort has to be stable: equal keys keep their document order, so the last of a run is the
    // one written last. The members b=1, a=2, b=3 sort to a=2, b=1, b=3, and the loop below drops
    // b=1. The keys are views, valid only as long as the document they were read from.
    std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t w = 0;
    for (size_t r = 0; r < m.size(); ++r) {
        if (r + 1 < m.size() && m[r + 1].first == m[r].first) continue;
        m[w++] = m[r];
    }
    m.resize(w);
    return m;
}

// CodexPatch::paths(CodexPatch::structured(changes)) read straight from the view: a file change
// carries its whole diff or content, which the paths do not need and a loose copy would copy.
std::vector<std::string> structuredPaths(JSONView changes) {
    std::vector<std::string> out;
    for (const auto& [path, value] : looseMembers(changes)) {
        if (!value.isObject()) continue;
        std::string_view kind;
        JSONView desc = value;
        // A change comes in two shapes: an object with a "type" member, or an object whose single
        // member is named for the kind and holds the details.
        // {"a.txt":{"update":{"move_path":"b.txt"}}} is of the second shape and gives both a.txt
        // and b.txt.
        if (auto type = value.strView("type")) {
            kind = *type;
        } else if (auto inner = looseMembers(value); inner.size() == 1 && inner.front().second.isObject()) {
            kind = inner.front().first;
            desc = inner.front().second;
        } else {
            continue;
        }
        if (kind == "add" || kind == "delete") {
            out.emplace_back(path);
        } else if (kind == "update") {
            out.emplace_back(path);
            // A move touches two files, so the new path is listed right after the old one.
            if (auto to = desc.nonEmpty("move_path")) out.push_back(std::move(*to));
        }
    }
    return out;
}

// Whether the arguments of a call without input may hold a patch, the one thing they are read
// for (CodexTools::patchText): most calls are shell commands, whose arguments then need no tree.
// Unless the call is the patch tool's, a patch is found only in a command holding
// "*** Begin Patch", whose asterisks the arguments' text holds as they are or escaped.
bool mayHoldPatch(std::string_view name, std::string_view rawArguments) {
    if (name == "apply_patch" || name == "applypatch") return true;
    // A hit need not mean a patch: it only costs the parse of the arguments, while a miss spares
    // it.
    return rawArguments.find("***") != std::string_view::npos || rawArguments.find("\\u") != std::string_view::npos;
}

CodexTools::Output outputOf(JSONView output) {
    if (!output) return CodexTools::output(nullptr);
    const std::optional<JSONValue> value = output.loose();
    return CodexTools::output(value ? &*value : nullptr);
}

}  // namespace

CodexBuilder::CodexBuilder(std::string p, bool archived) {
    path = std::move(p);
    isArchived = archived;
    fileSessionID = sessionIDFromFileName(lastPathPart(path));
}

// Takes the last 36 characters of the name, less its extension, when they have the 8-4-4-4-12
// shape of a UUID: dashes at 8, 13, 18 and 23 and hex digits elsewhere. Whatever stands before
// them is ignored, and a shorter name or another shape gives none. Lower case matches the form in
// which the header's id is kept.
std::optional<std::string> CodexBuilder::sessionIDFromFileName(std::string_view name) {
    if (name.ends_with(".jsonl.zst")) name.remove_suffix(10);
    else if (name.ends_with(".jsonl")) name.remove_suffix(6);
    if (name.size() < 36) return std::nullopt;
    std::string_view u = name.substr(name.size() - 36);
    for (size_t i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? u[i] != '-' : !isHex(u[i])) return std::nullopt;
    }
    return asciiLowercased(u);
}

void CodexBuilder::ingest(std::string_view line, bool padded) {
    // Only padded lines may take the short way. A line skim() answers true for is finished here;
    // otherwise it is parsed in full, and a line that does not parse is passed over.
    if (padded && skim(line)) return;
    if (auto record = JSONLine::parse(line, padded)) ingest(*record);
}

// A loose record is written back to text so that it takes the same path as a line read from the
// file.
void CodexBuilder::ingest(const JSONObject& record) { ingest(JSONText::compact(JSONValue(record))); }

void CodexBuilder::ingest(JSONView r) {
    auto [type, payload, timestamp] = r.members({"type", "payload", "timestamp"});
    // A payload that is not an object becomes an empty view, so the tests of p below cover a
    // missing and a malformed payload alike.
    const JSONView p = payload.isObject() ? payload : JSONView();
    // The first record that settles the format settles it for the rest of the file. A payload
    // object means wrapped records, and a type without one means bare items. A record with neither
    // is a bare header if it has an id, and leaves the question open if it has a "record_type" or
    // nothing known.
    if (!formatKnown) {
        if (p) {
            formatKnown = true;
        } else if (type) {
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
    std::optional<double> t;
    if (auto ts = timestamp.strView()) t = ISOTimes::ofRecord(*ts);
    const std::string_view T = type.strView().value_or("");
    // The gate is off unless sessionMeta armed it, so an ordinary session pays nothing here.
    if (gate.phase != CodexReplayGate::Phase::off) {
        countVerdict_ = gate.judge(T, p, r, t);
        // Counts held while the gate was undecided are released before the current record is
        // handled, which keeps them in file order.
        if (!heldCounts.empty() && gate.phase == CodexReplayGate::Phase::off) releaseHeldCounts();
        // A copied record stops here, before any touch(), so the times of the copied history do
        // not become times of this session.
        if (countVerdict_ == CodexReplayGate::Verdict::copied) {
            countVerdict_ = CodexReplayGate::Verdict::own;
            absorbInherited(T, p);
            return;
        }
    }
    if (T == "session_meta") {
        sessionMeta(p, t);
    } else if (T == "turn_context") {
        touch(t);
        turnContext(p);
    } else if (T == "response_item") {
        touch(t);
        responseItem(p, t);
    } else if (T == "event_msg") {
        touch(t);
        event(p, t);
    } else if (T == "compacted") {
        touch(t);
        compactions = saturatingAdd<int64_t>(compactions, 1);
        if (auto id = p.nonEmpty("compaction_response_id")) compactionNamed(std::move(*id));
    } else if (T == "token_usage_record") {
        touch(t);
        usageRecord(nonEmptyView(p, "response_id"), nonEmptyView(p, "model"), usageOf(p.dict("usage")),
                    usageOf(p.dict("thread_token_usage")), t);
    } else if (T == "inter_agent_communication") {
        touch(t);
        // Only the first message with content becomes the task prompt, and it is cut to
        // firstPromptChars characters.
        if (!taskPrompt)
            if (auto c = p.strView("content"); c && !c->empty())
                taskPrompt = std::string(TextClean::prefixCharacters(*c, firstPromptChars));
    } else {
        // Records of other types still move the session's times.
        touch(t);
    }
    // A verdict holds for one record. The gate is not asked once it is off, so a verdict left
    // standing would apply to the records that follow.
    countVerdict_ = CodexReplayGate::Verdict::own;
    boundPending();
}

// `pending` is a sorted list of the ids of calls without an output yet. The binary search finds
// the place to insert, and an id already there is not added twice.
void CodexBuilder::openCall(std::string_view id) {
    auto at = std::lower_bound(pending.begin(), pending.end(), id);
    if (at == pending.end() || *at != id) pending.emplace(at, id);
}

// An id that is not waiting is ignored, as when the end of a turn has already emptied the list.
void CodexBuilder::settleCall(std::string_view id) {
    auto at = std::lower_bound(pending.begin(), pending.end(), id);
    if (at != pending.end() && *at == id) pending.erase(at);
}

// Keeps the two things that carry over from copied history: the model, and the running token
// total, which becomes the meter's previous total. With several copied totals the last one stands,
// while inheritedUsage stays true once one of them counted.
void CodexBuilder::absorbInherited(std::string_view type, JSONView p) {
    if (type == "turn_context") {
        if (auto m = p.nonEmpty("model")) model = std::move(m);
    } else if (type == "event_msg" && isText(p, "type", "token_count")) {
        if (auto total = usageOf(p.dict("info").dict("total_token_usage"))) {
            meter.previousTotal = *total;
            inheritedUsage = inheritedUsage || total->counts();
        }
    }
}

// The first line of a bare file stands in for session_meta. Without an id of its own the session
// goes by the one in the file's name.
void CodexBuilder::bareHeader(JSONView r) {
    metaSeen = true;
    if (auto id = r.nonEmpty("id")) sessionID = SearchText::lowercased(*id);
    else sessionID = fileSessionID;
    touch(timeOf(r));
    if (const JSONView g = r.dict("git")) {
        gitBranch = g.nonEmpty("branch");
        gitRepo = g.nonEmpty("repository_url");
    }
}

void CodexBuilder::ingestBare(JSONView r) {
    if (r.contains("record_type")) return;
    const std::optional<double> t = timeOf(r);
    touch(t);
    // User messages have to be caught here, because responseItem() drops every message that is not
    // the assistant's.
    if (isText(r, "type", "message") && isText(r, "role", "user")) {
        std::string text = CodexText::contentText(r);
        // The bare header gives no working folder, so it is taken from the first environment block
        // that names one in a user message.
        if (!cwd && text.find("<environment_context>") != std::string::npos)
            if (auto c = TextClean::between(text, "cwd")) cwd = std::move(c);
        if (auto prompt = CodexText::promptView(text)) notePrompt(*prompt, t);
        return;
    }
    responseItem(r, t);
}

void CodexBuilder::sessionMeta(JSONView p, std::optional<double> t) {
    // Has to live until the call below returns: the header holds a plain pointer to it.
    const std::optional<JSONValue> source = p.find("source").loose();
    const JSONView git = p.dict("git");
    const std::optional<std::string_view> threadSource = p.strView("thread_source");
    sessionMeta(CodexSessionHeader{.id = nonEmptyView(p, "id"),
                                   .cwd = nonEmptyView(p, "cwd"),
                                   .originator = nonEmptyView(p, "originator"),
                                   .cliVersion = nonEmptyView(p, "cli_version"),
                                   .modelProvider = nonEmptyView(p, "model_provider"),
                                   .historyMode = nonEmptyView(p, "history_mode"),
                                   .forkedFrom = nonEmptyView(p, "forked_from_id"),
                                   .parentThread = nonEmptyView(p, "parent_thread_id"),
                                   .nickname = nonEmptyView(p, "agent_nickname"),
                                   .role = nonEmptyView(p, "agent_role"),
                                   .agentType = nonEmptyView(p, "agent_type"),
                                   .threadSource = threadSource,
                                   .hasGit = static_cast<bool>(git),
                                   .gitBranch = nonEmptyView(git, "branch"),
                                   .gitRepo = nonEmptyView(git, "repository_url"),
                                   .source = source ? &*source : nullptr,
                                   .historyStart = p.int_("subagent_history_start_ordinal"),
                                   .hasHistoryBase = p.contains("history_base")},
                t);
}

void CodexBuilder::sessionMeta(const CodexSessionHeader& m, std::optional<double> t) {
    auto copy = [](std::optional<std::string_view> s) { return s ? std::optional<std::string>(*s) : std::nullopt; };
    touch(t);
    // The first header describes the session. A later one moves the times and may fill in a
    // missing folder, but changes neither the id, the parent nor the gate.
    if (metaSeen) {
        if (!cwd) cwd = copy(m.cwd);
        return;
    }
    metaSeen = true;
    if (m.id) sessionID = SearchText::lowercased(*m.id);
    else sessionID = fileSessionID;
    cwd = copy(m.cwd);
    originator = copy(m.originator);
    cliVersion = copy(m.cliVersion);
    modelProvider = copy(m.modelProvider);
    historyMode = copy(m.historyMode);
    forkedFrom = copy(m.forkedFrom);
    if (m.hasGit) {
        gitBranch = copy(m.gitBranch);
        gitRepo = copy(m.gitRepo);
    }
    CodexSurface surface = CodexSurface::classify(originator, m.source, copy(m.threadSource));
    sourceLabel = surface.label;
    programmatic = surface.programmatic;
    // The parent named by the source comes first. The header's own parent thread is used only for
    // a session labelled "Subagent", and any other session has none.
    if (surface.parent) parentID = surface.parent;
    else if (surface.label == "Subagent") parentID = copy(m.parentThread);
    else parentID.reset();
    nickname = copy(m.nickname);
    if (!nickname) nickname = surface.nickname;
    // The role falls back in order: "agent_role", then "agent_type", then what the source says.
    role = copy(m.role);
    if (!role) role = copy(m.agentType);
    if (!role) role = surface.role;
    // Arming comes last, so judging starts with the record after this header. A parent thread arms
    // the gate even where parentID was left empty above, and a header with a history base never
    // arms it.
    if ((forkedFrom || parentID || m.parentThread) && !m.hasHistoryBase) gate.arm(copy(m.id), t, m.historyStart);
}

void CodexBuilder::turnContext(JSONView p) {
    std::optional<std::string_view> sb;
    const JSONView sp = p.find("sandbox_policy");
    // The policy is either a plain string or an object, whose "mode" is preferred to its "type".
    if (auto s = sp.strView()) {
        sb = s;
    } else if (sp.isObject()) {
        sb = nonEmptyView(sp, "mode");
        if (!sb) sb = nonEmptyView(sp, "type");
    }
    turnContext(nonEmptyView(p, "model"), nonEmptyView(p, "cwd"), nonEmptyView(p, "effort"),
                nonEmptyView(p, "approval_policy"), sb);
}

void CodexBuilder::turnContext(std::optional<std::string_view> m, std::optional<std::string_view> folder,
                               std::optional<std::string_view> e, std::optional<std::string_view> a,
                               std::optional<std::string_view> sb) {
    // Most turns repeat the settings before them: those are not copied again.
    auto take = [](std::optional<std::string>& into, std::optional<std::string_view> value) {
        if (value && (!into || *into != *value)) into = std::string(*value);
    };
    // Each turn context that names a model is noted as a turn of that model, even when the model
    // has not changed. One that names none leaves the model as it was and notes nothing.
    if (m) {
        take(model, m);
        noteModelTurn(*model);
    }
    // The folder is that of the session's start: later turns fill it in only when it is missing,
    // unlike the other settings, which follow the latest turn.
    if (!cwd) take(cwd, folder);
    take(effort, e);
    take(approval, a);
    take(sandbox, sb);
}

// Changes the current settings without noting a model turn, since no turn has run yet under the
// new model.
void CodexBuilder::threadSettings(std::optional<std::string_view> m, std::optional<std::string_view> folder,
                                  std::optional<std::string_view> e) {
    if (m) model = std::string(*m);
    if (!cwd && folder) cwd = std::string(*folder);
    if (e) effort = std::string(*e);
}

void CodexBuilder::answer(std::optional<double> t) {
    noteMessage();
    // An answer given while a call still waits for its output does not count as the end of the
    // agent's work.
    endedOnAssistant = pending.empty();
    agentActivity(t);
}

void CodexBuilder::agentActivity(std::optional<double> t) {
    // A time equal to the prompt's would make an empty span and is left out; a record without a
    // time leaves the last one standing.
    if (t && t != pairStart) pairLast = t;
}

void CodexBuilder::responseItem(JSONView p, std::optional<double> t) {
    auto kind = p.strView("type");
    if (!kind) return;
    if (*kind == "message") {
        if (!isText(p, "role", "assistant")) return;
        if (hasContentText(p)) answer(t);
    } else if (*kind == "reasoning") {
        agentActivity(t);
    } else if (*kind == "function_call") {
        const std::string_view name = nonEmptyView(p, "name").value_or("tool");
        std::optional<JSONObject> args;
        // Arguments that are not parsed, or do not parse, are passed on as null: the call is still
        // counted, only no patch is looked for in them.
        if (auto raw = p.strView("arguments"); raw && mayHoldPatch(name, *raw)) args = JSONText::parseObject(*raw);
        call(name, nonEmptyView(p, "call_id"), args ? &*args : nullptr, std::nullopt, t);
    } else if (*kind == "custom_tool_call") {
        call(nonEmptyView(p, "name").value_or("tool"), nonEmptyView(p, "call_id"), nullptr, p.str("input"), t);
    } else if (*kind == "local_shell_call") {
        auto id = p.nonEmpty("call_id");
        // Some of these calls carry no "call_id", and then their own "id" serves as the key.
        if (!id) id = p.nonEmpty("id");
        std::optional<JSONObject> args;
        // The command is put into an object of its own, giving call() the shape of arguments it
        // reads from other tools.
        if (auto command = p.dict("action").find("command").loose()) {
            args.emplace();
            args->set("command", std::move(*command));
        }
        call("local_shell", id, args ? &*args : nullptr, std::nullopt, t);
    } else if (*kind == "function_call_output" || *kind == "custom_tool_call_output") {
        toolOutput(p, t);
    } else if (*kind == "web_search_call") {
        noteTool("web_search");
        // Counts once as a tool and once more by its action: opening a page is a fetch, and
        // anything else, a missing action included, is a search.
        if (isText(p.dict("action"), "type", "open_page")) noteWebFetches();
        else noteWebSearches();
        agentActivity(t);
    } else if (*kind == "image_generation_call" || *kind == "tool_search_call") {
        noteTool(*kind == "image_generation_call" ? "image_generation" : "tool_search");
        agentActivity(t);
    }
}

void CodexBuilder::toolOutput(JSONView p, std::optional<double> t) {
    auto id = p.nonEmpty("call_id");
    std::optional<std::vector<std::string>> entry;
    if (id) {
        settleCall(*id);
        // The list is moved out and erased, so a later event with the same id cannot settle it a
        // second time.
        if (auto it = pendingPatches.find(*id); it != pendingPatches.end()) {
            entry = std::move(it->second);
            pendingPatches.erase(it);
        }
    }
    const JSONView output = p.find("output");
    if (entry) {
        // Only a waiting patch needs the output's text; other outputs only need their error flag.
        const CodexTools::Output out = outputOf(output);
        patchOutcome(*entry, out.text, out.isError);
    } else if (auto text = output.strView(); text ? outputTextIsError(*text) : outputOf(output).isError) {
        noteToolError();
    }
    agentActivity(t);
}

// A failed patch adds one tool error and no files; an applied one adds its files and no error.
void CodexBuilder::patchOutcome(const std::vector<std::string>& paths, std::string_view text, bool isError) {
    if (CodexTools::patchFailed(text, isError)) noteToolError();
    else record(paths);
}

void CodexBuilder::call(std::string_view name, std::optional<std::string_view> id, const JSONObject* args,
                        const std::optional<std::string>& input, std::optional<double> t) {
    noteTool(name);
    if (id) openCall(*id);
    endedOnAssistant = false;
    agentActivity(t);
    auto patch = CodexTools::patchText(name, args, input);
    if (!patch) return;
    std::optional<std::string> own;
    // Relative paths in a patch are resolved against the folder the call itself names, if any, and
    // otherwise against the session's.
    if (args) {
        own = args->nonEmpty("workdir");
        if (!own) own = args->nonEmpty("cwd");
        if (!own) own = args->nonEmpty("working_directory");
    }
    const std::optional<std::string>& folder = own ? own : cwd;
    std::vector<std::string> paths;
    for (const auto& h : CodexPatch::headerPaths(*patch)) paths.push_back(CodexTools::resolve(h, folder));
    // With an id the files wait for the outcome. Without one, or when the map has reached its
    // limit, no outcome could be matched to them, so they are recorded at once.
    if (id && pendingPatches.size() < pendingPatchLimit) pendingPatches[*id] = std::move(paths);
    else record(paths);
}

void CodexBuilder::structuredPatch(JSONView changes, const std::optional<std::string>& id, std::optional<bool> ok) {
    structuredPatch(changes.isObject(), structuredPaths(changes), id, ok);
}

void CodexBuilder::structuredPatch(bool isMap, const std::vector<std::string>& named, std::optional<std::string_view> id,
                                   std::optional<bool> ok) {
    std::vector<std::string> paths;
    for (const auto& p : named) paths.push_back(CodexTools::resolve(p, cwd));
    // `ok` has three states: none for a begin event, otherwise the outcome. If a begin event names
    // a.txt under c1 and a successful end event for c1 has no changes, a.txt is recorded; if that
    // end event reports failure, the list is erased and nothing is recorded.
    if (ok) {
        if (id) {
            if (auto it = pendingPatches.find(*id); it != pendingPatches.end()) {
                // An end event that does not repeat the changes settles the files its call or begin
                // event named; dropping them would lose every patch of logs written that way.
                if (!isMap) paths = std::move(it->second);
                pendingPatches.erase(it);
            }
        }
        if (*ok) record(paths);
    } else if (id && pendingPatches.size() < pendingPatchLimit) {
        // Replaces a list the call itself may have left under the same id.
        pendingPatches[*id] = std::move(paths);
    }
}

void CodexBuilder::record(const std::vector<std::string>& paths) {
    for (const auto& p : paths) noteFile(p);
}

void CodexBuilder::userPrompt(std::optional<std::string_view> prompt, size_t images, std::optional<double> t) {
    // A message of images alone is still a prompt, with empty text; one with neither text nor
    // images is not.
    if (!prompt && images == 0) return;
    notePrompt(prompt.value_or(std::string_view()), t);
}

void CodexBuilder::event(JSONView p, std::optional<double> t) {
    auto kind = p.strView("type");
    if (!kind) return;
    if (*kind == "user_message") {
        // A message that states a kind other than "plain" is not a prompt; one that states none
        // is.
        if (auto k = p.strView("kind"); k && *k != "plain") return;
        userPrompt(CodexText::promptView(p.strView("message").value_or("")), CodexText::imageCountOfEvent(p), t);
    } else if (*kind == "item_completed") {
        const JSONView item = p.dict("item");
        auto itemKind = item.strView("type");
        if (!itemKind) return;
        if (*itemKind == "UserMessage") {
            userPrompt(CodexText::promptView(CodexText::itemText(item)), CodexText::imageCountOfItem(item), t);
        } else if (*itemKind == "FileChange") {
            structuredPatch(item.dict("changes"), item.nonEmpty("id"), !failedOrDeclined(item));
        }
    } else if (*kind == "token_count") {
        const JSONView info = p.dict("info");
        // The info's members in one pass (usageOf takes objects only).
        const auto [total, last, infoModel] = info.members({"total_token_usage", "last_token_usage", "model"});
        if (info) tokenCount(true, usageOf(total), usageOf(last), std::nullopt, infoModel.nonEmpty(), t);
        else tokenCount(false, std::nullopt, std::nullopt, usageOf(p), std::nullopt, t);
    } else if (*kind == "task_started" || *kind == "turn_started") {
        // The record's own timestamp is preferred, and the time inside the event is read only when
        // there is none.
        startTurn(t ? t : DateParse::any(dateValueOf(p.find("started_at"))));
    } else if (*kind == "task_complete" || *kind == "turn_complete" || *kind == "turn_aborted") {
        closeTurn(t ? t : DateParse::any(dateValueOf(p.find("completed_at"))), p.double_("duration_ms"));
        // Calls that never got an output end with the turn; left in the list, they would keep
        // every later answer from counting as the end.
        pending.clear();
        endedOnAssistant = *kind != "turn_aborted";
    } else if (*kind == "thread_name_updated") {
        // An event without a name, or with an empty one, clears the earlier name.
        threadName = p.nonEmpty("thread_name");
    } else if (*kind == "patch_apply_begin") {
        structuredPatch(p.dict("changes"), p.nonEmpty("call_id"), std::nullopt);
    } else if (*kind == "patch_apply_end") {
        // An explicit false fails the patch whatever its status says. Otherwise the status
        // decides, and with neither given the patch counts as applied.
        bool ok = p.bool_("success") == std::optional<bool>(false) ? false : !failedOrDeclined(p);
        structuredPatch(p.dict("changes"), p.nonEmpty("call_id"), ok);
    } else if (*kind == "thread_settings_applied") {
        const JSONView s = p.dict("thread_settings");
        if (s) threadSettings(nonEmptyView(s, "model"), nonEmptyView(s, "cwd"), nonEmptyView(s, "reasoning_effort"));
    } else if (*kind == "agent_message" || *kind == "agent_reasoning") {
        agentActivity(t);
    }
}

void CodexBuilder::startTurn(std::optional<double> at) {
    // From here on active time comes from turn events alone: closePair() adds nothing more, so the
    // same work is not counted twice.
    sawTaskEvents = true;
    turnOpen = true;
    endedOnAssistant = false;
    turnStart = at;
}

void CodexBuilder::notePrompt(std::string_view text, std::optional<double> t) {
    // Has to run before pairStart is overwritten below, or the span of the previous prompt would
    // be lost.
    closePair();
    SessionTally::notePrompt(text, t);
    pairStart = t;
    pairLast.reset();
    endedOnAssistant = false;
}

void CodexBuilder::closePair() {
    if (sawTaskEvents) return;
    // Without turn events, active time is guessed as the stretch from a prompt to the last agent
    // activity after it, at most turnSpanCap long. A prompt at 100 with its last activity at 160
    // gives 100 to 160 if the cap is 60 or more.
    if (pairStart && pairLast && *pairLast > *pairStart) {
        activity.addSpan(*pairStart, std::min(*pairStart + turnSpanCap, *pairLast));
        pairStart.reset();
        pairLast.reset();
    }
}

void CodexBuilder::closeTurn(std::optional<double> end, std::optional<double> durationMs) {
    sawTaskEvents = true;
    turnOpen = false;
    // Measured start and end are preferred, and no cap applies to them. When the start is missing
    // or not before the end, the reported duration is counted back from the end: an end at 100
    // with 5000 ms gives 95 to 100.
    if (turnStart && end && *end > *turnStart) {
        activity.addSpan(*turnStart, *end);
    } else if (auto d = durationMs; d && *d > 0 && end) {
        activity.addSpan(*end - *d / 1000.0, *end);
    }
    // Cleared even when no span was added, so a second end event cannot reuse this start.
    turnStart.reset();
}

}  // namespace ludrel
