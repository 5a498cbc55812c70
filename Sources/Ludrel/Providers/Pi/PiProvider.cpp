#include "Ludrel/Providers/Pi/PiProvider.h"

namespace ludrel {

PiProvider::PiProvider() : UnreadableAgentProvider(AgentID::pi) {}

}  // namespace ludrel
