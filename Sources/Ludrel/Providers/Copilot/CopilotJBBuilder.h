#pragma once
// The summary of one conversation of Copilot's JetBrains agent, folded from the records of its
// partition files in order. The logs name no model and count no tokens, so the summary has neither
// (its "Token data" extra says so); the project folder is guessed from the paths the tools touched.
//
// The builder is never stored: a conversation that changed is read again from its first partition.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

class CopilotJBBuilder : public SessionTally {
public:
    // Paths named by tool calls kept for the project guess; past the limit the oldest half goes.
    static constexpr size_t touchedLimit = 2000;

    explicit CopilotJBBuilder(std::string dir);

    // One line of a partition file; a line that is not a JSON object changes nothing.
    void ingest(std::string_view line);
    // The same for a line followed by JSONText::kPadding readable bytes.
    void ingestPadded(std::string_view line);

    // None when the conversation holds no prompt, no reply and no tool call. `partitions` become the
    // storage's related paths (and give the times when no record had one); `home` is the user's
    // home folder, never taken as the project.
    std::optional<SessionSummary> summary(const std::vector<std::string>& partitions, int64_t fileSize,
                                          const std::string& home) const;

    const std::string& conversationID() const { return conversationID_; }

private:
    void fold(const JSONObject& record);

    std::string dir_;
    std::string conversationID_;
    int64_t compressions_ = 0;
    std::set<std::string> pending_;
    std::map<std::string, std::vector<std::string>> pendingWrites_;
    std::vector<std::string> touched_;
    // Written by calls that did not fail; only the set matters for the project guess.
    std::set<std::string> written_;
    bool endedOnAssistant_ = false;
    std::optional<double> openTurn_;
    std::optional<std::string> lastUser_;
};

}  // namespace ludrel
