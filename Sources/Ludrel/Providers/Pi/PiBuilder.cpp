/*
 * Turns the entries of a Pi log into running session state and, on request, into a summary. Each
 * parsed line goes through entry(), which notes its time and passes it on by kind; messages then
 * update prompts, tool calls, files and activity spans. Usage from replies, extra calls and
 * compactions meets in count(), which feeds both the usage totals and the call ledger. Entries
 * must arrive in log order, because the current model, the fork time, the open calls and the open
 * span all carry over from one entry to the next.
 */
#include "Ludrel/Providers/Pi/PiBuilder.h"

#include <algorithm>
#include <cmath>

#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/OpenCode/OpenCodeFormat.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/ISOTimes.h"
#include "Ludrel/Util/PathParts.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

// A message's own "timestamp": a number since 1970 (seconds to nanoseconds) or a text.
template <class Object>
std::optional<double> epochOf(const Object& o) {
    if (auto s = o.strView("timestamp")) return DateParse::epoch(*s);
    if (auto d = o.double_("timestamp")) return DateParse::epoch(*d);
    return std::nullopt;
}

// An entry timestamp that is missing or does not parse falls through to the message's own, which
// may also be a number.
template <class Object>
std::optional<double> entryTimeOf(const Object& entry) {
    if (auto s = entry.strView("timestamp"))
        if (auto t = ISOTimes::ofRecord(*s)) return t;
    if (auto m = entry.dict("message")) return epochOf(*m);
    return std::nullopt;
}

}  // namespace

PiBuilder::PiBuilder(std::string path_, std::string nativeID_, std::optional<std::string> parentID_)
    : path(std::move(path_)), nativeID(std::move(nativeID_)), parentID(std::move(parentID_)) {}

std::optional<double> PiBuilder::entryTime(const JSONView& entry) { return entryTimeOf(entry); }
std::optional<double> PiBuilder::entryTime(const JSONObject& entry) { return entryTimeOf(entry); }

bool PiBuilder::isWriteTool(std::string_view name) { return name == "write" || name == "edit"; }

// A line that does not parse is dropped and leaves the state as it was.
void PiBuilder::ingest(std::string_view line) {
    if (auto e = JSONLine::parse(line, false)) entry(*e);
}

void PiBuilder::ingestPadded(std::string_view line) {
    if (auto e = JSONLine::parse(line, true)) entry(*e);
}

// The comparison is strict: with a fork header at 1000, an entry at 990 is a copy and one at 1000
// is the fork's own.
bool PiBuilder::copied(std::optional<double> at) const {
    return (forkedAt && at && *at < *forkedAt) || path.find("/subagent-artifacts/") != std::string::npos;
}

// Usage is added before the time is checked, so a call without a time still counts in this
// session's totals though it never reaches the ledger.
void PiBuilder::count(const TokenUsage& tokens, const std::optional<std::string>& named, std::optional<double> at,
                      std::optional<double> cost) {
    usage.add(tokens, named, at, cost);
    // The entry's id (Pi's own, kept in every copy) with the record's time and counts names the call;
    // a record without a time is this file's alone and needs no place in the ledger.
    if (!at) return;
    const bool tagged = entryID_ && !entryID_->empty();
    // An older log's entries carry no id: its record is known by its time and counts alone, and
    // records of one time and counts in one log are as many calls, told apart by their order among
    // themselves (each log that holds them holds them in that order).
    std::string identity = tagged ? std::string(*entryID_) : std::string(1, '\x01');
    // Time is rounded to milliseconds and cost to billionths, so equal records give equal bytes: a
    // cost of 0.0125 becomes 12500000, and a missing cost becomes 0. Changing the order, width or
    // rounding of these fields changes the keys, which then no longer match those in stored
    // ledgers.
    const int64_t fields[] = {std::llround(*at * 1000), tokens.input, tokens.output, tokens.cacheRead,
                              tokens.cacheWrite, tokens.reasoning, std::llround(cost.value_or(0) * 1e9)};
    identity.append(reinterpret_cast<const char*>(fields), sizeof fields);
    uint64_t key = CallLedger::keyOf(identity);
    if (!tagged) {
        // Records of one time lie together: the last calls are enough to find the earlier ones.
        constexpr size_t kNearby = 64;
        // Looks back from the newest call over at most 64, which bounds the work for each record
        // in a long log.
        auto held = [&](uint64_t k) {
            const std::vector<LedgerCall>& all = calls.calls();
            for (size_t i = all.size(), n = 0; i-- > 0 && n < kNearby; ++n)
                if (all[i].key == k) return true;
            return false;
        };
        // The first of several equal records keeps the plain key, the second gets ordinal 1 and
        // the third, finding both taken, ordinal 2. Another log holding the same records in the
        // same order arrives at the same keys.
        for (uint32_t ordinal = 1; held(key); ++ordinal) {
            std::string next = identity;
            next.append(reinterpret_cast<const char*>(&ordinal), sizeof ordinal);
            key = CallLedger::keyOf(next);
        }
    }
    calls.add(key, at, named.value_or("unknown"), tokens, cost, copied(at));
}

