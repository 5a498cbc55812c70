#pragma once
// What tokens cost: the model-price table (built-in rows, the refreshed snapshot merged over them,
// and prices a caller may set over both), the look-up that finds a price for the many names under
// which agents record a model, and the cost of one usage bucket and of a whole session.
//
// Contract:
// - Every price is US dollars per 1,000,000 tokens. A look-up derives candidate names from the given
//   name (lower case, context tags and version suffixes cut, routing and region prefixes stripped,
//   dates and versions removed, aliases, shortening at dashes, dotted versions as dashes) and takes
//   the first candidate known to the overrides or, after them, to the table.
// - Results are remembered per name exactly as given, misses included, until the table changes.
// - The table's rows only grow: a refresh adds and replaces, never removes. Only `useBuiltIn` goes
//   back to the built-in rows.
//
// Threads: one lock guards the rows, the overrides and the memory of look-ups; it is held for the
// look-up of one name and for the merge of a refresh, never across file or network work, and never
// taken twice by one call. Every operation may be called from any thread.
//
// Failure: look-ups never fail (no price is an absent result). Only `applyDownload` and `useBuiltIn`
// report errors, as a sentence in a std::runtime_error, and then change nothing.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Usage/ModelPrice.h"

namespace ludrel {

class PricingTable {
public:
    using Price = ModelPrice;
    // A table as the public rows give it: name → [input, output, cacheRead?, cacheWrite?].
    using Rows = std::vector<std::pair<std::string, std::vector<double>>>;

    // A table without prices (no session is priced).
    PricingTable();
    // The rows (names lower-cased; a list of fewer than two numbers is skipped; of rows that fold to
    // one name the last stays), then the refreshed file at `refreshedFile` merged over them when the
    // path is given and the file reads.
    explicit PricingTable(const Rows& rows, const std::string& refreshedFile = {});
    PricingTable(const PricingTable&) = delete;
    PricingTable& operator=(const PricingTable&) = delete;

    // The process-wide table: the built-in rows and the refreshed file of the support folder.
    static PricingTable& shared();
    // The built-in rows.
    static Rows bundledRows();
    // "pricing-refreshed.json" in the application's support folder.
    static std::string refreshedFilePath();
    // The built-in table's date; a refresh does not change it.
    static std::string_view snapshotDate();

    // No price for an empty name or exactly "unknown" (nothing remembered); else the remembered
    // answer, or the resolved one, remembered.
    std::optional<ModelPrice> price(std::string_view model) const;
    // The cost rule over the model's price; none when it has no price.
    std::optional<double> cost(const TokenUsage& tokens, std::string_view model) const;
    // Replaces the overrides (names lower-cased) and forgets every remembered look-up.
    void setOverrides(const std::map<std::string, ModelPrice>& overrides);
    // The number of known names.
    size_t modelCount() const;
    // Bumped by every change of the prices, so that costs derived from them are made anew.
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

    // The candidate names of a model name, in the order they are tried.
    static std::vector<std::string> candidates(std::string_view model);
    // The first candidate known to the overrides, then the rows; nothing remembered.
    std::optional<ModelPrice> resolve(std::string_view model) const;

    // Takes a download of the public table: the HTTP status and the body. Throws std::runtime_error
    // with a sentence for a status outside 2xx, a body that is not a JSON object or array, or a failed
    // write of `file`; then nothing changes. Otherwise, when the download holds prices, writes them to
    // `file` (atomically, replacing it) and merges them into the rows. Returns how many it took.
    int applyDownload(int status, std::string_view body, const std::string& file);
    // Merges the refreshed file into the rows; a missing or unreadable file changes nothing, a bad
    // entry is skipped.
    void loadRefreshedSnapshot(const std::string& file);
    // The date ("YYYY-MM-DD", local) of the refreshed table merged into the rows, from its file's
    // modification time; none while the rows are the built-in ones.
    std::optional<std::string> refreshedDate() const;
    // Removes the refreshed file (a missing one is fine) and makes `rows` the table again, the
    // overrides kept. Throws a sentence when the file stays; then nothing changes.
    void useBuiltIn(const Rows& rows, const std::string& file);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, ModelPrice, Hash, std::equal_to<>>;

    std::optional<ModelPrice> resolveLocked(std::string_view model) const;
    static Map rowsMap(const Rows& rows);
    void changed();

    mutable std::mutex lock_;
    Map base_;
    Map overrides_;
    std::optional<std::string> refreshedDate_;
    mutable std::unordered_map<std::string, std::optional<ModelPrice>, Hash, std::equal_to<>> memo_;
    std::atomic<uint64_t> generation_{1};
};

// What a bucket adds to a session's cost: its recorded cost when above 0, else its tokens at its
// model's price; none when neither (the model has no price). Every screen prices buckets this way.
std::optional<double> bucketCost(const UsageBucket& bucket, const PricingTable& pricing);

// `bucketCost` over many buckets: each model's price is looked up once, so a pass over thousands
// of sessions meets the table's lock once per model. For one pass on one thread.
class BucketPricer {
public:
    explicit BucketPricer(const PricingTable& pricing) : pricing_(pricing) {}
    std::optional<double> operator()(const UsageBucket& bucket);

private:
    // A pass meets few models, often in turn: a short list, compared length first, finds them in a
    // few steps where hashing every bucket's name cost more than pricing it. Names past it are hashed.
    static constexpr size_t listed = 16;
    const PricingTable& pricing_;
    std::vector<std::pair<std::string, std::optional<ModelPrice>>> list_;
    std::unordered_map<std::string, std::optional<ModelPrice>> more_;
    size_t last_ = 0;  // the list entry found last
};

struct SessionCost {
    double usd = 0;
    // Priced from the buckets rather than the cost the agent recorded for the session.
    bool estimated = false;
    // Some bucket with tokens had no price.
    bool partial = false;
};

// The session's cost: its recorded cost when above 0; else the sum of its buckets' costs, estimated,
// partial when a bucket with tokens had no price; none when no bucket had a cost.
std::optional<SessionCost> sessionCost(const SessionSummary& session, const PricingTable& pricing);

}  // namespace ludrel
