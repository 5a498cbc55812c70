#include "Ludrel/Providers/Windsurf/WindsurfProvider.h"

namespace ludrel {

WindsurfProvider::WindsurfProvider() : UnreadableAgentProvider(AgentID::windsurf) {}

}  // namespace ludrel
