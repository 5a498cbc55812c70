/*
 * Finds a price for a model name and costs usage with it. `price` asks the memory of look-ups
 * first, then `resolveLocked`, which walks the names from `candidates` through the overrides and
 * the rows. Whatever changes rows or overrides does so under `lock_` and ends in `changed`, which
 * empties that memory and bumps the generation. Bucket costs go through `costOf`, whether the
 * price comes straight from the table, from `BucketPricer` or from the short list in
 * `sessionCost`; the last two ask the table once per model name.
 */
#include "Ludrel/Usage/Pricing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <unordered_set>

#include "Ludrel/Usage/BundledPricing.h"
#include "Ludrel/Usage/PriceFile.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {


// The local day a file was last written, as "YYYY-MM-DD"; none when it cannot be read.
std::optional<std::string> fileDate(const std::string& file) {
    const auto written = FS::mtime(file);
    if (!written) return std::nullopt;
    const std::int64_t key = dayKey(*written);
    // A key of zero or below is taken as no date.
    if (key <= 0) return std::nullopt;
    char text[32];
    // The key holds the day as decimal digits: 20250307 gives 2025, then 3, then 7, printed as
    // "2025-03-07".
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(key / 10000), int(key / 100 % 100),
                  int(key % 100));
    return std::string(text);
}

// Whether `s` ends with `digits` decimal digits preceded by `lead` at position `at` = size - length.
bool digitsAt(std::string_view s, size_t at, size_t count) {
    // Tests exactly `count` bytes from `at`; the caller checks the dash before them and that they
    // reach the end of the name.
    if (at + count > s.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (!FastText::isASCIIDigit(s[i])) return false;
    return true;
}

// The length of the suffix "-dd-dd" at the end of `s`, or 0.
size_t monthDaySuffix(std::string_view s) {
    if (s.size() < 6) return 0;
    const size_t at = s.size() - 6;
    return s[at] == '-' && digitsAt(s, at + 1, 2) && s[at + 3] == '-' && digitsAt(s, at + 4, 2) ? 6 : 0;
}

// The six version and date suffixes, tried in this order; each gives the length of its match at the
// end of the name (0 for none).
size_t dateSuffix(std::string_view s) {  // -\d{8}$
    if (s.size() < 9) return 0;
    const size_t at = s.size() - 9;
    return s[at] == '-' && digitsAt(s, at + 1, 8) ? 9 : 0;
}
size_t isoDateSuffix(std::string_view s) {  // -\d{4}-\d{2}-\d{2}$
    if (s.size() < 11) return 0;
    const size_t at = s.size() - 11;
    return s[at] == '-' && digitsAt(s, at + 1, 4) && monthDaySuffix(s) ? 11 : 0;
}
size_t versionSuffix(std::string_view s) {  // -v\d+(\.\d+)?$
    // `i` ends at the first of the trailing digits. For "x-v2" it is 3, with "-v" just before it,
    // so the result is 4 - 1 = 3. For "x-v1.5" it stops after the dot, `k` then walks back over
    // the "1" to 3, and the result is 6 - 1 = 5.
    size_t i = s.size();
    while (i > 0 && FastText::isASCIIDigit(s[i - 1])) --i;
    if (i == s.size()) return 0;
    if (i >= 2 && s[i - 1] == 'v' && i >= 2 && s[i - 2] == '-') return s.size() - (i - 2);
    if (i == 0 || s[i - 1] != '.') return 0;
    size_t j = i - 1;  // the dot
    size_t k = j;
    while (k > 0 && FastText::isASCIIDigit(s[k - 1])) --k;
    if (k == j || k < 2 || s[k - 1] != 'v' || s[k - 2] != '-') return 0;
    return s.size() - (k - 2);
}
size_t wordSuffix(std::string_view s, std::string_view word, bool monthDay) {
    if (monthDay) {
        // The month and day go only together with the word: "-preview-05-20" gives 8 + 6 = 14,
        // while "-05-20" after some other word is left alone.
        if (const size_t md = monthDaySuffix(s)) {
            std::string_view head = s.substr(0, s.size() - md);
            if (head.ends_with(word)) return word.size() + md;
        }
    }
    return s.ends_with(word) ? word.size() : 0;
}
size_t latestSuffix(std::string_view s) { return wordSuffix(s, "-latest", false); }
size_t previewSuffix(std::string_view s) { return wordSuffix(s, "-preview", true); }
size_t expSuffix(std::string_view s) { return wordSuffix(s, "-exp", true); }

using SuffixRule = size_t (*)(std::string_view);
constexpr SuffixRule suffixRules[] = {dateSuffix, isoDateSuffix, versionSuffix, latestSuffix, previewSuffix, expSuffix};

// Each prefix is matched only at the start of the name, so "anthropic." does not match a name that
// begins with "us.anthropic.".
constexpr std::string_view vendorPrefixes[] = {"us.anthropic.", "eu.anthropic.", "apac.anthropic.", "anthropic.",
                                               "global.anthropic."};

struct Alias {
    std::string_view name, target;
};
constexpr Alias aliases[] = {{"gpt-5-codex", "gpt-5"},
                             {"o4-mini-high", "o4-mini"},
                             {"claude-3-5-sonnet", "claude-3-5-sonnet-20241022"},
                             {"sonnet", "claude-sonnet-4-5"},
                             {"opus", "claude-opus-4-1"}};

// The comparison is exact, so "Unknown" or a name of blanks still goes through the look-up.
bool noPrice(std::string_view model) { return model.empty() || model == "unknown"; }

}  // namespace

