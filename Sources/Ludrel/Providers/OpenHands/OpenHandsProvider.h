#pragma once
// The OpenHands reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class OpenHandsProvider final : public UnreadableAgentProvider {
public:
    OpenHandsProvider();
};

}  // namespace ludrel
