#pragma once
// Folds one session's TesselEvent list into the counts, models, token usage, activity and file
// counts of a SessionSummary. A reader makes a builder, feeds it every event in order with ingest,
// and calls apply on the summary it is filling: the tally's part, the first and last time and the
// active time included; identity, title, folder, searchText and size stay the reader's (it takes
// the search text from corpus).
//
// A turn is the stretch from one counted prompt to the next. Its active time is the span from the
// prompt to the last event of the agent, at most 30 minutes; a turn in which the agent acted but no
// event carried tokens still counts as one request of its model.

#include "Ludrel/Model/Activity.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ludrel {

class TesselSummaryBuilder : public SessionTally {
public:
    explicit TesselSummaryBuilder(std::optional<std::string> defaultModel = std::nullopt);

    // Events must come in the session's order; their times may still go backwards.
    void ingest(const TesselEvent& event);
    // Closes the open turn and writes the counts into the summary (see the table in the .cpp).
    void apply(SessionSummary& summary);

    // messageCount counts replies with text, plus tool calls.
    bool pending = false;
    bool endedOnAssistant = false;
    std::optional<std::string> defaultModel;

    std::optional<double> turnStart;
    std::optional<double> turnLast;
    std::optional<std::string> turnModel;
    bool turnHadUsage = false;
    bool turnActive = false;

private:
    void touchTurn(const TesselEvent& event, std::optional<double> at);
    void closeTurn();
};

}  // namespace ludrel
