#pragma once
// The Droid reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class DroidProvider final : public UnreadableAgentProvider {
public:
    DroidProvider();
};

}  // namespace ludrel
