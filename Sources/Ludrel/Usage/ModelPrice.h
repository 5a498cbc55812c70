#pragma once
// The list price of one model in US dollars per 1,000,000 tokens of each kind, and the rule that
// prices a token count with it. Values; any thread.

#include "Ludrel/Model/Usage.h"

namespace ludrel {

struct ModelPrice {
    double input = 0;
    double output = 0;
    // 0 when the table gives no such price; the cost rule then falls back (see `cost`).
    double cacheRead = 0;
    double cacheWrite = 0;

    // (input × input + output × output + cache reads × read price + cache writes × write price) / 1e6,
    // the read price being `cacheRead` when above 0 else `input`, the write price `cacheWrite` when
    // above 0 else 1.25 × `input`. Reasoning tokens are never priced.
    double cost(const TokenUsage& tokens) const;

    bool operator==(const ModelPrice&) const = default;
};

}  // namespace ludrel
