#pragma once
// The Crush reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class CrushProvider final : public UnreadableAgentProvider {
public:
    CrushProvider();
};

}  // namespace ludrel
