#include "Ludrel/Providers/Cursor/CursorProvider.h"

namespace ludrel {

CursorProvider::CursorProvider() : UnreadableAgentProvider(AgentID::cursor) {}

}  // namespace ludrel
