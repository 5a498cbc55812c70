#include "Ludrel/Providers/Copilot/CopilotProvider.h"

namespace ludrel {

CopilotProvider::CopilotProvider() : UnreadableAgentProvider(AgentID::copilot) {}

}  // namespace ludrel
