#pragma once
// One OpenCode session's rows into its SessionSummary: title inputs, first and last prompt, counts,
// token usage and recorded cost per model and slot, active time, the files it wrote, subagent
// links, the live flags and the search text. The one place OpenCode's data model is interpreted;
// the database scan, the JSON file store and the Kilo reader all summarise through it.
//
// Pure: keeps nothing between calls and may run for several sessions at once (the classification
// memo it reaches guards itself).

#include <cstdint>
#include <optional>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/OpenCode/OpenCodeRecords.h"

namespace ludrel::OpenCodeSummaryBuilder {

// Messages are taken in the order given (callers give them by creation time, then id); parts in any
// order, matched to messages by messageID, and ordered by id within a message. Parts of messages
// not given are ignored. `extraBytes` counts stored bytes outside the rows; `lastActivity` can only
// raise updatedAt. Absent only for a session without messages whose title is missing, blank or one
// of OpenCode's default titles.
std::optional<SessionSummary> build(const OCSession& session, const std::vector<OCMessage>& messages,
                                    const std::vector<OCPart>& parts, const StorageRef& storage, int64_t extraBytes,
                                    std::optional<double> lastActivity);

// A message's usage when it has fewer than two steps: its own tokens unless they are absent or all
// zero (a reply still streaming has zero counts at message level while its step already holds the
// real ones), else the single step's.
std::optional<TokenUsage> singleStepUsage(const std::optional<TokenUsage>& message,
                                          const std::optional<TokenUsage>& step);

}  // namespace ludrel::OpenCodeSummaryBuilder
