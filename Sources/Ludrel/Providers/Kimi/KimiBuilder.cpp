/*
 * Folds a Kimi session log, one JSON line at a time, into the state from which a session summary
 * is made. Each parsed line goes to one of two readers, chosen by whether it nests a typed message
 * or only carries a type of its own, and both feed the same prompt, tool, turn and usage steps. A
 * tool call stays pending until its result arrives, and a file it writes is noted only if that
 * result is no error. Usage lines are hashed so that a repeated line is counted once. The summary
 * is built without changing the state, which can be stored and restored so that reading goes on
 * later.
 */
#include "Ludrel/Providers/Kimi/KimiBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/AppendMark.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// One counter for each thread, so linesRead() tells only of lines ingested on the calling thread,
// by whichever builder.
thread_local int64_t tLinesRead = 0;

// A numeric "timestamp" is taken as it stands; the other two go through the date parser. A "time"
// member that is present ends the search, even if no date can be made of it.
template <class Object>
std::optional<double> recordTime(const Object& r) {
    if (auto seconds = r.double_("timestamp")) return *seconds;
    if (auto t = r.find("time")) return DateParse::epoch(DateParse::value(t));
    return DateParse::epoch(DateParse::value(r.find("created_at")));
}

bool isTextEqual(std::optional<std::string_view> s, std::string_view want) { return s && *s == want; }

// A lone total is enough: the record then counts although none of the named members does.
bool anyCount(const JSONView& u, std::initializer_list<std::string_view> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](std::string_view k) { return TokenCount::member(u, k).has_value(); }) ||
           TokenCount::total(u).has_value();
}

// Counts written, none of them a count: the record is skipped, and the read says so.
bool onlyNotCounts(const JSONView& u, std::initializer_list<std::string_view> keys) {
    // {"output": -3} gives true, as the name is there without a usable count. {} gives false, so a
    // record that wrote no counts at all is not reported as uncounted.
    return !anyCount(u, keys) && std::any_of(keys.begin(), keys.end(), [&](std::string_view k) { return u.contains(k); });
}

// A substring match, so that "image_url" is taken as well as "image".
bool hasImageType(std::optional<std::string_view> type) { return type && type->find("image") != std::string_view::npos; }

// The four counts under the names one form of the log gives them; a total alone counts as input.
TokenUsage tokensOf(const JSONView& u, std::string_view input, std::string_view output, std::string_view read,
                    std::string_view write) {
    TokenUsage t;
    // A member that is missing or is no count becomes 0 here, so callers check with anyCount()
    // first to tell an empty record from a real zero.
    t.input = TokenCount::member(u, input).value_or(0);
    t.output = TokenCount::member(u, output).value_or(0);
    t.cacheRead = TokenCount::member(u, read).value_or(0);
    t.cacheWrite = TokenCount::member(u, write).value_or(0);
    return TokenCount::withUnsplitTotal(t, TokenCount::total(u));
}

TokenUsage codeTokens(const JSONView& u) { return tokensOf(u, "inputOther", "output", "inputCacheRead", "inputCacheCreation"); }
TokenUsage statusTokens(const JSONView& u) { return tokensOf(u, "input_other", "output", "input_cache_read", "input_cache_creation"); }

// The identity of a call across the session's logs: what Kimi writes again when it repeats a
// record in another log (a sub-agent's wire repeats the main agent's; a record copied into another
// session's wire keeps its message id), its model, time and counts.
uint64_t callKey(std::string_view form, const std::optional<std::string>& messageID, const std::optional<std::string>& model,
                 std::optional<double> at, const TokenUsage& t) {
    // The dash keeps a call without a time apart from one at time 0. Form "code", no message id,
    // model "m", time 1.5, input 10 and output 2 give "code||m|1.500000|10|2|0|0". Changing this
    // text changes the keys, and calls already in a stored ledger would no longer match.
    char time[32] = "-";
    if (at) std::snprintf(time, sizeof time, "%.6f", *at);
    std::string identity(form);
    identity += '|';
    identity += messageID.value_or("");
    identity += '|';
    identity += model.value_or("");
    identity += '|';
    identity += time;
    for (int64_t n : {t.input, t.output, t.cacheRead, t.cacheWrite}) {
        identity += '|';
        identity += std::to_string(n);
    }
    return CallLedger::keyOf(identity);
}

}  // namespace

