#pragma once
// The on-device summary engine: a session's brief written by a language model running on this
// computer. A short session is one request; a long one is cut into stretches, each noted on its own
// (what was asked, what got done), and a last request turns the notes and the last turns into the
// goal and status. Notes of stretches whose turns and text are unchanged since the previous run are
// reused. A context overflow shrinks the stretch budget (6500, 3900, 2340 characters) and tries
// again, three attempts in all; every other failure is a finished sentence.
//
// The model sits behind LocalModel. Linux offers no on-device model, so the default one reports
// itself unavailable and a run fails at once with that sentence; the summary store never chooses
// this engine then.
//
// Blocks for as long as the model works: call it off the GUI thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Summary/AIBrief.h"
#include "Ludrel/Summary/AgentSummarizer.h"
#include "Ludrel/Summary/SessionDigest.h"

namespace ludrel {

// The shape of an answer: an object of named strings and string lists.
struct LocalModelSchema {
    struct Property {
        std::string name;
        std::string description;
        bool list = false;
        int minItems = 0, maxItems = 0;  // for lists
    };
    std::string name;
    std::vector<Property> properties;
};

struct LocalModelAnswer {
    std::map<std::string, std::string> strings;
    std::map<std::string, std::vector<std::string>> lists;
};

struct LocalModelError {
    enum class Kind { contextOverflow, assetsUnavailable, guardrail, rateLimited, concurrent, refusal, other };
    Kind kind = Kind::other;
    std::string description;
};

class LocalModel {
public:
    virtual ~LocalModel() = default;
    // Why the model cannot be used now; none when it can.
    virtual std::optional<std::string> unavailableReason() const = 0;
    // One request in a fresh session.
    virtual std::variant<LocalModelAnswer, LocalModelError> respond(const std::string& instructions, const std::string& prompt,
                                                                    const LocalModelSchema& schema, double temperature,
                                                                    int maxResponseTokens) = 0;
};

namespace OnDeviceEngine {

// This system's model: none on Linux.
LocalModel& systemModel();

struct Result {
    AIBrief brief;
    std::string model;                               // the label stored with the summary
    std::optional<std::vector<StretchNote>> stretches;  // none for a single request
};

using Progress = std::function<void(int done, int total)>;

std::variant<Result, SummaryRunError> run(LocalModel& model, const SessionSummary& session, const Transcript& transcript,
                                          const SessionDigest& digest, const std::string& agentName,
                                          const std::vector<StretchNote>& cached, const Progress& progress = {});

LocalModelSchema briefSchema();
LocalModelSchema stretchSchema(const std::string& agentName);
LocalModelSchema goalStatusSchema();

}  // namespace OnDeviceEngine
}  // namespace ludrel
