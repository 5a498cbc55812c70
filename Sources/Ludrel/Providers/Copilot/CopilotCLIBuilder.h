#pragma once
// Folds the event log of one Copilot CLI session ("<home>/session-state/<id>/events.jsonl", or a
// single "<id>.jsonl"), line by line, into one SessionSummary.
//
// Each line is one typed event ("session.start", "user.message", "assistant.message" with its tool
// requests, "tool.execution_start"/"_complete", "assistant.turn_start"/"_end", "session.shutdown",
// "session.resume", ...). The CLI reports usage in three ways, used in this order:
//  - "session.usage_record", one per model call (input counting the cache reads and writes); a call
//    is known by its "accounting" id, so a fork's copy of its parent's record (the parent named as
//    its "sourceSessionId") counts once across the sessions, in the session that made the call;
//  - "session.shutdown", running totals per model that a resumed session carries on: successive
//    shutdowns are read as differences while no total goes down, as a fresh run otherwise; the
//    calls the per-call records cover are not counted again from them;
//  - the CLI's usage database (CopilotStore), one row per call, for logs without per-call records;
//  - between shutdowns, without per-call records, the output tokens of the assistant's messages.
//
// A plain value, stored whole in the reader's resume record: the open-call sets are emptied past
// 512 ids, the search text is capped, and usage is kept in per-slot buckets.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/CallLedger.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Copilot/CopilotStore.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/Coding.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

// What one model used, as a shutdown reports it (input without the cache reads and writes).
struct CopilotModelUsage {
    TokenUsage tokens;
    int64_t requests = 0;
    std::optional<double> nanoAiu;
    bool operator==(const CopilotModelUsage&) const = default;
    void fields(Archive& ar);
};

// Assistant messages of one model in one 15-minute slot: how a stretch's totals are spread in time.
struct CopilotSlotWeight {
    int64_t slot = 0;  // seconds since 1970 / 900
    double weight = 0;
    bool operator==(const CopilotSlotWeight&) const = default;
    void fields(Archive& ar);
};
using CopilotWeights = std::map<std::string, std::vector<CopilotSlotWeight>>;

// The tokens one context compaction used.
struct CopilotCompaction {
    std::optional<std::string> model;
    TokenUsage usage;
    std::optional<double> at;
    bool operator==(const CopilotCompaction&) const = default;
    void fields(Archive& ar);
};

// The usage of the stretch of a session that ended with one shutdown, with the model's messages
// per slot and the compactions of the stretch.
struct CopilotSegment {
    std::optional<double> endedAt;
    std::map<std::string, CopilotModelUsage> models;
    CopilotWeights weights;
    double premium = 0;
    std::vector<CopilotCompaction> compactions;
    bool operator==(const CopilotSegment&) const = default;
    void fields(Archive& ar);
};

// What the latest shutdown reported, as reported (the run's running totals).
struct CopilotShutdownTotals {
    std::map<std::string, CopilotModelUsage> models;
    double premium = 0;
    double nanoAiu = 0;
    int64_t linesAdded = 0;
    int64_t linesRemoved = 0;
    int64_t apiMs = 0;
    bool operator==(const CopilotShutdownTotals&) const = default;
    void fields(Archive& ar);
};

class CopilotCLIBuilder : public SessionTally {
public:
    static constexpr size_t openCallCap = 512;
    static constexpr int64_t workspaceCap = 1 << 20;  // bytes of "workspace.yaml" read
    // Usage is priced in billing units from this moment (2026-06-01 UTC) on.
    static constexpr double creditBillingStart = 1780272000;

    CopilotCLIBuilder() = default;
    explicit CopilotCLIBuilder(std::string path);

    void ingest(std::string_view line);
    void ingestPadded(std::string_view line);
    // Ends every open assistant turn at `at` (none: the turns are dropped without a span).
    void closeTurns(std::optional<double> at);

    // The session with what its folder's "workspace.yaml" and "vscode.metadata.json" say; none
    // while it has no prompt, message, tool call or usage.
    std::optional<SessionSummary> summary(int64_t fileSize, std::optional<double> fileMtime) const;
    // `rows`: the session's rows of the usage database, read when the log has no per-call records.
    std::optional<SessionSummary> summary(const std::map<std::string, std::string>& workspace,
                                          const std::optional<std::string>& origin, const std::vector<CopilotUsageRow>& rows,
                                          int64_t fileSize, std::optional<double> fileMtime) const;

