#include "Ludrel/Usage/Pricing.h"

namespace ludrel {

std::optional<PricingTable::Price> PricingTable::price(const std::string&) const { return std::nullopt; }
uint64_t PricingTable::generation() const { return 0; }

std::optional<SessionCost> sessionCost(const SessionSummary& session, const PricingTable& pricing) {
    if (session.recordedCost && *session.recordedCost > 0) return SessionCost{*session.recordedCost, false, false};
    double usd = 0;
    bool priced = false, partial = false;
    for (const auto& b : session.usage) {
        if (b.recordedCost && *b.recordedCost > 0) {
            usd += *b.recordedCost;
            priced = true;
            continue;
        }
        if (b.tokens.isZero()) continue;
        if (auto p = pricing.price(b.model)) {
            usd += double(b.tokens.input) * p->input + double(b.tokens.output) * p->output +
                   double(b.tokens.cacheRead) * p->cacheRead + double(b.tokens.cacheWrite) * p->cacheWrite;
            priced = true;
        } else {
            partial = true;
        }
    }
    if (!priced) return std::nullopt;
    return SessionCost{usd, true, partial};
}

}  // namespace ludrel
