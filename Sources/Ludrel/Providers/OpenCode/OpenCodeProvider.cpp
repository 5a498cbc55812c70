#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"

namespace ludrel {

OpenCodeProvider::OpenCodeProvider() : UnreadableAgentProvider(AgentID::opencode) {}

}  // namespace ludrel
