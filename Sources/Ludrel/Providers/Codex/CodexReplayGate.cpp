#include "Ludrel/Providers/Codex/CodexReplayGate.h"

#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

std::string_view rawValue(CodexReplayGate::Phase phase) {
    switch (phase) {
    case CodexReplayGate::Phase::off: return "off";
    case CodexReplayGate::Phase::armed: return "armed";
    case CodexReplayGate::Phase::replaying: return "replaying";
    case CodexReplayGate::Phase::settling: return "settling";
    case CodexReplayGate::Phase::toFirstCount: return "toFirstCount";
    }
    return "off";
}

std::optional<CodexReplayGate::Phase> replayPhaseFromRaw(std::string_view raw) {
    if (raw == "off") return CodexReplayGate::Phase::off;
    if (raw == "armed") return CodexReplayGate::Phase::armed;
    if (raw == "replaying") return CodexReplayGate::Phase::replaying;
    if (raw == "settling") return CodexReplayGate::Phase::settling;
    if (raw == "toFirstCount") return CodexReplayGate::Phase::toFirstCount;
    return std::nullopt;
}

void CodexReplayGate::arm(std::optional<std::string> own, std::optional<double> at, std::optional<int64_t> start) {
    ownID = std::move(own);
    startOrdinal = start;
    lastTs = at;
    since = at;
    parentRecord = false;
    timedOut = false;
    ownRecords = false;
    phase = start ? Phase::replaying : Phase::armed;
}

namespace {

template <class Object>
bool isEvent(std::string_view type, const Object& payload, std::string_view kind) {
    return type == "event_msg" && payload.strView("type") == std::optional<std::string_view>(kind);
}

// An inter-agent message that starts a turn of the session's own.
template <class Object>
bool triggersTurn(std::string_view type, const Object& payload) {
    return type.starts_with("inter_agent_communication") && payload.bool_("trigger_turn").value_or(false);
}

// A token count that carries a running total (one whose "info" is null carries only rate limits).
bool carriesTotal(const JSONObject& payload) {
    const JSONObject* info = payload.dict("info");
    return info && info->dict("total_token_usage");
}
bool carriesTotal(const JSONView& payload) { return static_cast<bool>(payload.dict("info").dict("total_token_usage")); }

}  // namespace

template <class Object>
bool CodexReplayGate::ownTurn(std::string_view type, const Object& payload) const {
    if (!since || type != "event_msg") return false;
    const auto kind = payload.strView("type");
    if (kind != std::optional<std::string_view>("task_started") && kind != std::optional<std::string_view>("turn_started"))
        return false;
    std::optional<double> start;
    if (auto text = payload.strView("started_at")) start = DateParse::any(*text);
    else if (auto number = payload.double_("started_at")) start = DateParse::epoch(*number);
    // Codex writes the start in whole seconds.
    return start && *start >= *since - 1.0;
}

bool CodexReplayGate::withinCopy(std::optional<double> ts) {
    if (!ts) return true;
    if (lastTs && *ts - *lastTs > 1.0) {
        timedOut = true;
        return false;
    }
    lastTs = ts;
    return true;
}

template <class Object>
CodexReplayGate::Thread CodexReplayGate::usageThread(const Object& payload) const {
    const auto thread = payload.strView("thread_id");
    if (!thread || !ownID) return Thread::unknown;
    return *thread == *ownID ? Thread::own : Thread::other;
}

