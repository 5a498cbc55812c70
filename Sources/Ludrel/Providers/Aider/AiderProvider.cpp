#include "Ludrel/Providers/Aider/AiderProvider.h"

namespace ludrel {

AiderProvider::AiderProvider() : UnreadableAgentProvider(AgentID::aider) {}

}  // namespace ludrel
