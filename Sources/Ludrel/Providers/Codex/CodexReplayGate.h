#pragma once
// Tells the records a forked or sub-agent rollout copied from its parent's history apart from the
// session's own, record by record.
//
// After its own header a child rollout repeats the parent's records, all written at the fork
// instant: the parent's "session_meta" opens the copy, and the copy ends at the first record that
// is more than one second after the previous copied one, at a record whose "ordinal" reaches the
// start ordinal the header named, or at an inter-agent message that triggers a turn.
//
// A copy may also begin without the parent's header: a fork made after a compaction begins with
// the "compacted" record whose replacement history stands in for the turns before it (the copy is
// then told apart as above), and older forks begin straight with the copied turns. Those turns look
// like the child's own, so only their "token_count" events are taken as copied while the records
// come within one second of the one before, starting from the child's header ("settling"): they
// carry the parent's running totals, which the child must not count again, and no call of the
// child's own can have ended by then.
//
// Stored in the Codex resume record under the keys "phase" ("off", "armed", "replaying",
// "settling"), "ownID", "lastTs", "startOrdinal" and "inherited".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct CodexReplayGate {
    enum class Phase { off, armed, replaying, settling };

    Phase phase = Phase::off;
    std::optional<std::string> ownID;
    // Seconds since 1970 of the last record judged inherited that carried a time.
    std::optional<double> lastTs;
    std::optional<int64_t> startOrdinal;
    int64_t inherited = 0;

    // Called once the session's own header names a parent: waits for the parent's header, or, with
    // a start ordinal, treats the records below it as copied straight away.
    void arm(std::optional<std::string> ownID, std::optional<double> at, std::optional<int64_t> startOrdinal);

    // True when the record belongs to the parent's copied history (and is counted in `inherited`).
    // `line` is the whole record, `payload` its "payload" object, `ts` its time; both a JSONObject
    // or both a JSONView.
    template <class Object>
    bool isInherited(std::string_view type, const Object& payload, const Object& line, std::optional<double> ts);

    bool operator==(const CodexReplayGate&) const = default;
    void fields(Archive& ar);
};

std::string_view rawValue(CodexReplayGate::Phase phase);
std::optional<CodexReplayGate::Phase> replayPhaseFromRaw(std::string_view raw);

}  // namespace ludrel

LUDREL_CODED_ENUM(ludrel::CodexReplayGate::Phase, ::ludrel::rawValue, ::ludrel::replayPhaseFromRaw)
