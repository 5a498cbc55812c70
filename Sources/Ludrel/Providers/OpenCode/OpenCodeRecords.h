#pragma once
// The flat rows every OpenCode source is read into before anything else: one session, its messages
// and the parts of each message. Database rows (both table layouts) and the older JSON file store
// fill the same fields, so the summary builder works on these alone; the incremental database scan
// keeps message and part rows between scans in its resume record (their stored form below).
//
// Times are seconds since 1970. Loose JSON is read through the forgiving getters of Util/JSON.h: a
// value of the wrong kind counts as absent and never fails a row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct OCSession {
    std::string id;
    std::optional<std::string> parentID;
    std::optional<std::string> title;
    std::optional<std::string> directory;
    std::optional<std::string> worktree;
    std::optional<std::string> version;
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<double> archived;
    std::optional<std::string> agent;
    std::optional<std::string> model;
    bool shared = false;
    std::optional<std::string> branch;
    // A fork made in the new layout: the session it copied ("fork_session_id") and the message its
    // copy ends at ("fork_boundary"), taken with the copy ("through") or not ("before"). Where the
    // fork's own rows lack that message, its creation time in the copied session.
    std::optional<std::string> forkOf;
    std::optional<std::string> forkBoundary;
    bool forkThrough = false;
    std::optional<double> forkBoundaryTime;
    // Messages older than the session, each the same as another session's message (made at that
    // moment, with the same role, model and counts): a fork that names no parent copied them. For a
    // new-layout fork, its replies the same as one its source made up to the boundary.
    std::vector<std::string> copiedMessages;
    // Files named in the session's stored summary diff.
    std::vector<std::string> legacyDiffFiles;
    // The session's own running totals ("tokens_*", "cost" columns), for sessions whose messages
    // carry no usage.
    std::optional<TokenUsage> tokens;
    std::optional<double> cost;

    bool operator==(const OCSession&) const = default;
    void fields(Archive& ar);
};

struct OCMessage {
    std::string id;
    // The id the message's own record gives where it differs from its row's: a message written again
    // under a new row is still the one message.
    std::optional<std::string> recordID;
    std::string role;
    std::optional<double> created;
    std::optional<double> completed;
    std::optional<double> updated;
    std::optional<std::string> model;
    std::optional<std::string> provider;
    std::optional<std::string> agent;
    std::optional<TokenUsage> tokens;  // assistant messages only
    std::optional<double> cost;        // assistant messages only
    // Counts written of which none is a count (texts, fractions, negatives): its usage is skipped.
    // Not stored, so only the read that met the row says so.
    bool uncounted = false;
    std::optional<std::string> error;  // the error's name
    bool isSummary = false;            // a compaction summary written by OpenCode
    std::optional<std::string> finish;
    std::vector<std::string> diffFiles;  // files of a user message's summary diffs
    int64_t bytes = 0;
    std::optional<int64_t> updatedMs;  // the stored row's update time, for the incremental scan

    OCMessage() = default;
    // From the message object OpenCode stores; never fails.
    OCMessage(const JSONObject& json, std::optional<double> updated, int64_t bytes);

    bool operator==(const OCMessage&) const = default;
    void fields(Archive& ar);
};

struct OCPart {
    std::string messageID;
    std::string id;
    std::string type;
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<std::string> tool;
    std::optional<std::string> status;
    std::optional<std::string> filePath;
    std::vector<std::string> patchFiles;
    std::optional<std::string> childSessionID;
    std::optional<std::string> text;
    bool synthetic = false;
    bool ignored = false;
    std::optional<TokenUsage> stepTokens;
    bool uncounted = false;  // as a message's, for the step's counts
    std::optional<double> stepCost;
    std::optional<std::string> mime;
    std::vector<std::string> snapshotFiles;
    int64_t bytes = 0;
    std::optional<int64_t> updatedMs;

    OCPart() = default;
    // From the part object OpenCode stores; never fails.
    OCPart(const JSONObject& json, std::string messageID, std::optional<double> updated, int64_t bytes);

    bool operator==(const OCPart&) const = default;
    void fields(Archive& ar);
};

}  // namespace ludrel
