#include "Ludrel/Providers/Kiro/KiroProvider.h"

namespace ludrel {

KiroProvider::KiroProvider() : UnreadableAgentProvider(AgentID::kiro) {}

}  // namespace ludrel
