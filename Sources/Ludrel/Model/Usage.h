#pragma once
// Token counts, 15-minute slots and the per-session usage accumulator that every reader feeds.

#include "Ludrel/Util/Coding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ludrel {

// Counts come from other programs' files, so sums saturate instead of wrapping (signed overflow
// would be undefined behaviour, and a wrapped total is worse than a pinned one).
template <class T>
constexpr T saturatingAdd(T a, T b) {
    T r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}
template <class T>
constexpr T saturatingSub(T a, T b) {
    T r;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

// Token counts of one or more model calls. Reasoning tokens are reported apart by the agents and are
// not part of `total`.
struct TokenUsage {
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;
    int64_t reasoning = 0;

    static const TokenUsage zero;

    int64_t total() const;
    int64_t promptSide() const;
    // True only when all five counts are 0; {input 5, output -5} is not zero usage.
    bool isZero() const;
    TokenUsage clampedNonNegative() const;

    TokenUsage& operator+=(const TokenUsage& o);
    friend TokenUsage operator+(TokenUsage a, const TokenUsage& b) { return a += b; }
    friend TokenUsage operator-(const TokenUsage& a, const TokenUsage& b);
    bool operator==(const TokenUsage&) const = default;

    void fields(Archive& ar);
};
inline constexpr TokenUsage TokenUsage::zero{};

// Time numbered in slots of 15 minutes: slot n begins n * 900 s after the epoch (UTC quarter hours).
namespace Slot {
inline constexpr int64_t seconds = 900;
// floor(t) / 900 truncated toward zero, clamped to the 32-bit range. Infinities clamp to the ends and
// NaN gives slot 0; callers that must not place such instants test `std::isfinite` themselves.
int32_t of(double instant);
double start(int32_t slot);
}  // namespace Slot

// The usage of one model in one slot.
struct UsageBucket {
    int32_t slot = 0;
    std::string model;
    TokenUsage tokens;
    int32_t requests = 0;
    std::optional<double> recordedCost;

    bool operator==(const UsageBucket&) const = default;
    void fields(Archive& ar);
};

// Gathers a session's usage while a reader parses its records; stored in the reader's resume state so
// that an incremental read goes on adding to the same buckets.
class UsageAccumulator {
public:
    UsageAccumulator() = default;

    // A call without a model name counts under "unknown"; a call without a time counts in the totals
    // but in no bucket (a time that is not finite is treated as no time).
    void add(const TokenUsage& tokens, const std::optional<std::string>& model = std::nullopt,
             std::optional<double> at = std::nullopt, std::optional<double> cost = std::nullopt,
             bool countRequest = true);
    // Takes back one earlier `add` with the same arguments (a call the agent wrote again with its
    // final counts): its tokens, cost and request leave the totals and its bucket, and a bucket
    // left with nothing is dropped.
    void retract(const TokenUsage& tokens, const std::optional<std::string>& model = std::nullopt,
                 std::optional<double> at = std::nullopt, std::optional<double> cost = std::nullopt,
                 bool countRequest = true);
    // Counts one use of a model without counting a request. Absent or empty names are ignored.
    void noteModel(const std::optional<std::string>& model);

    // Ascending by slot, then by model name.
    std::vector<UsageBucket> buckets() const;

    const TokenUsage& total() const { return total_; }
    int64_t requests() const { return requests_; }
    double recordedCost() const { return recordedCost_; }
    bool hasRecordedCost() const { return hasRecordedCost_; }
    const std::map<std::string, int64_t>& models() const { return models_; }

    void fields(Archive& ar);

private:
    // The bucket and the model count the last add() went to: a session's calls come mostly in the
    // same slot from the same model, and finding them again through the key cost more than the rest
    // of the add. Node addresses of both maps stay put as they grow; whatever removes or replaces
    // entries forgets them, and a copy or a move starts without them (the entries are another's).
    struct Last {
        UsageBucket* bucket = nullptr;
        std::pair<const std::string, int64_t>* model = nullptr;

        Last() = default;
        Last(const Last&) {}
        Last(Last&& o) noexcept { o.forget(); }
        Last& operator=(const Last&) {
            forget();
            return *this;
        }
        Last& operator=(Last&& o) noexcept {
            forget();
            o.forget();
            return *this;
        }
        void forget() {
            bucket = nullptr;
            model = nullptr;
        }
    };

    std::unordered_map<std::string, UsageBucket> map_;  // key: "<slot>|<model>"
    TokenUsage total_;
    int64_t requests_ = 0;
    double recordedCost_ = 0;
    bool hasRecordedCost_ = false;
    std::map<std::string, int64_t> models_;
    Last last_;
};

}  // namespace ludrel

template <>
struct std::hash<ludrel::TokenUsage> {
    size_t operator()(const ludrel::TokenUsage& v) const noexcept;
};
template <>
struct std::hash<ludrel::UsageBucket> {
    size_t operator()(const ludrel::UsageBucket& v) const noexcept;
};
