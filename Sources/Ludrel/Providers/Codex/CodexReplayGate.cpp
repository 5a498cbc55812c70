#include "Ludrel/Providers/Codex/CodexReplayGate.h"

#include "Ludrel/Util/JSONView.h"

namespace ludrel {

std::string_view rawValue(CodexReplayGate::Phase phase) {
    switch (phase) {
    case CodexReplayGate::Phase::off: return "off";
    case CodexReplayGate::Phase::armed: return "armed";
    case CodexReplayGate::Phase::replaying: return "replaying";
    case CodexReplayGate::Phase::settling: return "settling";
    }
    return "off";
}

std::optional<CodexReplayGate::Phase> replayPhaseFromRaw(std::string_view raw) {
    if (raw == "off") return CodexReplayGate::Phase::off;
    if (raw == "armed") return CodexReplayGate::Phase::armed;
    if (raw == "replaying") return CodexReplayGate::Phase::replaying;
    if (raw == "settling") return CodexReplayGate::Phase::settling;
    return std::nullopt;
}

void CodexReplayGate::arm(std::optional<std::string> own, std::optional<double> at, std::optional<int64_t> start) {
    ownID = std::move(own);
    startOrdinal = start;
    lastTs = at;
    phase = start ? Phase::replaying : Phase::armed;
}

template <class Object>
bool CodexReplayGate::isInherited(std::string_view type, const Object& payload, const Object& line,
                                  std::optional<double> ts) {
    switch (phase) {
    case Phase::off:
        return false;
    case Phase::armed: {
        if (type == "compacted") {
            phase = Phase::replaying;
            if (ts) lastTs = ts;
            ++inherited;
            return true;
        }
        if (type != "session_meta" || payload.empty()) {
            if (ts && lastTs && *ts - *lastTs <= 1.0) {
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
    case Phase::replaying: {
        if (startOrdinal) {
            if (auto ordinal = line.int_("ordinal")) {
                if (*ordinal >= *startOrdinal) {
                    phase = Phase::off;
                    return false;
                }
                ++inherited;
                return true;
            }
        }
        if (type.starts_with("inter_agent_communication") && payload.bool_("trigger_turn").value_or(false)) {
            phase = Phase::off;
            return false;
        }
        if (ts) {
            if (lastTs && *ts - *lastTs > 1.0) {
                phase = Phase::off;
                return false;
            }
            lastTs = ts;
        }
        ++inherited;
        return true;
    }
    case Phase::settling: {
        if (ts) {
            if (lastTs && *ts - *lastTs > 1.0) {
                phase = Phase::off;
                return false;
            }
            lastTs = ts;
        }
        if (type != "event_msg" || payload.strView("type") != std::string_view("token_count")) return false;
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
}

}  // namespace ludrel
