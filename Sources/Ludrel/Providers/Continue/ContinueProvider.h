#pragma once
// The Continue reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class ContinueProvider final : public UnreadableAgentProvider {
public:
    ContinueProvider();
};

}  // namespace ludrel