PricingTable::PricingTable() = default;

PricingTable::Map PricingTable::rowsMap(const Rows& rows) {
    Map map;
    map.reserve(rows.size());
    for (const auto& [name, n] : rows) {
        if (n.size() < 2) continue;
        // Keys must be lower-case, because `candidates` yields lower-case names. A missing cache
        // price becomes 0, which makes `ModelPrice::cost` fall back.
        map[asciiLowercased(name)] = ModelPrice{n[0], n[1], n.size() > 2 ? n[2] : 0, n.size() > 3 ? n[3] : 0};
    }
    return map;
}

// `base_` is filled before the body runs, so the refreshed file's prices replace the built-in ones
// of the same name.
PricingTable::PricingTable(const Rows& rows, const std::string& refreshedFile) : base_(rowsMap(rows)) {
    if (!refreshedFile.empty()) loadRefreshedSnapshot(refreshedFile);
}

PricingTable::Rows PricingTable::bundledRows() {
    Rows rows;
    rows.reserve(BundledPricing::rowCount);
    for (size_t i = 0; i < BundledPricing::rowCount; ++i) {
        const auto& r = BundledPricing::rows[i];
        rows.emplace_back(std::string(r.name), std::vector<double>{r.input, r.output, r.cacheRead, r.cacheWrite});
    }
    return rows;
}

PricingTable& PricingTable::shared() {
    // Built on the first call, which also reads the refreshed file; the language makes concurrent
    // first callers wait for that one construction.
    static PricingTable table(bundledRows(), refreshedFilePath());
    return table;
}

std::string PricingTable::refreshedFilePath() { return AppIdentity::supportPath() + "/pricing-refreshed.json"; }

std::string_view PricingTable::snapshotDate() { return BundledPricing::snapshotDate; }

// Goes from the most exact name to the loosest, since the first known one wins.
// "us.anthropic.claude-sonnet-4-20250514-v1:0" loses ":0", then the prefix, then "-v1", then the
// date, and is at last shortened to "claude-sonnet" and "claude".
std::vector<std::string> PricingTable::candidates(std::string_view model) {
    std::vector<std::string> out;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!model.empty() && isBlank(model.front())) model.remove_prefix(1);
    while (!model.empty() && isBlank(model.back())) model.remove_suffix(1);
    std::string work = asciiLowercased(model);
    out.push_back(work);

    // The cuts build on one another, each at the first such character still left. When nothing is
    // cut the same name is pushed twice, which the end of the method clears up.
    for (char cut : {'[', ':', '@'})
        if (size_t at = work.find(cut); at != std::string::npos) work.resize(at);
    out.push_back(work);

    if (size_t slash = work.rfind('/'); slash != std::string::npos) {
        work = work.substr(slash + 1);
        out.push_back(work);
    }

    for (std::string_view prefix : vendorPrefixes) {
        if (work.starts_with(prefix)) {
            work.erase(0, prefix.size());
            out.push_back(work);
        }
    }

    // Repeats until a whole round removes nothing, because one removal can uncover another: with
    // "-20250514-v1" the date rule matches only in the second round. Each removal shortens `work`,
    // so the loop ends.
    for (bool removed = true; removed;) {
        removed = false;
        for (SuffixRule rule : suffixRules) {
            if (size_t n = rule(work)) {
                work.resize(work.size() - n);
                out.push_back(work);
                removed = true;
            }
        }
    }

    // The target is added but `work` stays as it is, so the shortening below goes on from the
    // given name and not from the alias.
    for (const Alias& a : aliases)
        if (work == a.name) out.emplace_back(a.target);

    // Stops at a dash among the first four characters: "gpt-4o-mini" gives "gpt-4o", whose dash is
    // at 3, so a bare "gpt" is not tried.
    for (size_t dash; (dash = work.rfind('-')) != std::string::npos;) {
        if (dash < 4) break;
        work.resize(dash);
        out.push_back(work);
    }

    // The count is fixed first, so the dashed forms added here are not visited again. They are
    // tried after all the dotted and shortened names.
    const size_t count = out.size();
    for (size_t i = 0; i < count; ++i) {
        if (out[i].find('.') == std::string::npos) continue;
        // A copy is needed: `push_back` may move the vector's storage, which would leave a
        // reference into it dangling.
        std::string dashed = out[i];
        std::replace(dashed.begin(), dashed.end(), '.', '-');
        out.push_back(std::move(dashed));
    }

    std::vector<std::string> unique;
    unique.reserve(out.size());
    // Keeps the first of equal names, and with it the order of preference. The search covers only
    // `unique`, so strings already moved out of `out` are not read.
    for (auto& c : out)
        if (std::find(unique.begin(), unique.end(), c) == unique.end()) unique.push_back(std::move(c));
    return unique;
}

