#pragma once
// The Gemini reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class GeminiProvider final : public UnreadableAgentProvider {
public:
    GeminiProvider();
};

}  // namespace ludrel
