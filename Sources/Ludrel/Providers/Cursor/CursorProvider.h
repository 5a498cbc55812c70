#pragma once
// The Cursor reader.

#include "Providers/AgentProvider.h"

namespace ludrel {

class CursorProvider final : public UnreadableAgentProvider {
public:
    CursorProvider();
};

}  // namespace ludrel
