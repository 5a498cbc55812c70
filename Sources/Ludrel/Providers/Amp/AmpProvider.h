#pragma once
// The Amp reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class AmpProvider final : public UnreadableAgentProvider {
public:
    AmpProvider();
};

}  // namespace ludrel
