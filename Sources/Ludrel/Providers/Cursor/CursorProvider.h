#pragma once
// The Cursor reader.

#include "Ludrel/Providers/AgentProvider.h"

namespace ludrel {

class CursorProvider final : public UnreadableAgentProvider {
public:
    CursorProvider();
};

}  // namespace ludrel