// seedModel is copied from the member, because model_ has already been moved from. Members are
// initialised in the order of their declaration, so model must stay declared before seedModel.
// Later records change model but leave seedModel as it was.
KimiBuilder::KimiBuilder(std::string path_, std::string nativeID_, std::optional<std::string> parentID_,
                         std::optional<std::string> cwd_, std::optional<std::string> model_)
    : path(std::move(path_)),
      nativeID(std::move(nativeID_)),
      parentID(std::move(parentID_)),
      cwd(std::move(cwd_)),
      model(std::move(model_)),
      seedModel(model) {}

std::optional<double> KimiBuilder::timestamp(const JSONView& r) { return recordTime(r); }
std::optional<double> KimiBuilder::timestamp(const JSONObject& r) { return recordTime(r); }

// A plain string is the whole prompt; otherwise the text parts are joined by line breaks, so "a",
// an image and "b" give "a\nb". The flag, rather than a test for empty output, keeps the break
// after an empty first part.
std::string KimiBuilder::inputText(const JSONView& input) {
    if (auto s = input.strView()) return std::string(*s);
    std::string out;
    bool first = true;
    input.eachObject([&](const JSONView& part) {
        if (!isTextEqual(part.strView("type"), "text")) return;
        auto t = part.strView("text");
        if (!t) return;
        if (!first) out += '\n';
        out += *t;
        first = false;
    });
    return out;
}

// The same rules for a parsed value; a null pointer gives an empty text. Both overloads must stay
// in step, or a prompt would read differently depending on how its line was parsed.
std::string KimiBuilder::inputText(const JSONValue* input) {
    if (!input) return {};
    if (const std::string* s = input->string()) return *s;
    std::string out;
    bool first = true;
    if (const JSONArray* a = input->array())
        for (const JSONValue& v : *a) {
            const JSONObject* part = v.object();
            if (!part || !isTextEqual(part->strView("type"), "text")) continue;
            auto t = part->strView("text");
            if (!t) continue;
            if (!first) out += '\n';
            out += *t;
            first = false;
        }
    return out;
}

int64_t KimiBuilder::inputImages(const JSONView& input) {
    int64_t n = 0;
    input.eachObject([&](const JSONView& part) {
        if (hasImageType(part.strView("type"))) ++n;
    });
    return n;
}

// A null input or one that is not an array, such as plain text, has no images.
int64_t KimiBuilder::inputImages(const JSONValue* input) {
    int64_t n = 0;
    if (const JSONArray* a = input ? input->array() : nullptr)
        for (const JSONValue& v : *a)
            if (const JSONObject* part = v.object(); part && hasImageType(part->strView("type"))) ++n;
    return n;
}

// Known names are matched exactly, then others by a part of their lower-case name. Writing is
// tested before reading, so a name holding both words, such as "ReadWrite", counts as a write.
KimiBuilder::FileOp KimiBuilder::fileOp(std::string_view name) {
    if (name == "WriteFile") return FileOp::write;
    if (name == "StrReplaceFile") return FileOp::edit;
    if (name == "ReadFile" || name == "ReadMediaFile") return FileOp::read;
    std::string lower(name);
    // The unsigned char parameter matters: tolower has undefined behaviour for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("write") != std::string::npos) return FileOp::write;
    if (lower.find("replace") != std::string::npos || lower.find("edit") != std::string::npos) return FileOp::edit;
    if (lower.find("read") != std::string::npos) return FileOp::read;
    return FileOp::none;
}

bool KimiBuilder::writes(std::string_view name) {
    const FileOp op = fileOp(name);
    return op == FileOp::write || op == FileOp::edit;
}

int64_t KimiBuilder::linesRead() { return tLinesRead; }

// The raw line is kept before record() runs because firstReading() hashes it. A line that does not
// parse still counts as read but changes nothing else.
void KimiBuilder::ingest(std::string_view line) {
    ++tLinesRead;
    line_ = line;
    if (auto r = JSONLine::parse(line, false)) record(*r);
}

void KimiBuilder::ingestPadded(std::string_view line) {
    ++tLinesRead;
    line_ = line;
    if (auto r = JSONLine::parse(line, true)) record(*r);
}

// Only usage records are looked up, so only their lines are hashed: hashing every line byte by byte
// cost a fifth of the scan.
bool KimiBuilder::firstReading() { return countedLines.insert(AppendMark::fnv(line_)).second; }

