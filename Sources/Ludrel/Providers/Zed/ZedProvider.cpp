#include "Ludrel/Providers/Zed/ZedProvider.h"

namespace ludrel {

ZedProvider::ZedProvider() : UnreadableAgentProvider(AgentID::zed) {}

}  // namespace ludrel
