#include "Ludrel/Providers/Junie/JunieProvider.h"

namespace ludrel {

JunieProvider::JunieProvider() : UnreadableAgentProvider(AgentID::junie) {}

}  // namespace ludrel
