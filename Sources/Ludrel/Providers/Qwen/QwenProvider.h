#pragma once
// The Qwen reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class QwenProvider final : public UnreadableAgentProvider {
public:
    QwenProvider();
};

}  // namespace ludrel