void KimiBuilder::record(const JSONView& r) {
    if (!r.isObject()) return;
    const std::optional<double> at = recordTime(r);
    // Comes before the metadata check, so the header's time is noted even though the rest of it is
    // ignored.
    touch(at);
    // The log's metadata header is no event, whatever it embeds (a status it started from).
    const std::optional<std::string_view> kind = r.strView("type");
    if (kind == std::string_view("metadata")) return;
    const JSONView message = r.dict("message");
    if (auto type = message.strView("type")) {
        JSONView payload = message.dict("payload");
        ingestLegacy(*type, payload, at);
    } else if (kind) {
        ingestCode(*kind, r, at);
    }
    // Calls whose results never come would pile up. Past the cap all are forgotten at once, and
    // the session no longer counts as waiting on them.
    if (pending.size() > pendingCap) pending.clear();
}

void KimiBuilder::ingestLegacy(std::string_view type, const JSONView& p, std::optional<double> at) {
    // A call's arguments may arrive in pieces, and any other record ends them. Closing first also
    // puts a write's path into pendingWrites before a ToolResult in this same record looks for it.
    if (type != "ToolCallPart") closeCall();
    if (type == "TurnBegin" || type == "SteerInput") {
        const JSONView input = p.find("user_input");
        notePrompt(inputText(input), inputImages(input), at, type == "TurnBegin");
    } else if (type == "TurnEnd") {
        closeTurn(at);
    } else if (type == "StepBegin") {
        noteStep(at);
    } else if (type == "ContentPart") {
        // Text of blanks alone does not count as an answer.
        if (isTextEqual(p.strView("type"), "text"))
            if (auto t = p.strView("text"); t && !TextClean::trim(*t).empty()) sawTextThisStep = true;
        if (at) turnLast = at;
    } else if (type == "ToolCall") {
        const JSONView function = p.dict("function");
        const std::string name = function.str("name").value_or("tool");
        const std::optional<std::string> id = p.str("id");
        // A call without an id is still opened, with an empty one, so its pieces are gathered and
        // not added to an earlier call; noteWriteArgs() then drops it.
        openCall = id.value_or("");
        openName = name;
        openArgs = function.str("arguments").value_or("");
        noteToolCall(name, id);
    } else if (type == "ToolCallPart") {
        if (!openCall) return;
        // Pieces are joined as raw text: {"path": followed by "a.txt"} only becomes JSON once the
        // call is closed.
        if (auto piece = p.strView("arguments_part")) openArgs += *piece;
    } else if (type == "ToolResult") {
        noteToolResult(p.str("tool_call_id"), p.dict("return_value").bool_("is_error").value_or(false), at);
    } else if (type == "StatusUpdate") {
        const JSONView u = p.dict("token_usage");
        if (!u) return;
        // A status whose counts are none of them counts (texts, fractions, negatives), or one written
        // again as it was, records no call.
        if (onlyNotCounts(u, {"input_other", "output", "input_cache_read", "input_cache_creation"})) ++uncounted;
        else if (anyCount(u, {"input_other", "output", "input_cache_read", "input_cache_creation"}) && firstReading())
            status(p.nonEmpty("message_id"), statusTokens(u), at);
        // The reply is complete only if this step wrote text and no tool still owes a result. A
        // status without token_usage has returned above and leaves the flag alone.
        endedOnAssistant = sawTextThisStep && pending.empty();
    }
}

