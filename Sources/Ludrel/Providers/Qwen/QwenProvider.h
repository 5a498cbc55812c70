#pragma once
// The Qwen reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class QwenProvider final : public UnreadableAgentProvider {
public:
    QwenProvider();
};

}  // namespace ludrel
