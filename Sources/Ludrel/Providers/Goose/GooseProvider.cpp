#include "Ludrel/Providers/Goose/GooseProvider.h"

namespace ludrel {

GooseProvider::GooseProvider() : UnreadableAgentProvider(AgentID::goose) {}

}  // namespace ludrel
