#pragma once
// Folds one session's TesselEvent list into the counts, models, token usage, activity and file
// counts of a SessionSummary. A reader makes a builder, feeds it every event in order with ingest,
// and calls apply on the summary it is filling; identity, title, folder, times, activeMs, searchText
// and size stay the reader's (it takes them from firstTs/lastTs, activity and corpus).
//
// A turn is the stretch from one counted prompt to the next. Its active time is the span from the
// prompt to the last event of the agent, at most 30 minutes; a turn in which the agent acted but no
// event carried tokens still counts as one request of its model.

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SearchCorpus.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace ludrel {

class TesselSummaryBuilder {
public:
    static constexpr int64_t firstPromptLimit = 2000;  // characters
    static constexpr int64_t lastPromptLimit = 600;    // characters
    static constexpr double turnSpanCap = 1800;        // seconds
    static constexpr int64_t corpusCap = 24000;        // bytes

    explicit TesselSummaryBuilder(std::optional<std::string> defaultModel = std::nullopt);

    // Events must come in the session's order; their times may still go backwards.
    void ingest(const TesselEvent& event);
    // Closes the open turn and writes the counts into the summary (see the table in the .cpp).
    void apply(SessionSummary& summary);

    int64_t promptCount = 0;
    int64_t messageCount = 0;  // replies with text, plus tool calls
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
    ActivityAccumulator activity;
    SearchCorpus corpus{corpusCap};
    std::unordered_set<std::string> workFiles;
    std::unordered_set<std::string> ownFiles;
    bool pending = false;
    bool endedOnAssistant = false;
    std::optional<std::string> defaultModel;

    std::optional<double> turnStart;
    std::optional<double> turnLast;
    std::optional<std::string> turnModel;
    bool turnHadUsage = false;
    bool turnActive = false;

private:
    void touch(const TesselEvent& event, std::optional<double> at);
    void closeTurn();
};

}  // namespace ludrel
