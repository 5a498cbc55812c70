#include "Ludrel/Providers/Gemini/GeminiProvider.h"

namespace ludrel {

GeminiProvider::GeminiProvider() : UnreadableAgentProvider(AgentID::gemini) {}

}  // namespace ludrel
