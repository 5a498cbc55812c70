#pragma once
// What a session cost: the model-price table's interface (dollars per token kind for a model) and
// the cost of one session's recorded usage priced by it. Any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "Ludrel/Model/SessionSummary.h"

namespace ludrel {

class PricingTable {
public:
    struct Price {
        double input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
    };
    virtual ~PricingTable() = default;
    // Dollars per token kind for a model; none when the table has no price for it.
    virtual std::optional<Price> price(const std::string& model) const;
    // Bumped whenever the table changes, so that costs derived from it are made anew.
    virtual uint64_t generation() const;
};

struct SessionCost {
    double usd = 0;
    bool estimated = false;
    bool partial = false;
};

// The session's cost: the recorded cost when above 0, else its buckets priced (recorded bucket
// costs or tokens by model), estimated, partial when a bucket with tokens had no price; none when
// nothing could be priced.
std::optional<SessionCost> sessionCost(const SessionSummary& session, const PricingTable& pricing);

}  // namespace ludrel
