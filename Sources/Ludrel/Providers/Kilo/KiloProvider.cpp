#include "Ludrel/Providers/Kilo/KiloProvider.h"

namespace ludrel {

KiloProvider::KiloProvider() : UnreadableAgentProvider(AgentID::kilo), engine_(ClineStores::kilo()) {}

std::optional<std::string> KiloProvider::resumeCommand(const SessionSummary& session) const {
    return engine_.resumeTask(session);
}

}  // namespace ludrel
