#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"

namespace ludrel {

OpenHandsProvider::OpenHandsProvider() : UnreadableAgentProvider(AgentID::openhands) {}

}  // namespace ludrel
