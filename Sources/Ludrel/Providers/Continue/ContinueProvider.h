#pragma once
// The Continue reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class ContinueProvider final : public UnreadableAgentProvider {
public:
    ContinueProvider();
};

}  // namespace ludrel
