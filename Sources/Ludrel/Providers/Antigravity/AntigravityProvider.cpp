#include "Ludrel/Providers/Antigravity/AntigravityProvider.h"

namespace ludrel {

AntigravityProvider::AntigravityProvider() : UnreadableAgentProvider(AgentID::antigravity) {}

}  // namespace ludrel
