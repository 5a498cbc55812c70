#pragma once
// The Augment reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class AugmentProvider final : public UnreadableAgentProvider {
public:
    AugmentProvider();
};

}  // namespace ludrel
