#include "Ludrel/Providers/Crush/CrushProvider.h"

namespace ludrel {

CrushProvider::CrushProvider() : UnreadableAgentProvider(AgentID::crush) {}

}  // namespace ludrel
