#include "Ludrel/Providers/Kimi/KimiProvider.h"

namespace ludrel {

KimiProvider::KimiProvider() : UnreadableAgentProvider(AgentID::kimi) {}

}  // namespace ludrel
