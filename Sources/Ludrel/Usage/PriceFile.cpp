/*
 * Turns price JSON into maps of dollars per 1,000,000 tokens, and back. `parsePublic` scales the
 * public table's per-token figures and folds its keys through `nameOf`; `encode` and `decode`
 * write and read the compact form, whose figures are already scaled. Both readers put a price
 * through `plausible` before storing it, and a bad entry does not stop the ones after it.
 */
#include "Ludrel/Usage/PriceFile.h"

#include <cmath>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::PriceFile {

namespace {

bool plausible(double perMillion) { return std::isfinite(perMillion) && perMillion >= 0 && perMillion <= maxPerMillion; }

bool plausible(const ModelPrice& p) {
    return plausible(p.input) && plausible(p.output) && plausible(p.cacheRead) && plausible(p.cacheWrite);
}

}  // namespace

std::string nameOf(std::string_view key) {
    std::string_view last;
    size_t start = 0;
    // For "a/b/" the last round starts at the key's end and finds an empty piece, which leaves
    // `last` at "b".
    while (start <= key.size()) {
        size_t slash = key.find('/', start);
        if (slash == std::string_view::npos) slash = key.size();
        if (slash > start) last = key.substr(start, slash - start);
        start = slash + 1;
    }
    return asciiLowercased(last.empty() ? key : last);
}

std::optional<Prices> parsePublic(std::string_view text) {
    auto parsed = JSONText::parse(text);
    if (!parsed) return std::nullopt;
    if (parsed->isArray()) return Prices{};
    const JSONObject* root = parsed->object();
    if (!root) return std::nullopt;
    Prices out;
    for (const auto& [key, value] : *root) {
        const JSONObject* entry = value.object();
        if (!entry) continue;
        auto input = entry->double_("input_cost_per_token");
        auto output = entry->double_("output_cost_per_token");
        if (!input || !output) continue;
        const bool routed = key.find('/') != std::string::npos;
        std::string name = nameOf(key);
        // Comes before the plausibility test, so a routed duplicate is dropped without being
        // counted as rejected.
        if (routed && out.prices.count(name)) continue;
        // A per-token figure of 0.000003 becomes 3 dollars per 1,000,000 tokens.
        ModelPrice price{*input * 1e6, *output * 1e6,
                         entry->double_("cache_read_input_token_cost").value_or(0) * 1e6,
                         entry->double_("cache_creation_input_token_cost").value_or(0) * 1e6};
        // An unrouted key refused here leaves an earlier routed entry of the same name in place.
        if (!plausible(price)) {
            ++out.rejected;
            continue;
        }
        out.prices[std::move(name)] = price;
    }
    return out;
}

std::string encode(const std::map<std::string, ModelPrice>& prices) {
    JSONObject root;
    for (const auto& [name, p] : prices)
        root.set(name, JSONObject{{"input", p.input}, {"output", p.output}, {"cacheRead", p.cacheRead},
                                  {"cacheWrite", p.cacheWrite}});
    return JSONText::compact(JSONValue(std::move(root)));
}

std::optional<std::map<std::string, ModelPrice>> decode(std::string_view text) {
    auto root = JSONText::parseObject(text);
    if (!root) return std::nullopt;
    std::map<std::string, ModelPrice> out;
    for (const auto& [name, value] : *root) {
        const JSONObject* entry = value.object();
        if (!entry) continue;
        auto number = [&](std::string_view key) -> std::optional<double> {
            const JSONValue* v = entry->find(key);
            // Only a JSON number counts here, not a text that reads as one.
            return v && v->isNumber() ? v->double_() : std::nullopt;
        };
        auto in = number("input"), outp = number("output"), read = number("cacheRead"), write = number("cacheWrite");
        if (!in || !outp || !read || !write) continue;
        ModelPrice price{*in, *outp, *read, *write};
        if (plausible(price)) out[name] = price;
    }
    return out;
}

}  // namespace ludrel::PriceFile
