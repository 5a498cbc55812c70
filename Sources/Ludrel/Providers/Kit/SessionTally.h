#pragma once
// The counts every summary builder keeps, in one place: prompts, replies, tool calls and their
// errors, calls by tool, web searches and fetches, the first and last prompt (cut to 2000 and 600
// characters), the first and last record time, token usage, activity, the search text and the files
// written. A builder embeds one, feeds it through the note functions as it reads its agent's
// records, and fills the shared part of a summary with `apply`; what is the agent's own (identity,
// titles, folder, extras) the builder sets itself.
//
// The tally is stored with its builder: `fields` writes its fields under the keys below, beside the
// builder's own, so a builder's stored form keeps these names whatever else it holds.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Util/Coding.h"

namespace ludrel {

struct SessionTally {
    static constexpr size_t firstPromptChars = 2000;
    static constexpr size_t lastPromptChars = 600;
    static constexpr int64_t corpusCap = 24000;  // bytes of search text
    // The longest span one turn may add to the active time when only its ends are known.
    static constexpr double turnSpanCap = 1800;  // seconds

    int64_t promptCount = 0;
    int64_t messageCount = 0;
    int64_t toolCalls = 0;
    int64_t toolErrors = 0;
    std::map<std::string, int64_t> toolCounts;
    int64_t webSearches = 0;
    int64_t webFetches = 0;
    std::optional<std::string> firstPrompt;
    std::optional<std::string> lastPrompt;
    std::optional<double> firstTs;
    std::optional<double> lastTs;
    UsageAccumulator usage;
    // Turns by model, the summary's models when no billed call named one.
    std::map<std::string, int64_t> modelTurns;
    ActivityAccumulator activity;
    SearchCorpus corpus{corpusCap};
    std::set<std::string> workFiles;
    std::set<std::string> ownFiles;

    // A record's time widens the session's span; a time that is not finite is none.
    void touch(std::optional<double> at);
    // A counted prompt: its time starts a prompt slot of the activity; its text, trimmed, becomes
    // the last prompt (and the first, once), and goes into the search text when not blank.
    void notePrompt(std::string_view text, std::optional<double> at);
    // One reply with text.
    void noteMessage();
    // One call of the tool `name`.
    void noteTool(std::string_view name);
    void noteToolError();
    // One turn answered by `model`.
    void noteModelTurn(const std::string& model);
    void noteWebSearches(int64_t count = 1);
    void noteWebFetches(int64_t count = 1);
    // A file the agent wrote: the user's work or the agent's own bookkeeping, by its path; other
    // paths are not counted.
    void noteFile(std::string_view path);

    // Writes the tally's part of the summary: the counts, prompts, models, tokens, requests, usage
    // buckets, activity, file counts, the first and last time (when known; the reader's fallback
    // stays otherwise) and the active time within the resulting span.
    void apply(SessionSummary& summary) const;
    // Records the turn from `start` to `last` in `into`, cut at turnSpanCap after its start when
    // `capped`; nothing unless both are known and `last` is later.
    static void addTurn(ActivityAccumulator& into, std::optional<double> start, std::optional<double> last, bool capped);
    // Writes the activity with the turn still open counted in (addTurn on a copy): its slots, and the
    // active time within the summary's span. The tally keeps the turn open for lines still to come.
    void applyActivity(SessionSummary& summary, std::optional<double> start, std::optional<double> last, bool capped) const;
    // The usage part alone: models, token totals, requests, usage buckets and, when any cost was
    // recorded, the recorded cost of `usage`.
    static void applyUsage(SessionSummary& summary, const UsageAccumulator& usage);

    // Keys: "promptCount", "messageCount", "toolCalls", "toolErrors", "toolCounts", "webSearches",
    // "webFetches", "firstPrompt", "lastPrompt", "firstTs", "lastTs", "usage", "modelTurns" (left
    // out when empty), "activity", "corpus", "workFiles", "ownFiles".
    void fields(Archive& ar);
};

}  // namespace ludrel