void KimiBuilder::ingestCode(std::string_view type, const JSONView& r, std::optional<double> at) {
    if (type == "config.update") {
        // The alias wins over the plain name, and an empty value never clears a model already
        // known.
        if (auto alias = r.nonEmpty("modelAlias")) model = std::move(alias);
        else if (auto named = r.nonEmpty("model")) model = std::move(named);
        if (auto c = r.nonEmpty("cwd")) cwd = std::move(c);
    } else if (type == "turn.prompt" || type == "turn.steer") {
        const JSONView input = r.find("input");
        notePrompt(inputText(input), inputImages(input), at, type == "turn.prompt");
        turnHadStepUsage = false;
    } else if (type == "usage.record") {
        if (auto named = r.nonEmpty("model")) model = std::move(named);
        const JSONView u = r.dict("usage");
        // A "session" record is the session's running total; only a "turn" record (or one that
        // names no scope) is a call.
        std::optional<std::string_view> scope = r.strView("usageScope");
        if (!scope) scope = r.strView("scope");
        if (scope == std::string_view("session")) {
            // A running total replaces the one before it and is not added up. It matters only in
            // summary(), when no call was counted.
            if (u) sessionTotal = codeTokens(u);
            return;
        }
        if (scope && *scope != "turn") return;
        // The turn's record repeats what its steps reported. Steps of 100 and 50 followed by a
        // turn record of 150 count 150, not 300. The flag is then cleared for the next turn.
        if (!turnHadStepUsage && u && firstReading()) addCodeUsage(u, at);
        turnHadStepUsage = false;
    } else if (type == "context.append_loop_event") {
        const JSONView e = r.dict("event");
        const auto kind = e.strView("type");
        if (!kind) return;
        if (*kind == "step.begin") {
            noteStep(at);
        } else if (*kind == "content.part") {
            const JSONView part = e.dict("part");
            if (isTextEqual(part.strView("type"), "text"))
                if (auto t = part.strView("text"); t && !TextClean::trim(*t).empty()) sawTextThisStep = true;
            if (at) turnLast = at;
        } else if (*kind == "tool.call") {
            const std::string name = e.str("name").value_or("tool");
            const std::optional<std::string> id = e.str("toolCallId");
            noteToolCall(name, id);
            // Only writing tools need their arguments, for the path. They come as an object or as
            // a text holding JSON, and text that does not parse gives no path.
            if (!writes(name)) return;
            const JSONView args = e.find("args");
            if (args.isObject()) {
                noteWriteArgs(id, args);
            } else if (auto text = args.strView()) {
                if (auto nested = JSONLine::parseNested(*text); nested && nested->isObject()) noteWriteArgs(id, *nested);
            }
        } else if (*kind == "tool.result") {
            noteToolResult(e.str("toolCallId"), e.dict("result").bool_("isError").value_or(false), at);
        } else if (*kind == "step.end") {
            // Taken before the usage, so that the step's tokens are filed under the model the step
            // names.
            if (auto named = e.nonEmpty("model")) model = std::move(named);
            if (const JSONView u = e.dict("usage")) {
                if (firstReading()) addCodeUsage(u, at);
                // Set even if the line was a repeat or held no usable count, so the turn's record
                // is still skipped.
                turnHadStepUsage = true;
            }
            // A step that stops to use a tool is no final answer. A missing finishReason differs
            // from "tool_use" and so does not stand in the way.
            endedOnAssistant = sawTextThisStep && pending.empty() && e.strView("finishReason") != "tool_use";
        }
    }
}

// Each call goes into both the totals and the ledger. The ledger needs a name, so a call without a
// model is entered as "unknown".
void KimiBuilder::count(uint64_t key, const TokenUsage& tokens, std::optional<double> at) {
    usage.add(tokens, model, at);
    calls.add(key, at, model ? std::string_view(*model) : std::string_view("unknown"), tokens);
}

// With a message id, updates at 5 with output 10 and then 30 leave one call of 30. The same 30
// again at 6 is ignored, while 40 at 9 is a further call, for 70 in all. Without an id nothing can
// be matched, so the call is counted at once under key 0.
void KimiBuilder::status(const std::optional<std::string>& messageID, const TokenUsage& tokens, std::optional<double> at) {
    const uint64_t key = messageID ? callKey("status", messageID, model, at, tokens) : 0;
    if (!messageID) {
        count(key, tokens, at);
        return;
    }
    auto same = std::find_if(statuses.begin(), statuses.end(), [&](const Status& s) { return s.messageID == *messageID; });
    if (same != statuses.end()) {
        // Two updates of one message at one time are one response, the later holding its counts;
        // one that repeats the counts exactly is the same response replayed a moment later.
        if (same->tokens == tokens) return;
        if (same->at == at) {
            // The old counts are taken back under the model and time they were added with, as the
            // current model may have changed since.
            usage.retract(same->tokens, same->model, same->at);
            usage.add(tokens, model, at);
            // The ledger entry is found by its old key among the recent calls and given the new
            // one, so that a further correction can find it again. If it is no longer among them,
            // only the totals are corrected.
            if (LedgerCall* call = calls.recent(callKey("status", messageID, same->model, same->at, same->tokens), 4 * statusCap)) {
                call->key = key;
                call->tokens = tokens;
                call->model = Interned(model ? std::string_view(*model) : std::string_view("unknown"));
            }
            same->tokens = tokens;
            same->model = model;
            return;
        }
        // Removed here and added again at the end, which keeps the list ordered by last use and
        // lets the cap below drop the oldest. A late update for a dropped message counts as a new
        // call.
        statuses.erase(same);
    }
    count(key, tokens, at);
    statuses.push_back(Status{*messageID, tokens, model, at});
    if (statuses.size() > statusCap) statuses.erase(statuses.begin());
}

