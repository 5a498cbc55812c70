/*
 * Turns an IDE session's event log and its metadata file into display events and a session
 * summary. The metadata is read first, because its folder and model are handed to the reader of
 * the log and end up in the events. The log then goes through one reader, record by record, which
 * appends events and revises earlier ones as later records refine a reply or settle a tool call.
 * The summary is built from those events, with the metadata and the log file's own time filling in
 * or overriding what the events give.
 */
#include "Ludrel/Providers/Kiro/KiroIDE.h"

#include <charconv>
#include <cmath>
#include <map>

#include "Ludrel/Providers/Kiro/KiroCLI.h"
#include "Ludrel/Providers/Kit/Credits.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/TesselSummaryBuilder.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::KiroIDE {

namespace {

// One entry that is not a string discards the whole list, even when the first entry is a good
// path. An empty first string is returned as it is.
std::optional<std::string> firstPath(const JSONObject& o, std::string_view key) {
    const JSONArray* paths = o.arr(key);
    if (!paths || paths->empty()) return std::nullopt;
    for (const JSONValue& p : *paths)
        if (!p.isString()) return std::nullopt;
    return *paths->front().string();
}

// Reads a number, or a string that is wholly a number once trimmed: " 0.25 " gives 0.25, while
// "0.25 credits" gives 0 because the parse stops before the end. Anything else counts as 0, so a
// bad record adds nothing to a sum.
double amount(const JSONValue* v) {
    if (!v) return 0;
    if (v->isNumber()) {
        const double d = v->double_().value_or(0);
        return std::isfinite(d) ? d : 0;
    }
    if (const std::string* s = v->string()) {
        const std::string_view t = TextClean::trim(*s);
        double d = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
        // from_chars also accepts "inf" and "nan", and either would spoil the running total for
        // good.
        if (ec == std::errc() && end == t.data() + t.size() && std::isfinite(d)) return d;
    }
    return 0;
}

// Only whitespace starts a new word and only ASCII letters change: "SPEC mode" becomes "Spec
// Mode", but "spec-mode" becomes "Spec-mode". A digit uses up the start of its word, so "3D"
// becomes "3d".
std::string capitalised(std::string_view text) {
    std::string out(text);
    bool start = true;
    for (char& c : out) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ' ' || c == '\t' || c == '\n') {
            start = true;
            continue;
        }
        if (letter) c = start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        start = false;
    }
    return out;
}

// The reading of one log, a record at a time.
class Reader {
public:
    Reader(const std::optional<std::string>& cwd, const std::optional<std::string>& model) : cwd_(cwd), model_(model) {}

    // The record's kind and content come from "payload", its time from the line around it. Records
    // without a payload or of another type leave the state as it was.
    void take(const JSONObject& line) {
        const JSONObject* payload = line.dict("payload");
        if (!payload) return;
        const std::optional<std::string_view> type = payload->strView("type");
        if (!type) return;
        const std::optional<double> at = DateParse::any(DateParse::value(line.find("timestamp")));
        if (*type == "user") {
            // Done even when the prompt turns out blank: a reply after it must not be merged into
            // the one before it.
            lastAssistant_.reset();
            if (std::optional<std::string> text = trimmedNonEmpty(payload->str("content")))
                out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::user, .text = std::move(*text), .at = at});
        } else if (*type == "turn_start") {
            lastAssistant_.reset();
            out.lastTurnOpen = true;
        } else if (*type == "turn_end") {
            out.lastTurnOpen = false;
        } else if (*type == "assistant") {
            assistant(*payload, at);
        } else if (*type == "tool_call") {
            toolCall(*payload, at);
        } else if (*type == "tool_result") {
            toolResult(*payload);
        } else if (*type == "usage_summary") {
            for (const JSONObject* turn : payload->dicts("promptTurnSummaries")) {
                out.credits += amount(turn->find("usage"));
                // The first unit found names the whole total. A plural given by the log wins over
                // one made by adding "s", as in "credit" to "credits".
                if (!out.creditUnit) {
                    if (std::optional<std::string> plural = turn->nonEmpty("unitPlural")) out.creditUnit = plural;
                    else if (std::optional<std::string> unit = turn->nonEmpty("unit")) out.creditUnit = *unit + "s";
                }
            }
            // Adds up over the records without comparing identifiers: lists of 2 and 3 give 5
            // requests.
            if (const JSONArray* ids = payload->arr("requestIds")) out.requests += static_cast<int64_t>(ids->size());
        }
    }

    Parsed out;

