#pragma once
// The Gemini reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class GeminiProvider final : public UnreadableAgentProvider {
public:
    GeminiProvider();
};

}  // namespace ludrel