template <class Object>
CodexReplayGate::Verdict CodexReplayGate::judge(std::string_view type, const Object& payload, const Object& line,
                                                std::optional<double> ts) {
    switch (phase) {
    case Phase::off:
        return Verdict::own;
    case Phase::armed: {
        if (type == "compacted") {
            phase = Phase::toFirstCount;
            if (ts) lastTs = ts;
            ++inherited;
            return Verdict::copied;
        }
        if (type != "session_meta" || payload.empty()) {
            // A child that opens on turns of its own or copied ones (a spawned sub-agent's are its
            // own unless its totals are the parent's): its counts wait for the scan's comparison
            // with the parent's.
            phase = Phase::settling;
            return judge(type, payload, line, ts);
        }
        auto id = payload.strView("id");
        if (!id || (ownID && *ownID == *id)) {
            phase = Phase::off;
            return Verdict::own;
        }
        phase = Phase::replaying;
        if (ts) lastTs = ts;
        ++inherited;
        return Verdict::copied;
    }
    case Phase::toFirstCount: {
        parentRecord = false;
        if (type == "token_usage_record" && usageThread(payload) == Thread::own) {
            // The child's own call before any count: its count follows.
            phase = Phase::off;
            ownRecords = false;
            return Verdict::own;
        }
        if (isEvent(type, payload, "token_count") && carriesTotal(payload)) {
            // After a compaction the copy carries the parent's running total once, in the first
            // count, whenever it comes: a turn of the child's own or a pause before it leaves it
            // the parent's.
            phase = Phase::off;
            ownRecords = false;
            ++inherited;
            return Verdict::copied;
        }
        if (!ownRecords && (triggersTurn(type, payload) || ownTurn(type, payload) || !withinCopy(ts))) ownRecords = true;
        if (ownRecords) return Verdict::own;
        ++inherited;
        return Verdict::copied;
    }
    case Phase::replaying: {
        if (startOrdinal) {
            if (auto ordinal = line.int_("ordinal")) {
                if (*ordinal >= *startOrdinal) {
                    phase = Phase::off;
                    return Verdict::own;
                }
                ++inherited;
                return Verdict::copied;
            }
        }
        const bool backed = parentRecord;
        parentRecord = false;
        if (triggersTurn(type, payload) || ownTurn(type, payload) || !withinCopy(ts) ||
            (type == "token_usage_record" && usageThread(payload) == Thread::own)) {
            phase = Phase::off;
            return Verdict::own;
        }
        ++inherited;
        if (type == "token_usage_record") parentRecord = usageThread(payload) == Thread::other;
        // A count within the copied records that no record of the parent's backs may be the
        // session's own first call, told by its running total.
        if (isEvent(type, payload, "token_count") && carriesTotal(payload) && !backed) return Verdict::held;
        return Verdict::copied;
    }
    case Phase::settling: {
        // Codex writes a call's usage record just before its count.
        const bool backed = parentRecord;
        parentRecord = false;
        if (ownTurn(type, payload) || triggersTurn(type, payload)) {
            phase = Phase::off;
            return Verdict::own;
        }
        if (type == "token_usage_record") {
            switch (usageThread(payload)) {
            case Thread::unknown: return Verdict::own;
            case Thread::own:
                // The child's own call: its count follows.
                phase = Phase::off;
                return Verdict::own;
            case Thread::other: parentRecord = true; break;
            }
        } else if (isEvent(type, payload, "token_count")) {
            // The count of the parent's call its record just named; any other is weighed by the scan.
            if (!backed) return Verdict::weighed;
        } else if (type != "compacted") {
            return Verdict::own;
        }
        ++inherited;
        return Verdict::copied;
    }
    }
    return Verdict::own;
}

template CodexReplayGate::Verdict CodexReplayGate::judge(std::string_view, const JSONObject&, const JSONObject&,
                                                         std::optional<double>);
template CodexReplayGate::Verdict CodexReplayGate::judge(std::string_view, const JSONView&, const JSONView&,
                                                         std::optional<double>);

void CodexReplayGate::fields(Archive& ar) {
    ar("phase", phase);
    ar("ownID", ownID);
    ar("lastTs", lastTs);
    ar("startOrdinal", startOrdinal);
    ar("inherited", inherited);
    ar("since", since);
    std::optional<bool> parentRecordKey = parentRecord ? std::optional<bool>(true) : std::nullopt;
    ar("parentRecord", parentRecordKey);
    if (ar.reading()) parentRecord = parentRecordKey.value_or(false);
    std::optional<bool> timedOutKey = timedOut ? std::optional<bool>(true) : std::nullopt;
    ar("timedOut", timedOutKey);
    if (ar.reading()) timedOut = timedOutKey.value_or(false);
    std::optional<bool> ownRecordsKey = ownRecords ? std::optional<bool>(true) : std::nullopt;
    ar("ownRecords", ownRecordsKey);
    if (ar.reading()) ownRecords = ownRecordsKey.value_or(false);
}

}  // namespace ludrel