    // The session id a log's path gives: the folder of an "events.jsonl", else the file name
    // without its extension.
    static std::string sessionIDFromPath(std::string_view path);
    // Trimmed, without a leading "copilot/"; a "claude-" model has its "." written "-".
    static std::optional<std::string> normalizeModel(std::string_view name);
    // Whether a session's name is only the start of its first prompt.
    static bool derivedFromPrompt(std::string_view name, const std::optional<std::string>& prompt);
    // "VS Code", "CLI", "JetBrains" or the client itself.
    static std::string sourceLabel(std::string_view client, const std::optional<std::string>& origin);
    // A call's or a model's usage as the CLI records it ("inputTokens" counting the cache reads and
    // writes, "outputTokens", "cacheReadTokens", "cacheWriteTokens", "reasoningTokens"), with the
    // input less the cache; a missing or negative count is 0. A JSONObject or a JSONView.
    template <class Object>
    static TokenUsage tokens(const Object& usage) {
        auto count = [&](std::string_view key) { return std::max<int64_t>(usage.int_(key).value_or(0), 0); };
        return uncached(count("inputTokens"), count("outputTokens"), count("cacheReadTokens"), count("cacheWriteTokens"),
                        count("reasoningTokens"));
    }
    // The usage with `input` (all prompt tokens) less the cache reads and writes, never below 0.
    static TokenUsage uncached(int64_t input, int64_t output, int64_t cacheRead, int64_t cacheWrite, int64_t reasoning);
    // A whole number without decimals, anything else with one.
    static std::string format(double value);
    // The session's "Premium requests" extra: `premium` shown, or none for nothing billed.
    static void showPremium(SessionSummary& s, double premium);
    // `total` spread over `weights` in whole parts by share, the rest one by one to the largest
    // weights (equal ones in order); without a positive weight sum (or total) all of it goes last.
    static std::vector<int64_t> split(int64_t total, const std::vector<double>& weights);
    // Adds a stretch's usage: each model's totals spread over the slots its messages fell in (at the
    // stretch's end, else `fallback`, with fewer than two), then its compactions.
    static void add(const CopilotSegment& segment, UsageAccumulator& into, bool priced, std::optional<double> fallback);

    void fields(Archive& ar);

    // ---- state (its stored form uses these names) ----
    std::string path;
    std::string sessionID;
    std::optional<std::string> cwd;
    std::optional<std::string> gitRoot;
    std::optional<std::string> branch;
    std::optional<std::string> repository;
    std::optional<std::string> version;
    std::optional<std::string> model;
    std::optional<std::string> reasoningEffort;
    std::optional<std::string> aiTitle;
    std::optional<double> startTime;
    int64_t subagents = 0;
    int64_t compactionCount = 0;
    std::set<std::string> requested;
    std::set<std::string> pending;
    std::map<std::string, std::vector<std::string>> pendingWrites;
    bool endedOnAssistant = false;
    bool closed = false;
    std::map<std::string, double> openTurns;
    std::vector<CopilotSegment> segments;
    std::optional<CopilotShutdownTotals> lastShutdown;
    int64_t linesAdded = 0;
    int64_t linesRemoved = 0;
    int64_t apiMs = 0;
    // Since the latest shutdown: output tokens and messages per model.
    std::map<std::string, int64_t> liveOutput;
    std::map<std::string, int64_t> liveCalls;
    CopilotWeights weights;
    std::vector<CopilotCompaction> compactions;
    // The per-call usage records, their earliest time and the premium requests they name.
    UsageAccumulator recorded;
    std::optional<double> recordedFrom;
    double recordedPremium = 0;
    // Event ids of the usage records counted: a record replayed under its id is the same call.
    std::set<uint64_t> recordedEvents;
    // The calls of the usage records, for counting each once across the sessions (CallLedger).
    CallLedger calls;

private:
    void record(JSONView r);
    void context(JSONView c);
    void prompt(JSONView r, JSONView data, std::optional<double> at);
    void assistant(JSONView data, bool subagent, std::optional<double> at);
    void compaction(JSONView data, std::optional<double> at);
    void toolCall(const std::string& id, const std::string& name, const JSONView& args);
    void toolStart(JSONView data, bool subagent);
    void toolComplete(JSONView data);
    void turnStart(const std::string& agent, std::optional<double> at, std::optional<double> previousLast);
    void turnEnd(const std::string& agent, std::optional<double> at);
    void shutdown(JSONView data, std::optional<double> at);
    void usageRecord(JSONView data, std::optional<double> at);
    // Fills the summary's usage; gives the premium requests.
    double usage(SessionSummary& s, const std::vector<CopilotUsageRow>& rows) const;
};

}  // namespace ludrel