private:
    void assistant(const JSONObject& payload, std::optional<double> at) {
        std::optional<std::string> text = trimmedNonEmpty(payload.str("content"));
        // Returns before touching lastAssistant_, so a "..." between two records of one reply does
        // not split it.
        if (!text || *text == "...") return;
        // Replies stream in as records that each hold the whole text so far.
        if (lastAssistant_ && *lastAssistant_ < out.events.size()) {
            TesselEvent& last = out.events[*lastAssistant_];
            // "Hel" followed by "Hello" rewrites the same event, and a repeated "Hello" does too;
            // "Bye" after "Hello" starts a new one.
            if (text->starts_with(last.text)) {
                last.text = std::move(*text);
                // The event takes the time of its latest record, and keeps the earlier time when
                // that record has none.
                if (at) last.at = at;
                return;
            }
        }
        lastAssistant_ = out.events.size();
        out.events.push_back(TesselEvent{.kind = TesselEvent::Kind::assistant, .text = std::move(*text), .at = at, .model = model_});
    }

    void toolCall(const JSONObject& payload, std::optional<double> at) {
        lastAssistant_.reset();
        const std::optional<std::string> id = payload.str("toolCallId");
        // A later record with a known id adds no second event. It can only mark the first as
        // failed; its name and arguments are ignored.
        if (id)
            if (auto known = calls_.find(*id); known != calls_.end()) {
                if (payload.strView("status") == std::string_view("error") && known->second < out.events.size())
                    out.events[known->second].toolStatus = TesselEvent::ToolStatus::error;
                return;
            }
        const std::string name = payload.nonEmpty("toolName").value_or("tool");
        const JSONValue* raw = payload.find("args");
        JSONObject arguments;
        // Arguments come either as an object or as a string of JSON. A string that does not parse
        // gives an empty object, while the display text below is still made from the raw value.
        if (raw && raw->isObject()) arguments = *raw->object();
        else if (raw && raw->isString()) arguments = JSONText::parseObject(*raw->string()).value_or(JSONObject{});
        TesselEvent e{.kind = TesselEvent::Kind::tool, .at = at, .model = model_};
        e.toolName = name;
        e.toolID = id;
        e.toolInput = TesselRender::pretty(raw, TesselRender::argumentClip);
        // Must come before the summary arguments, which move `arguments` away.
        e.file = KiroCLI::fileOp(name, arguments, cwd_);
        e.toolArgs = KiroCLI::summaryArgs(name, std::move(arguments));
        // A call without an id can never be paired with its result: it is not left waiting.
        e.toolStatus = id ? TesselEvent::ToolStatus::pending : TesselEvent::ToolStatus::done;
        if (id) calls_[*id] = out.events.size();
        out.events.push_back(std::move(e));
    }

    void toolResult(const JSONObject& payload) {
        const JSONValue* content = payload.find("content");
        std::string text = content && content->isString() ? *content->string() : (content ? JSONText::pretty(*content) : "");
        const std::optional<std::string> id = payload.str("toolCallId");
        if (!id) return;
        auto known = calls_.find(*id);
        if (known == calls_.end() || known->second >= out.events.size()) return;
        TesselEvent& e = out.events[known->second];
        e.toolResult = std::move(text);
        // Only an explicit false is a failure; a result without "success" counts as done.
        const bool failed = payload.bool_("success") == std::optional<bool>(false);
        e.toolStatus = failed ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
        // A failed call that was not a read drops its file operation, so the event does not claim
        // a change to the file.
        if (failed && e.file && e.file->op != TesselFileOp::Op::read) e.file.reset();
    }

    std::optional<std::string> cwd_;
    std::optional<std::string> model_;
    // Positions in out.events by call id, not pointers, since the vector may move its events as it
    // grows.
    std::map<std::string, size_t> calls_;
    // The reply still open to growth; empty once a prompt, a turn start or a tool call has come
    // after it.
    std::optional<size_t> lastAssistant_;
};

}  // namespace

