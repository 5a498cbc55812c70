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

void CodexReplayGate::arm(std::optional<std::string> own, std::optional<double> at, std::optional<int64_t> start,
                          bool spawnedByParent) {
    ownID = std::move(own);
    startOrdinal = start;
    lastTs = at;
    since = at;
    spawned = spawnedByParent;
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
    if (lastTs && *ts - *lastTs > 1.0) return false;
    lastTs = ts;
    return true;
}

template <class Object>
bool CodexReplayGate::isInherited(std::string_view type, const Object& payload, const Object& line,
                                  std::optional<double> ts) {
    switch (phase) {
    case Phase::off:
        return false;
    case Phase::armed: {
        if (type == "compacted") {
            phase = Phase::toFirstCount;
            if (ts) lastTs = ts;
            ++inherited;
            return true;
        }
        if (type != "session_meta" || payload.empty()) {
            // A fork that opens on turns of its own or copied ones: its counts wait for the scan's
            // comparison with the parent's.
            if (!spawned) {
                phase = Phase::settling;
                return isInherited(type, payload, line, ts);
            }
            phase = Phase::off;
            return false;
        }
        auto id = payload.strView("id");
        if (!id || (ownID && *ownID == *id)) {
            phase = Phase::off;
            return false;
        }
        phase = Phase::replaying;
        if (ts) lastTs = ts;
        ++inherited;
        return true;
    }
    case Phase::replaying:
    case Phase::toFirstCount: {
        if (phase == Phase::replaying && startOrdinal) {
            if (auto ordinal = line.int_("ordinal")) {
                if (*ordinal >= *startOrdinal) {
                    phase = Phase::off;
                    return false;
                }
                ++inherited;
                return true;
            }
        }
        if (triggersTurn(type, payload) || ownTurn(type, payload) || !withinCopy(ts)) {
            phase = Phase::off;
            return false;
        }
        // After a compaction the copy carries the parent's running total once.
        if (phase == Phase::toFirstCount && isEvent(type, payload, "token_count") && carriesTotal(payload)) phase = Phase::off;
        ++inherited;
        return true;
    }
    case Phase::settling: {
        // Codex writes a call's usage record just before its count.
        const bool backed = parentRecord;
        parentRecord = false;
        if (ownTurn(type, payload) || triggersTurn(type, payload)) {
            phase = Phase::off;
            return false;
        }
        if (type == "token_usage_record") {
            const auto thread = payload.strView("thread_id");
            // Without the session's own id no thread is told to be another's.
            if (!thread || !ownID) return false;
            if (*thread == *ownID) {
                // The child's own call: its count follows.
                phase = Phase::off;
                return false;
            }
            parentRecord = true;
        } else if (isEvent(type, payload, "token_count")) {
            // The count of the parent's call its record just named; any other is weighed by the scan.
            if (!backed) return false;
        } else if (type != "compacted") {
            return false;
        }
        ++inherited;
        return true;
    }
    }
    return false;
}

template bool CodexReplayGate::isInherited(std::string_view, const JSONObject&, const JSONObject&, std::optional<double>);
template bool CodexReplayGate::isInherited(std::string_view, const JSONView&, const JSONView&, std::optional<double>);

void CodexReplayGate::fields(Archive& ar) {
    ar("phase", phase);
    ar("ownID", ownID);
    ar("lastTs", lastTs);
    ar("startOrdinal", startOrdinal);
    ar("inherited", inherited);
    ar("since", since);
    std::optional<bool> spawnedKey = spawned ? std::optional<bool>(true) : std::nullopt;
    ar("spawned", spawnedKey);
    if (ar.reading()) spawned = spawnedKey.value_or(false);
    std::optional<bool> parentRecordKey = parentRecord ? std::optional<bool>(true) : std::nullopt;
    ar("parentRecord", parentRecordKey);
    if (ar.reading()) parentRecord = parentRecordKey.value_or(false);
}

}  // namespace ludrel
