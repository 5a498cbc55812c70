#pragma once
// What an agent's screen reads and may do, and nothing else: the screen's view paints from this and
// calls it, so it can be built over the application's state or over a stand-in in a test.

#include <string>
#include <vector>

#include "Corvane/Store/CoreModel.h"

namespace corvane {

class AgentScreenModel {
public:
    // What one paint of the screen shows.
    struct Snapshot {
        ludrel::AgentID agent = ludrel::AgentID::claude;
        std::string title;     // the agent's name
        std::string subtitle;  // "12 sessions"
        bool operator==(const Snapshot&) const = default;
    };

    virtual ~AgentScreenModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    // The agent's sessions, newest first; the reference holds until the model next reports a change.
    virtual const std::vector<ludrel::SessionSummary>& sessions() const = 0;
    virtual void openSession(const std::string& sessionID) = 0;
};

}  // namespace corvane
