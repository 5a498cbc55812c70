#include "Ludrel/Providers/Cline/ClineProvider.h"

namespace ludrel {

ClineProvider::ClineProvider() : UnreadableAgentProvider(AgentID::cline), engine_(ClineStores::cline()) {}

std::optional<std::string> ClineProvider::resumeCommand(const SessionSummary& session) const {
    return engine_.resumeTask(session);
}

}  // namespace ludrel
