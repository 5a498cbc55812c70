#pragma once
// The Augment reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class AugmentProvider final : public UnreadableAgentProvider {
public:
    AugmentProvider();
};

}  // namespace ludrel
