#pragma once
// Tells the records a forked or sub-agent rollout copied from its parent's history apart from the
// session's own, record by record.
//
// After its own header a child rollout repeats the parent's records, all written at the fork
// instant: the parent's "session_meta" opens the copy, and the copy ends at the first record that
// is more than one second after the previous copied one, at a record whose "ordinal" reaches the
// start ordinal the header named, at an inter-agent message that triggers a turn, at a usage record
// of the child's own thread, or at a turn the child started itself (a "task_started" whose start is
// at or after the child's header, within the second Codex writes it to: a copied turn keeps its
// parent's start). Copied records below a start ordinal are the parent's by the header's word.
// The second bounds what the transcript hides, not what the session counts, as the child's own
// first calls may come within it: a token count in the copy that no usage record of the parent's
// backs is held ("held") until the copy ends. Ended by the records (a turn, a usage record or an
// ordinal of the child's own), the copy held only the parent's counts; ended by time alone
// (`timedOut`), or not yet ended, its held counts are weighed: counted as calls whose running total
// may be a copy of the parent's, which the reader's scan compares with the parent's running totals
// (CodexBuilder's call ledger) and takes out where the parent holds the same total.
//
// A copy may also begin without the parent's header. A fork made after a compaction begins with
// the "compacted" record whose replacement history stands in for the turns before it; Codex then
// writes the parent's running total once, so the copy ends with its first "token_count" that
// carries a total ("toFirstCount"), and every later count is the child's growth above it. That
// count is the parent's whenever it comes: only the records before it are judged as a copy by the
// second and by a turn of the child's own (`ownRecords` once these ended it), and a usage record of
// the child's own thread before it ends the copy there. Older forks begin straight with the copied
// turns, which look like the child's own ("settling"): the records themselves tell apart only the parent's usage records (their "thread_id" names another
// thread), the token count each of them backs and the compacted records among them. Every other
// token count of the phase is weighed as above. A usage record of the child's own thread, a turn it
// started or an inter-agent message that triggers a turn ends the phase: what follows is the
// child's. No record is judged by its time here.
//
// A sub-agent its parent spawned starts with nothing copied: its first calls may come within a
// second of its header, so only the parent's header (or a start ordinal) opens a copy in its file
// judged by the second; without them it settles like an older fork, its counts its own unless the
// parent's rollout holds their running totals.
//
// Stored in the Codex resume record under the keys "phase" ("off", "armed", "replaying",
// "settling", "toFirstCount"), "ownID", "lastTs", "startOrdinal", "inherited", "since",
// "parentRecord", "timedOut" and "ownRecords" (the last four left out when absent or false).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct CodexReplayGate {
    enum class Phase { off, armed, replaying, settling, toFirstCount };

    Phase phase = Phase::off;
    std::optional<std::string> ownID;
    // Seconds since 1970 of the last record judged inherited that carried a time.
    std::optional<double> lastTs;
    std::optional<int64_t> startOrdinal;
    int64_t inherited = 0;
    // Seconds since 1970 of the session's own header, when it had a time.
    std::optional<double> since;
    // While settling or replaying: the record before was the parent's usage record, whose call the
    // next token count counts.
    bool parentRecord = false;
    // The copy of the parent's header ended by time alone: more than a second passed since the
    // copied record before.
    bool timedOut = false;
    // Before the first count of a fork made after a compaction: the records are the session's own
    // (the copy of the turns ended by a pause or a turn of its own), that count still the parent's.
    bool ownRecords = false;

    // What a record is to the session: its own, a copy of the parent's, or a token count that may be
    // either: counted and left to the scan's comparison with the parent's running totals
    // ("weighed"), or first held until the copy it lies in ends ("held", see above).
    enum class Verdict { own, copied, weighed, held };

    // Called once the session's own header names a parent: waits for the parent's header, or, with
    // a start ordinal, treats the records below it as copied straight away.
    void arm(std::optional<std::string> ownID, std::optional<double> at, std::optional<int64_t> startOrdinal);

    // The record's verdict; a copied one and a held count are counted in `inherited`. `line` is the
    // whole record, `payload` its "payload" object, `ts` its time; both a JSONObject or both a
    // JSONView.
    template <class Object>
    Verdict judge(std::string_view type, const Object& payload, const Object& line, std::optional<double> ts);
    // True when the transcript leaves the record out as the parent's: a copied record or a held
    // count (a weighed count of settling turns is shown with them).
    template <class Object>
    bool isInherited(std::string_view type, const Object& payload, const Object& line, std::optional<double> ts) {
        const Verdict verdict = judge(type, payload, line, ts);
        return verdict == Verdict::copied || verdict == Verdict::held;
    }

    bool operator==(const CodexReplayGate&) const = default;
    void fields(Archive& ar);

private:
    // A turn the session started itself: a turn start whose start time is at or after the header's
    // (within a second).
    template <class Object>
    bool ownTurn(std::string_view type, const Object& payload) const;
    // Ends the copy (false) when `ts` is more than a second after the last copied record; else
    // notes it.
    bool withinCopy(std::optional<double> ts);
    // What a usage record says of its thread: the session's own (its call follows), another's (the
    // parent's, copied), or nothing (no thread, or no id of the session's own to tell it by).
    enum class Thread { own, other, unknown };
    template <class Object>
    Thread usageThread(const Object& payload) const;
};

std::string_view rawValue(CodexReplayGate::Phase phase);
std::optional<CodexReplayGate::Phase> replayPhaseFromRaw(std::string_view raw);

}  // namespace ludrel

LUDREL_CODED_ENUM(ludrel::CodexReplayGate::Phase, ::ludrel::rawValue, ::ludrel::replayPhaseFromRaw)
