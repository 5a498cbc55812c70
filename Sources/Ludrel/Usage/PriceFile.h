#pragma once
// The public model-price table ("model_prices_and_context_window.json": one object keyed by model
// name, often with provider routing pieces before a "/", whose entries give prices in US dollars per
// single token) turned into prices per 1,000,000 tokens keyed by the lower-case model name; and the
// application's own compact file of such prices ("pricing-refreshed.json").
//
// The same conversion makes the built-in table at build time and the refreshed table at run time.
// It never fails on an entry: an entry without both token prices, or with a price that is negative,
// not finite or beyond `maxPerMillion`, is skipped and counted.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Usage/ModelPrice.h"

namespace ludrel::PriceFile {

// No model is listed above this many dollars per 1,000,000 tokens of any kind; a larger figure is a
// unit mistake in the table (a per-million price filed as a per-token one).
inline constexpr double maxPerMillion = 10'000;

struct Prices {
    std::map<std::string, ModelPrice> prices;
    // Entries that had token prices but were refused as implausible.
    size_t rejected = 0;
};

// The public table's text. Absent when it is not JSON or its top level is neither an object nor an
// array (an array gives no prices). For every object entry with readable "input_cost_per_token" and
// "output_cost_per_token" (numbers, or texts that read wholly as one): the name is the last non-empty
// piece of the key split at "/" (the key itself when there is none), lower-cased; a key without "/"
// replaces a routed entry of the same name, a routed key never replaces an earlier entry. Prices are
// multiplied by 1e6; a missing cache price is 0.
std::optional<Prices> parsePublic(std::string_view text);

// The name a public-table key is stored under (see parsePublic).
std::string nameOf(std::string_view key);

// The refreshed-prices file: one compact object of name → {"input","output","cacheRead","cacheWrite"}.
std::string encode(const std::map<std::string, ModelPrice>& prices);
// Reads it back. Absent when the text is not a JSON object; an entry lacking one of the four numbers,
// or holding an implausible one, is skipped (the others stand).
std::optional<std::map<std::string, ModelPrice>> decode(std::string_view text);

}  // namespace ludrel::PriceFile
