#pragma once
// The Crush reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class CrushProvider final : public UnreadableAgentProvider {
public:
    CrushProvider();
};

}  // namespace ludrel
