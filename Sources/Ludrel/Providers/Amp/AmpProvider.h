#pragma once
// The Amp reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class AmpProvider final : public UnreadableAgentProvider {
public:
    AmpProvider();
};

}  // namespace ludrel