void KimiBuilder::Status::fields(Archive& ar) {
    ar("messageID", messageID);
    ar("tokens", tokens);
    ar("model", model);
    ar.date("at", at);
}

// The text flag covers one step only, so an answer in an earlier step does not make the session
// look finished.
void KimiBuilder::noteStep(std::optional<double> at) {
    noteMessage();
    sawTextThisStep = false;
    if (at) turnLast = at;
}

// Without an id the result could not be matched to the path, so nothing is kept. "path" is
// preferred to "file_path".
void KimiBuilder::noteWriteArgs(const std::optional<std::string>& id, const JSONView& args) {
    if (!id || id->empty()) return;
    std::optional<std::string> p = args.nonEmpty("path");
    if (!p) p = args.nonEmpty("file_path");
    if (p) pendingWrites[*id] = std::move(*p);
}

void KimiBuilder::notePrompt(std::string_view text, int64_t images, std::optional<double> at, bool newTurn) {
    // A filtered text without images has no effect at all: it opens no turn and leaves
    // endedOnAssistant as it was.
    if (images < 1 && !PromptFilter::isReal(text)) return;
    if (newTurn) {
        // The old turn ends at its last activity, not at the new prompt, so idle time is left out.
        // A turn begun at 100, last active at 160 and followed by a prompt at 500 runs from 100 to
        // 160.
        if (turnStart) closeTurn(turnLast);
        turnStart = at;
    } else if (!turnStart) {
        turnStart = at;
    }
    // The qualified name calls the base class's step, which this method of the same name hides.
    SessionTally::notePrompt(text, at);
    endedOnAssistant = false;
}

void KimiBuilder::noteToolCall(std::string_view name, const std::optional<std::string>& id) {
    noteTool(name);
    if (id && !id->empty()) pending.insert(*id);
    if (name == "SearchWeb") noteWebSearches();
    if (name == "FetchURL") noteWebFetches();
    endedOnAssistant = false;
}

// The file is noted here rather than at the call, because only the result tells whether the write
// worked. A relative path is resolved against the folder known by now.
void KimiBuilder::noteToolResult(const std::optional<std::string>& id, bool isError, std::optional<double> at) {
    bool wrote = false;
    if (id) {
        pending.erase(*id);
        if (auto it = pendingWrites.find(*id); it != pendingWrites.end()) {
            wrote = true;
            if (isError) noteToolError();
            else noteFile(OpenCodeFormat::resolve(it->second, cwd));
            pendingWrites.erase(it);
        }
    }
    // The write branch has already counted its own error, so the flag keeps one failure from
    // counting twice.
    if (!wrote && isError) noteToolError();
    if (at) turnLast = at;
}

void KimiBuilder::closeCall() {
    if (!openCall) return;
    // Arguments that are cut short or are not an object give no path, and the call then passes as
    // an ordinary tool. The three fields are cleared either way, so nothing leaks into the next
    // call.
    if (writes(openName))
        if (auto args = JSONLine::parseNested(openArgs); args && args->isObject()) noteWriteArgs(*openCall, *args);
    openCall.reset();
    openArgs.clear();
    openName.clear();
}

void KimiBuilder::closeTurn(std::optional<double> at) {
    if (turnStart) {
        // Without a time on the closing record the turn ends at its last activity. With no turn
        // open nothing is added, but turnLast is still cleared so that it cannot end a later turn.
        const std::optional<double> end = at ? at : turnLast;
        addTurn(activity, turnStart, end, false);
    }
    turnStart.reset();
    turnLast.reset();
}

void KimiBuilder::addCodeUsage(const JSONView& u, std::optional<double> at) {
    // A record whose counts are none of them counts (texts, fractions, negatives) records no call.
    if (anyCount(u, {"inputOther", "output", "inputCacheRead", "inputCacheCreation"})) {
        const TokenUsage t = codeTokens(u);
        // This form is keyed without a message id, so two calls are told apart by model, time and
        // counts alone.
        count(callKey("code", std::nullopt, model, at, t), t, at);
    }
    else if (onlyNotCounts(u, {"inputOther", "output", "inputCacheRead", "inputCacheCreation"})) ++uncounted;
}

