#include "Ludrel/Providers/Droid/DroidProvider.h"

namespace ludrel {

DroidProvider::DroidProvider() : UnreadableAgentProvider(AgentID::droid) {}

}  // namespace ludrel
