#pragma once
// The user's request to bring the built-in prices up to date: the public model-price table downloaded
// from the address setting (no login is sent), kept in the support folder and merged into the table.
// Runs on a worker thread; throws a sentence for the settings to show (std::runtime_error, or
// ludrel::TransportError when no answer came).

#include <string>

#include "Corvane/Store/RemoteLimits.h"
#include "Ludrel/Usage/Pricing.h"

namespace corvane::PriceRefresh {

// Where the public table is published.
inline constexpr const char* defaultAddress =
    "https://raw.githubusercontent.com/BerriAI/litellm/main/model_prices_and_context_window.json";

// The number of models the download priced (0: nothing changed).
int run(HttpClient& http, const std::string& address, ludrel::PricingTable& table, const std::string& file);

}  // namespace corvane::PriceRefresh