std::optional<SessionSummary> KimiBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    // A log that gave no time, prompt, message or title is not listed.
    if (!firstTs && promptCount == 0 && messageCount == 0 && !side.customTitle && !side.generatedTitle) return std::nullopt;
    SessionSummary s(AgentID::kimi, nativeID, StorageRef::file(path));
    s.createdAt = fileMtime;
    s.updatedAt = fileMtime;
    if (usage.requests() == 0 && usage.total().isZero() && sessionTotal && !sessionTotal->isZero()) {
        // The running total goes into a copy, as later records may still bring real calls that
        // replace it. With a total of 500 and no calls the copy holds 500; after a turn record of
        // 120, the next summary uses the 120.
        SessionTally tally = *this;
        tally.usage.add(*sessionTotal, model, lastTs ? lastTs : fileMtime, std::nullopt, false);
        tally.apply(s);
    } else {
        SessionTally::apply(s);
        if (!calls.empty()) s.calls = calls;
    }
    // A model named without any counted use is still listed, with 0.
    if (s.models.empty() && model) s.models[*model] = 0;
    s.customTitle = side.customTitle;
    s.generatedTitle = side.generatedTitle;
    s.cwd = cwd;
    s.parentID = parentID;
    s.isProgrammatic = parentID.has_value();
    // A parent decides first, so a sub-agent's log under ".kimi-code" is still labelled
    // "Subagent".
    s.source = parentID ? "Subagent" : path.find("/.kimi-code/") != std::string::npos ? "Kimi Code" : "CLI";
    // The turn still open is passed along without being closed, so the builder can go on with it
    // afterwards.
    applyActivity(s, turnStart, turnLast, true);
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    for (const auto& [key, value] : side.extras) s.extras[key] = value;
    if (side.archived) s.extras["Archived"] = "Yes";
    // Added to a copy, so that a second summary() does not put the titles and folder into the
    // corpus again.
    SearchCorpus text = corpus;
    text.add(side.customTitle);
    text.add(side.generatedTitle);
    text.add(cwd);
    text.add(nativeID);
    s.searchText = text.text();
    s.resolveTitle();
    return s;
}

// One routine both writes and reads, and ar.reading() tells which. New state that must outlive a
// pause in reading has to be added here; line_ is left out, as it serves only the line being read.
void KimiBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("nativeID", nativeID);
    ar("parentID", parentID);
    ar("cwd", cwd);
    ar("model", model);
    ar("seedModel", seedModel);
    SessionTally::fields(ar);
    ar("pending", pending);
    ar("endedOnAssistant", endedOnAssistant);
    ar("sawTextThisStep", sawTextThisStep);
    ar.date("turnStart", turnStart);
    ar.date("turnLast", turnLast);
    ar("openCall", openCall);
    ar("openArgs", openArgs);
    ar("openName", openName);
    ar("pendingWrites", pendingWrites);
    ar("turnHadStepUsage", turnHadStepUsage);
    // Passed through an optional, so a record that holds no such set is read as an empty one.
    std::optional<std::set<uint64_t>> lines;
    if (!ar.reading()) lines = countedLines;
    ar("countedLines", lines);
    if (ar.reading()) countedLines = lines.value_or(std::set<uint64_t>{});
    ar("sessionTotal", sessionTotal);
    // Written only where they hold something, so that a builder read back from a record stored
    // before them is written again as it was. One without statuses has none to match; one stored
    // without its calls is no builder to go on from (the reader reads the log again from its start).
    std::optional<std::vector<Status>> kept;
    if (!ar.reading() && !statuses.empty()) kept = statuses;
    ar("statuses", kept);
    if (ar.reading()) statuses = kept.value_or(std::vector<Status>{});
    std::optional<CallLedger> ledger;
    if (!ar.reading() && keptCalls) ledger = calls;
    ar("calls", ledger);
    if (ar.reading()) {
        // Remembers whether the stored record had a ledger. Without one, calls would hold only
        // what was read since, and the test above keeps that part from being written as if it were
        // whole.
        keptCalls = ledger.has_value();
        calls = ledger.value_or(CallLedger{});
    }
}

}  // namespace ludrel
