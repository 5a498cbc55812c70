#include "Ludrel/Providers/Augment/AugmentProvider.h"

namespace ludrel {

AugmentProvider::AugmentProvider() : UnreadableAgentProvider(AgentID::augment) {}

}  // namespace ludrel
