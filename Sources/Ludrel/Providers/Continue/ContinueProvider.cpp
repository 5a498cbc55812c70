#include "Ludrel/Providers/Continue/ContinueProvider.h"

namespace ludrel {

ContinueProvider::ContinueProvider() : UnreadableAgentProvider(AgentID::continueDev) {}

}  // namespace ludrel
