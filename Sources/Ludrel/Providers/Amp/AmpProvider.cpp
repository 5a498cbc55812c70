#include "Ludrel/Providers/Amp/AmpProvider.h"

namespace ludrel {

AmpProvider::AmpProvider() : UnreadableAgentProvider(AgentID::amp) {}

}  // namespace ludrel
