#include "Ludrel/Providers/Roo/RooProvider.h"

namespace ludrel {

RooProvider::RooProvider() : UnreadableAgentProvider(AgentID::roo), engine_(ClineStores::roo()) {}

std::optional<std::string> RooProvider::resumeCommand(const SessionSummary& session) const {
    return engine_.resumeTask(session);
}

}  // namespace ludrel
