/*
 * Sums the four token counts, each times its own price, and divides once by a million, since
 * prices are per 1,000,000 tokens.
 */
#include "Ludrel/Usage/ModelPrice.h"

namespace ludrel {

double ModelPrice::cost(const TokenUsage& tokens) const {
    const double readPrice = cacheRead > 0 ? cacheRead : input;
    const double writePrice = cacheWrite > 0 ? cacheWrite : 1.25 * input;
    return (double(tokens.input) * input + double(tokens.output) * output + double(tokens.cacheRead) * readPrice +
            double(tokens.cacheWrite) * writePrice) /
           1'000'000.0;
}

}  // namespace ludrel
