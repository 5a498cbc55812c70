/*
 * Builds the list of agent readers on first use and answers lookups from it. all() owns the
 * readers; provider() and ids() walk that list and ask each reader's descriptor for its agent, so
 * neither keeps a table of its own that could drift from it. Adding an agent means an include and
 * a line in the list, at the place its AgentID has.
 */
#include "Ludrel/Providers/ProviderRegistry.h"

#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Providers/Codex/CodexProvider.h"
#include "Ludrel/Providers/Gemini/GeminiProvider.h"
#include "Ludrel/Providers/Qwen/QwenProvider.h"
#include "Ludrel/Providers/Copilot/CopilotProvider.h"
#include "Ludrel/Providers/Cursor/CursorProvider.h"
#include "Ludrel/Providers/OpenCode/OpenCodeProvider.h"
#include "Ludrel/Providers/Crush/CrushProvider.h"
#include "Ludrel/Providers/Aider/AiderProvider.h"
#include "Ludrel/Providers/Goose/GooseProvider.h"
#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Droid/DroidProvider.h"
#include "Ludrel/Providers/Kimi/KimiProvider.h"
#include "Ludrel/Providers/Cline/ClineProvider.h"
#include "Ludrel/Providers/Roo/RooProvider.h"
#include "Ludrel/Providers/Kilo/KiloProvider.h"
#include "Ludrel/Providers/Continue/ContinueProvider.h"
#include "Ludrel/Providers/Pi/PiProvider.h"
#include "Ludrel/Providers/Kiro/KiroProvider.h"
#include "Ludrel/Providers/Zed/ZedProvider.h"
#include "Ludrel/Providers/Warp/WarpProvider.h"
#include "Ludrel/Providers/Junie/JunieProvider.h"
#include "Ludrel/Providers/Augment/AugmentProvider.h"
#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"
#include "Ludrel/Providers/Windsurf/WindsurfProvider.h"
#include "Ludrel/Providers/Antigravity/AntigravityProvider.h"

namespace ludrel {

namespace ProviderRegistry {

// The reference stays good for the rest of the run, and the list is const, so no caller can add,
// drop or swap a reader.
const std::vector<std::unique_ptr<const AgentProvider>>& all() {
    // Initialised once under the language's guarantee for function-local statics.
    static const std::vector<std::unique_ptr<const AgentProvider>> readers = [] {
        // Filled by push_back because a unique_ptr cannot be copied out of an initializer list.
        std::vector<std::unique_ptr<const AgentProvider>> list;
        // Only sets the room aside. It does not check that the lines below add up to agentCount,
        // so a forgotten reader goes unnoticed here.
        list.reserve(agentCount);
        // The order of these lines is the order all() and ids() give to callers, so a new reader
        // belongs at its AgentID's place and not simply at the end.
        list.push_back(std::make_unique<const ClaudeProvider>());
        list.push_back(std::make_unique<const CodexProvider>());
        list.push_back(std::make_unique<const GeminiProvider>());
        list.push_back(std::make_unique<const QwenProvider>());
        list.push_back(std::make_unique<const CopilotProvider>());
        list.push_back(std::make_unique<const CursorProvider>());
        list.push_back(std::make_unique<const OpenCodeProvider>());
        list.push_back(std::make_unique<const CrushProvider>());
        list.push_back(std::make_unique<const AiderProvider>());
        list.push_back(std::make_unique<const GooseProvider>());
        list.push_back(std::make_unique<const AmpProvider>());
        list.push_back(std::make_unique<const DroidProvider>());
        list.push_back(std::make_unique<const KimiProvider>());
        list.push_back(std::make_unique<const ClineProvider>());
        list.push_back(std::make_unique<const RooProvider>());
        list.push_back(std::make_unique<const KiloProvider>());
        list.push_back(std::make_unique<const ContinueProvider>());
        list.push_back(std::make_unique<const PiProvider>());
        list.push_back(std::make_unique<const KiroProvider>());
        list.push_back(std::make_unique<const ZedProvider>());
        list.push_back(std::make_unique<const WarpProvider>());
        list.push_back(std::make_unique<const JunieProvider>());
        list.push_back(std::make_unique<const AugmentProvider>());
        list.push_back(std::make_unique<const OpenHandsProvider>());
        list.push_back(std::make_unique<const WindsurfProvider>());
        list.push_back(std::make_unique<const AntigravityProvider>());
        // The local vector is moved or built in place, never copied, as its elements cannot be
        // copied.
        return list;
    }();
    return readers;
}

// Compares descriptor ids one by one instead of using the AgentID as an index, so a lookup is
// right even if a line of the list is out of place. The pointer is lent: the list keeps ownership,
// and callers must not delete it.
const AgentProvider* provider(AgentID agent) {
    for (const auto& reader : all())
        if (reader->descriptor().id == agent) return reader.get();
    return nullptr;
}

// Builds a new vector on each call, which the caller owns and may change without touching the
// registry.
std::vector<AgentID> ids() {
    std::vector<AgentID> out;
    out.reserve(all().size());
    for (const auto& reader : all()) out.push_back(reader->descriptor().id);
    return out;
}

}  // namespace ProviderRegistry

}  // namespace ludrel