Meta meta(const std::string& path) {
    Meta m;
    const std::optional<JSONObject> o = FS::readJSONObject(path, FS::kMaxWholeFileBytes);
    if (!o) return m;
    m.id = o->nonEmpty("id");
    m.title = o->nonEmpty("title");
    m.cwd = firstPath(*o, "workspacePaths");
    if (!m.cwd) m.cwd = firstPath(*o, "rootPaths");
    m.created = DateParse::any(DateParse::value(o->find("createdAt")));
    m.updated = DateParse::any(DateParse::value(o->find("lastModifiedAt")));
    m.model = o->nonEmpty("modelId");
    m.mode = o->nonEmpty("agentMode");
    return m;
}

Parsed parse(const std::string& path, const std::optional<std::string>& cwd, const std::optional<std::string>& model) {
    Reader reader(cwd, model);
    JSONL::objects(path, [&](JSONObject&& line) { reader.take(line); });
    return std::move(reader.out);
}

std::optional<SessionSummary> summary(const std::string& jsonl, const std::string& metaPath) {
    const Meta m = meta(metaPath);
    const Parsed parsed = parse(jsonl, m.cwd, m.model);
    bool any = false;
    for (const TesselEvent& e : parsed.events)
        any = any || e.kind == TesselEvent::Kind::user || e.kind == TesselEvent::Kind::assistant || e.kind == TesselEvent::Kind::tool;
    if (!any) return std::nullopt;

    std::string id = m.id.value_or("");
    if (id.empty()) {
        // Without an id in the metadata the session folder's name serves:
        // "/s/g/abc/messages.jsonl" gives "abc".
        const std::string folder = jsonl.substr(0, jsonl.rfind('/'));
        id = folder.substr(folder.rfind('/') + 1);
    }
    StorageRef storage = StorageRef::file(jsonl);
    if (FS::exists(metaPath)) storage.related.push_back(metaPath);
    SessionSummary s(AgentID::kiro, id, std::move(storage));
    TesselSummaryBuilder b(m.model);
    for (const TesselEvent& e : parsed.events) b.ingest(e);
    b.apply(s);
    // Needs the builder's values already applied, since it keeps the larger of the two counts.
    s.requests = std::max(s.requests, parsed.requests);
    s.source = "IDE";
    if (m.cwd) s.cwd = *m.cwd;
    s.generatedTitle = m.title;

    const std::optional<FileFingerprint> fp = FileFingerprint::of(jsonl);
    const std::optional<double> fileTime = fp ? std::optional<double>(fp->mtime()) : std::nullopt;
    auto earlier = [](std::optional<double> a, std::optional<double> b) {
        if (a && b) return std::optional<double>(std::min(*a, *b));
        return a ? a : b;
    };
    auto later = [](std::optional<double> a, std::optional<double> b) {
        if (a && b) return std::optional<double>(std::max(*a, *b));
        return a ? a : b;
    };
    // The span is widened to cover both sources: the earlier start here, the later end below. The
    // file's modification time stands in only when neither source has a date.
    s.createdAt = earlier(m.created, b.firstTs);
    if (!s.createdAt) s.createdAt = fileTime;
    s.updatedAt = later(m.updated, b.lastTs);
    if (!s.updatedAt) s.updatedAt = fileTime;
    s.activeMs = b.activity.totalActiveMs(s.spanMs());
    s.sizeBytes = fp ? fp->size : 0;
    // A log whose last turn never ended is shown as still at work, whatever its last event was.
    if (parsed.lastTurnOpen) {
        s.pendingToolCall = true;
        s.endedOnAssistant = false;
    }
    if (parsed.credits > 0) s.extras["Credits"] = formatCredits(parsed.credits, parsed.creditUnit.value_or("credits"));
    if (m.mode) s.extras["Mode"] = capitalised(*m.mode);
    if (m.model) s.extras["Model"] = *m.model;

    // A copy, so that the title, folder and id become searchable without changing the builder's
    // own corpus.
    SearchCorpus corpus = b.corpus;
    corpus.add(m.title);
    corpus.add(m.cwd);
    corpus.add(id);
    s.searchText = corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace ludrel::KiroIDE
