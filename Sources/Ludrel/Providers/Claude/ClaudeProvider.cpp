#include "Providers/Claude/ClaudeProvider.h"

namespace ludrel {

ClaudeProvider::ClaudeProvider() : UnreadableAgentProvider(AgentID::claude) {}

}  // namespace ludrel
