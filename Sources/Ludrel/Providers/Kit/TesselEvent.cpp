/*
 * Gives an event's file operations and usage as its consumers take them; the pointers handed out
 * point into the event and must not outlive it.
 */
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel {

std::vector<const TesselFileOp*> TesselEvent::fileOps() const {
    std::vector<const TesselFileOp*> out;
    if (file) out.push_back(&*file);
    for (const auto& f : moreFiles) out.push_back(&f);
    return out;
}

std::optional<TokenUsage> TesselEvent::chargedTokens() const {
    if (!tokens) return std::nullopt;
    TokenUsage t = tokens->clampedNonNegative();
    if (t.isZero()) return std::nullopt;
    return t;
}

}  // namespace ludrel