// The id is a view into the line being read, so it is cleared before that line can go away;
// count() reads it in between.
void PiBuilder::entry(const JSONView& e) {
    entryID_ = e.strView("id");
    entry(e, e.strView("type"));
    entryID_.reset();
}

void PiBuilder::entry(const JSONView& e, std::optional<std::string_view> type) {
    // A null type counts as absent, while a type that is neither text nor null marks an entry that
    // is skipped.
    if (!type) {
        // The older form: a message entry without its kind, or the message alone.
        if (const JSONView kind = e.find("type"); kind && !kind.isNull()) return;
        if (auto m = e.dict("message")) {
            const std::optional<double> at = entryTimeOf(e);
            touch(at);
            message(m, at);
        } else if (e.strView("role")) {
            // Here the entry is itself the message, so a numeric timestamp has to be read from it
            // directly.
            std::optional<double> at = entryTimeOf(e);
            if (!at) at = epochOf(e);
            touch(at);
            message(e, at);
        }
        if (pending.size() > pendingCap) pending.clear();
        return;
    }
    const std::optional<double> at = entryTimeOf(e);
    // Done before the kind is looked at, so an entry of an unknown kind still contributes its
    // time.
    touch(at);
    if (*type == "session") {
        // A sub-agent keeps the id given at construction, as the header's id would replace the one
        // derived from its path.
        if (!parentID)
            if (auto id = e.nonEmpty("id")) nativeID = std::move(*id);
        if (auto c = e.nonEmpty("cwd")) cwd = std::move(c);
        version = e.int_("version");
        // A later header without a parent must not inherit the fork data of an earlier one.
        forkedFrom.reset();
        forkedAt.reset();
        if (auto parent = e.strView("parentSession"); parent && !parent->empty()) {
            forkedFrom = std::string(PathParts::stem(*parent));
            forkedAt = at;
        }
    } else if (*type == "message") {
        if (auto m = e.dict("message")) message(m, at);
    } else if (*type == "model_change") {
        // Stays current until another entry names a model, and is charged for usage that names
        // none.
        if (auto id = e.nonEmpty("modelId")) model = std::move(id);
    } else if (*type == "usage") {
        if (auto u = e.dict("usage")) {
            auto named = e.nonEmpty("model");
            count(tokens(u), named ? named : model, at, cost(u));
        }
    } else if (*type == "compaction" || *type == "branch_summary") {
        if (auto u = e.dict("usage")) count(tokens(u), model, at, cost(u));
    } else if (*type == "session_info") {
        // A blank name removes an earlier title; an entry without a name leaves it.
        if (auto name = e.find("name")) customTitle = trimmedNonEmpty(name.strView());
    }
    // The 257th open call empties the whole set, after which the session no longer counts as
    // waiting for those calls.
    if (pending.size() > pendingCap) pending.clear();
}