// The caller must hold `lock_`. An override beats a row only for the same candidate: a row under
// the full name wins over an override under a shortened one.
std::optional<ModelPrice> PricingTable::resolveLocked(std::string_view model) const {
    for (const auto& name : candidates(model)) {
        if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
        if (auto it = base_.find(name); it != base_.end()) return it->second;
    }
    return std::nullopt;
}

std::optional<ModelPrice> PricingTable::resolve(std::string_view model) const {
    std::lock_guard guard(lock_);
    return resolveLocked(model);
}

std::optional<ModelPrice> PricingTable::price(std::string_view model) const {
    if (noPrice(model)) return std::nullopt;
    // Held from the memory check to the `emplace`, so no change of prices can come between
    // resolving a name and remembering it; otherwise an outdated answer could be stored after
    // `changed` had cleared the memory.
    std::lock_guard guard(lock_);
    if (auto it = memo_.find(model); it != memo_.end()) return it->second;
    auto found = resolveLocked(model);
    memo_.emplace(std::string(model), found);
    return found;
}

std::optional<double> PricingTable::cost(const TokenUsage& tokens, std::string_view model) const {
    if (auto p = price(model)) return p->cost(tokens);
    return std::nullopt;
}

// The caller must hold `lock_`, which guards `memo_`, and must already have made its change. The
// counter is atomic so that `generation` can read it without the lock.
void PricingTable::changed() {
    memo_.clear();
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void PricingTable::setOverrides(const std::map<std::string, ModelPrice>& overrides) {
    std::lock_guard guard(lock_);
    overrides_.clear();
    // When two names fold to one, the later in the map's order stays.
    for (const auto& [name, p] : overrides) overrides_[asciiLowercased(name)] = p;
    changed();
}

size_t PricingTable::modelCount() const {
    std::lock_guard guard(lock_);
    return base_.size();
}

int PricingTable::applyDownload(int status, std::string_view body, const std::string& file) {
    if (status < 200 || status > 299)
        throw std::runtime_error("The price table's address answered HTTP " + std::to_string(status) + ".");
    auto read = PriceFile::parsePublic(body);
    if (!read) throw std::runtime_error("The downloaded price table isn't JSON.");
    // Returns before the write, so a table without usable prices leaves the existing file as it
    // was.
    if (read->prices.empty()) return 0;
    // The support folder is made by the first file written in it (no other missing folder is).
    if (std::filesystem::path(file).parent_path() == AppIdentity::supportPath()) AppIdentity::supportDirectory();
    // The file is written before the rows are touched, so a failed write throws with the table in
    // memory unchanged.
    if (auto error = FS::writeAtomically(file, PriceFile::encode(read->prices)))
        throw std::runtime_error("Couldn't save the new prices: " + error.message() + ".");
    // Read before the lock is taken, which keeps file work outside it.
    const auto date = fileDate(file);
    std::lock_guard guard(lock_);
    for (const auto& [name, p] : read->prices) base_[name] = p;
    refreshedDate_ = date;
    changed();
    return static_cast<int>(read->prices.size());
}

void PricingTable::loadRefreshedSnapshot(const std::string& file) {
    std::string text;
    // A true result means the read failed.
    if (FS::readWhole(file, text)) return;
    auto prices = PriceFile::decode(text);
    if (!prices) return;
    const auto date = fileDate(file);
    std::lock_guard guard(lock_);
    // Names are used as the file spells them; they match candidates because `encode` was given
    // names already lower-cased by `nameOf`.
    for (const auto& [name, p] : *prices) base_[name] = p;
    refreshedDate_ = date;
    changed();
}

std::optional<std::string> PricingTable::refreshedDate() const {
    std::lock_guard guard(lock_);
    return refreshedDate_;
}

void PricingTable::useBuiltIn(const Rows& rows, const std::string& file) {
    // An empty path skips the removal. The check comes before any change to the table, so a throw
    // leaves the rows as they were.
    if (!file.empty() && ::unlink(file.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("Couldn't remove the updated prices: " + std::string(std::strerror(errno)) + ".");
    // Built outside the lock, so other threads' look-ups wait only for the move.
    Map built = rowsMap(rows);
    std::lock_guard guard(lock_);
    base_ = std::move(built);
    refreshedDate_.reset();
    changed();
}

namespace {

// The one bucket rule, over any way of finding a model's price.
template <class PriceOf>
std::optional<double> costOf(const UsageBucket& bucket, PriceOf&& priceOf) {
    // A recorded cost of 0 counts as none, and the tokens are priced instead.
    if (bucket.recordedCost && *bucket.recordedCost > 0) return *bucket.recordedCost;
    if (auto p = priceOf(bucket.model)) return p->cost(bucket.tokens);
    return std::nullopt;
}

}  // namespace

std::optional<double> bucketCost(const UsageBucket& bucket, const PricingTable& pricing) {
    return costOf(bucket, [&](std::string_view model) { return pricing.price(model); });
}

namespace {

// Whether two model names are equal, compared in words in place of a call to memcmp: the pricer
// compares a name with every name it holds until one matches, for every bucket of a pass.
bool sameName(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    // A name under 8 bytes cannot fill one word, so it is compared byte by byte.
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }
    auto word = [](const char* p) {
        uint64_t w;
        // Copying the bytes allows a read from any address, where a cast pointer would need
        // alignment.
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    // The last word first: names that differ mostly differ in their version or date.
    if (word(x + n - 8) != word(y + n - 8)) return false;
    // Covers whole words from the front; the last-word check has already covered the tail. With 13
    // bytes this loop compares 0 to 7 and the check above 5 to 12.
    for (size_t i = 0; i + 8 <= n; i += 8)
        if (word(x + i) != word(y + i)) return false;
    return true;
}

}  // namespace

// Prices, misses included, are kept as long as this object lives, so a table change during a pass
// does not reach models already met. The reference returned by the inner function may dangle once
// `list_` grows, which is harmless because `costOf` copies the price at once.
std::optional<double> BucketPricer::operator()(const UsageBucket& bucket) {
    return costOf(bucket, [&](const std::string& model) -> const std::optional<ModelPrice>& {
        // A session's buckets mostly repeat the model of the one before, or take turns between its
        // models in one order slot after slot (each slot's buckets come by model name), which is
        // mostly the order the list met them in: the entry after the last one found is tried next.
        const size_t n = list_.size();
        if (last_ < n && sameName(list_[last_].first, model)) return list_[last_].second;
        // Wraps to the first entry after the last. With an empty list `next` is 0, and the bound
        // check fails.
        if (const size_t next = last_ + 1 < n ? last_ + 1 : 0; next < n && sameName(list_[next].first, model))
            return list_[last_ = next].second;
        for (size_t i = 0; i < n; ++i)
            if (sameName(list_[i].first, model)) return list_[last_ = i].second;
        // The first 16 names stay in the list for good; later ones go to `more_` and leave `last_`
        // where it was.
        if (list_.size() < listed) {
            last_ = list_.size();
            return list_.emplace_back(model, pricing_.price(model)).second;
        }
        auto it = more_.find(model);
        if (it == more_.end()) it = more_.emplace(model, pricing_.price(model)).first;
        return it->second;
    });
}

std::optional<SessionCost> sessionCost(const SessionSummary& session, const PricingTable& pricing) {
    if (session.recordedCost && *session.recordedCost > 0) return SessionCost{*session.recordedCost, false, false};
    if (session.usage.empty()) return std::nullopt;
    // A session names few models: look each up once, so that threads pricing many sessions at a
    // time meet at the table's lock once per model rather than once per bucket.
    std::vector<std::pair<std::string_view, std::optional<ModelPrice>>> seen;
    // The names are views into the session's buckets, which outlive this call. Prices are returned
    // by value, so growth of `seen` cannot invalidate them.
    auto priceOf = [&](std::string_view model) {
        for (const auto& [name, p] : seen)
            if (name == model) return p;
        return seen.emplace_back(model, pricing.price(model)).second;
    };
    double usd = 0;
    bool added = false, partial = false;
    for (const auto& b : session.usage) {
        if (auto c = costOf(b, priceOf)) {
            usd += *c;
            added = true;
        } else {
            const TokenUsage& t = b.tokens;
            // Sums the four kinds that `ModelPrice::cost` prices, so an unpriced bucket with none
            // of them does not make the result partial. Converting first keeps large counts from
            // overflowing an integer sum.
            if (double(t.input) + double(t.output) + double(t.cacheRead) + double(t.cacheWrite) > 0) partial = true;
        }
    }
    // A priced bucket with no tokens still counts as added, so the result can be a cost of 0
    // rather than none. Buckets costing 0.20 and 0.05 beside an unpriced one with tokens give
    // 0.25, estimated and partial.
    if (!added) return std::nullopt;
    return SessionCost{usd, true, partial};
}

}  // namespace ludrel