void PiBuilder::message(const JSONView& m, std::optional<double> at) {
    const auto role = m.strView("role");
    if (!role) return;
    if (*role == "user") {
        const std::string t = text(m);
        // Text that is no real prompt is ignored unless an image comes with it: it opens no span
        // and leaves endedOnAssistant alone.
        if (!PromptFilter::isReal(t) && images(m) == 0) return;
        // The previous span has to be recorded before its bounds are overwritten by the new
        // prompt's time.
        closeSpan();
        spanStart = spanLast = at;
        notePrompt(t, at);
        endedOnAssistant = false;
    } else if (*role == "assistant") {
        noteMessage();
        // The model that answered is preferred over the one named in "model", and must be set
        // before the usage below is charged to it.
        if (auto named = m.nonEmpty("responseModel")) model = std::move(named);
        else if (auto plain = m.nonEmpty("model")) model = std::move(plain);
        if (auto u = m.dict("usage")) count(tokens(u), model, at, cost(u));
        else usage.noteModel(model);
        bool hasText = false;
        forEachDict(m, "content", [&](const JSONView& block) {
            const auto kind = block.strView("type");
            if (kind == std::optional<std::string_view>("toolCall")) {
                const std::string name = block.str("name").value_or("tool");
                noteTool(name);
                // A call without an id can never be answered: waiting for its result would leave the
                // session "waiting" for good, and its write could never be confirmed.
                const std::optional<std::string> id = block.str("id");
                if (!id) return;
                pending.insert(*id);
                // Only the path is remembered here; the file is noted once a result confirms the
                // write.
                if (isWriteTool(name))
                    if (auto p = block.dict("arguments").nonEmpty("path")) pendingWrites[*id] = std::move(*p);
            } else if (kind == std::optional<std::string_view>("text")) {
                if (auto s = block.strView("text"); s && !TextClean::trim(*s).empty()) hasText = true;
            }
        });
        noteAgentEvent(at);
        const std::string_view stop = m.strView("stopReason").value_or("stop");
        // A reply ends the session's turn only with visible text, no open call and a normal stop.
        // Text sent along with a tool call gives false, because that call is already in pending.
        endedOnAssistant = hasText && pending.empty() && stop == "stop";
    } else if (*role == "toolResult") {
        const bool failed = m.bool_("isError").value_or(false);
        if (auto id = m.str("toolCallId")) {
            pending.erase(*id);
            if (auto it = pendingWrites.find(*id); it != pendingWrites.end()) {
                // A failed write changes no file, so its path is forgotten without being noted.
                if (!failed) noteFile(OpenCodeFormat::resolve(it->second, cwd));
                pendingWrites.erase(it);
            }
        }
        if (failed) noteToolError();
        noteAgentEvent(at);
    } else if (*role == "bashExecution") {
        // A command the person ran at the prompt: the conversation shows it among the tool calls.
        noteTool("bash");
    }
}

// With the last event at 1000, one at 1600 stretches the span, while one at 1700 closes it at 1000
// and opens another at 1700, leaving the pause out.
void PiBuilder::noteAgentEvent(std::optional<double> at) {
    if (!at) return;
    if (spanLast && *at - *spanLast > spanGapSeconds) {
        closeSpan();
        spanStart = at;
    }
    // Reached without a start when a reply comes before any prompt, or after a prompt that had no
    // time.
    if (!spanStart) spanStart = at;
    spanLast = at;
}

void PiBuilder::closeSpan() {
    addTurn(activity, spanStart, spanLast, false);
    spanStart.reset();
    spanLast.reset();
}

// Changes nothing in the builder, so it can be called between reads and more lines fed afterwards.
std::optional<SessionSummary> PiBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    if (!firstTs && promptCount == 0 && messageCount == 0) return std::nullopt;
    SessionSummary s(AgentID::pi, nativeID, StorageRef::file(path));
    // The file's time goes in first so that the tally applied next can replace it with times from
    // the log.
    s.createdAt = fileMtime;
    s.updatedAt = fileMtime;
    SessionTally::apply(s);
    s.customTitle = customTitle;
    s.cwd = cwd;
    s.parentID = parentID;
    s.source = parentID ? "Subagent" : "CLI";
    s.isProgrammatic = parentID.has_value();
    // The span still open is passed along without being closed, so later entries can go on
    // stretching it.
    applyActivity(s, spanStart, spanLast, false);
    s.calls = calls;
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty();
    s.endedOnAssistant = endedOnAssistant;
    // Works on a copy: adding title, folder and id to the stored corpus would repeat them with
    // each summary.
    SearchCorpus text = corpus;
    text.add(customTitle);
    text.add(cwd);
    text.add(nativeID);
    s.searchText = text.text();
    if (forkedFrom) s.extras["Forked from"] = *forkedFrom;
    if (version) s.extras["Session format"] = "v" + std::to_string(*version);
    s.resolveTitle();
    return s;
}

// State that must survive until a grown log is resumed belongs here; entryID_ is left out because
// it is valid only while an entry is read.
void PiBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("nativeID", nativeID);
    ar("parentID", parentID);
    ar("forkedFrom", forkedFrom);
    ar.date("forkedAt", forkedAt);
    ar("cwd", cwd);
    ar("version", version);
    ar("customTitle", customTitle);
    ar("model", model);
    SessionTally::fields(ar);
    ar("pending", pending);
    ar("pendingWrites", pendingWrites);
    ar("endedOnAssistant", endedOnAssistant);
    ar.date("spanStart", spanStart);
    ar.date("spanLast", spanLast);
    storedLedger_.fields(ar, calls);
}

}  // namespace ludrel
