/*
 * Does the saturating arithmetic on token counts, maps instants to slots, and gathers calls into
 * one bucket per slot and model. add() updates the totals first and goes on to a bucket only when
 * the call has a finite time; it tries the entries remembered in last_ before it builds a key.
 * retract() and a reading fields() forget those entries before they touch the maps, since erasing
 * or replacing a node would leave the pointers dangling. The hash map has no order of its own, so
 * buckets() and a writing fields() each sort what they give out.
 */
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/HashMix.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ludrel {

// ---- TokenUsage ----

int64_t TokenUsage::total() const {
    // Each step saturates on its own, so the order shows once a sum has hit the limit: maximum + 1
    // - 1 gives maximum - 1.
    return saturatingAdd(saturatingAdd(saturatingAdd(input, output), cacheRead), cacheWrite);
}

int64_t TokenUsage::promptSide() const { return saturatingAdd(saturatingAdd(input, cacheRead), cacheWrite); }

bool TokenUsage::isZero() const {
    return input == 0 && output == 0 && cacheRead == 0 && cacheWrite == 0 && reasoning == 0;
}

TokenUsage TokenUsage::clampedNonNegative() const {
    // Values go to the fields by position, so this order must follow the declaration order in the
    // struct.
    return {std::max<int64_t>(input, 0), std::max<int64_t>(output, 0), std::max<int64_t>(cacheRead, 0),
            std::max<int64_t>(cacheWrite, 0), std::max<int64_t>(reasoning, 0)};
}

TokenUsage& TokenUsage::operator+=(const TokenUsage& o) {
    input = saturatingAdd(input, o.input);
    output = saturatingAdd(output, o.output);
    cacheRead = saturatingAdd(cacheRead, o.cacheRead);
    cacheWrite = saturatingAdd(cacheWrite, o.cacheWrite);
    reasoning = saturatingAdd(reasoning, o.reasoning);
    return *this;
}

TokenUsage operator-(const TokenUsage& a, const TokenUsage& b) {
    return {saturatingSub(a.input, b.input), saturatingSub(a.output, b.output),
            saturatingSub(a.cacheRead, b.cacheRead), saturatingSub(a.cacheWrite, b.cacheWrite),
            saturatingSub(a.reasoning, b.reasoning)};
}

void TokenUsage::fields(Archive& ar) {
    ar("input", input);
    ar("output", output);
    ar("cacheRead", cacheRead);
    ar("cacheWrite", cacheWrite);
    ar("reasoning", reasoning);
}

// ---- Slot ----

int32_t Slot::of(double instant) {
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    if (std::isnan(instant)) return 0;
    const double whole = std::floor(instant);
    // Beyond the 64-bit range the quotient is far outside 32 bits anyway; converting such a double to
    // an integer would be undefined.
    if (whole >= 9.2e18) return hi;
    if (whole <= -9.2e18) return lo;
    // 1799.9 floors to 1799 and gives slot 1; -1 gives slot 0 and -900 gives slot -1, as integer
    // division drops the remainder towards zero.
    const int64_t q = static_cast<int64_t>(whole) / seconds;
    if (q < lo) return lo;
    if (q > hi) return hi;
    return static_cast<int32_t>(q);
}

// The product is taken in 64 bits: the highest slot times 900 is about 1.9e12, past the 32-bit
// range but exact in a double.
double Slot::start(int32_t slot) { return static_cast<double>(static_cast<int64_t>(slot) * seconds); }

// ---- UsageBucket ----

void UsageBucket::fields(Archive& ar) {
    ar("slot", slot);
    ar("model", model);
    ar("tokens", tokens);
    ar("requests", requests);
    ar("recordedCost", recordedCost);
}

// ---- UsageAccumulator ----

void UsageAccumulator::add(const TokenUsage& tokens, const std::optional<std::string>& model,
                           std::optional<double> at, std::optional<double> cost, bool countRequest) {
    static const std::string unknown = "unknown";
    const std::string& m = model && !model->empty() ? *model : unknown;
    total_ += tokens;
    if (countRequest) {
        requests_ = saturatingAdd<int64_t>(requests_, 1);
        // try_emplace leaves an existing count as it is and starts a new one at 0, so the addition
        // below serves both cases.
        if (!last_.model || last_.model->first != m) last_.model = &*models_.try_emplace(m, 0).first;
        int64_t& n = last_.model->second;
        n = saturatingAdd<int64_t>(n, 1);
    }
    if (cost) {
        // A cost of 0 still sets the flag, which keeps a recorded zero apart from no recorded
        // cost.
        recordedCost_ += *cost;
        hasRecordedCost_ = true;
    }
    if (!at || !std::isfinite(*at)) return;

    const int32_t slot = Slot::of(*at);
    auto addTo = [&](UsageBucket& b) {
        b.tokens += tokens;
        if (countRequest) b.requests = saturatingAdd<int32_t>(b.requests, 1);
        if (cost) b.recordedCost = b.recordedCost.value_or(0) + *cost;
    };
    // The key "<slot>|<model>" is made of the two, so the bucket of the same two is the same one.
    if (UsageBucket* b = last_.bucket; b && b->slot == slot && b->model == m) {
        addTo(*b);
        return;
    }
    // The key in the thread's own memory: every billed reply looks one up, and nearly always finds it.
    thread_local std::string key;
    // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars cannot run out of
    // room.
    char digits[16];
    // A call at 1800 s from model "m" gets the key "2|m".
    key.assign(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, slot).ptr - digits));
    key += '|';
    key += m;
    auto it = map_.find(key);
    if (it != map_.end()) addTo(it->second);
    else it = map_.emplace(key, UsageBucket{slot, m, tokens, countRequest ? 1 : 0, cost}).first;
    last_.bucket = &it->second;
}

void UsageAccumulator::retract(const TokenUsage& tokens, const std::optional<std::string>& model,
                               std::optional<double> at, std::optional<double> cost, bool countRequest) {
    static const std::string unknown = "unknown";
    const std::string& m = model && !model->empty() ? *model : unknown;
    last_.forget();
    total_ = total_ - tokens;
    if (countRequest) {
        requests_ = std::max<int64_t>(0, saturatingSub<int64_t>(requests_, 1));
        // The decrement sits in the condition: a count of 1 drops to 0 and the entry is erased, a
        // count of 2 becomes 1 and stays.
        if (auto it = models_.find(m); it != models_.end() && --it->second <= 0) models_.erase(it);
    }
    if (cost) recordedCost_ -= *cost;
    if (!at || !std::isfinite(*at)) return;
    // Must spell the key as add() does, or the bucket is not found and keeps the tokens.
    auto it = map_.find(std::to_string(Slot::of(*at)) + "|" + m);
    if (it == map_.end()) return;
    UsageBucket& b = it->second;
    b.tokens = b.tokens - tokens;
    if (countRequest && b.requests > 0) --b.requests;
    if (cost && b.recordedCost) *b.recordedCost -= *cost;
    // Any cost left in the bucket goes with it: subtracting doubles need not end at exactly 0, so
    // the cost is no test of emptiness.
    if (b.requests == 0 && b.tokens.isZero()) map_.erase(it);
}

void UsageAccumulator::noteModel(const std::optional<std::string>& model) {
    if (!model || model->empty()) return;
    // operator[] starts an unseen model at 0. Inserting into a std::map moves no node, so
    // last_.model stays valid.
    int64_t& n = models_[*model];
    n = saturatingAdd<int64_t>(n, 1);
}

std::vector<UsageBucket> UsageAccumulator::buckets() const {
    std::vector<UsageBucket> out;
    out.reserve(map_.size());
    for (const auto& [key, bucket] : map_) out.push_back(bucket);
    std::sort(out.begin(), out.end(), [](const UsageBucket& a, const UsageBucket& b) {
        if (a.slot != b.slot) return a.slot < b.slot;
        return a.model < b.model;
    });
    return out;
}

void UsageAccumulator::fields(Archive& ar) {
    // A reading replaces both maps, or leaves them half read when it fails.
    if (ar.reading()) last_.forget();
    std::map<std::string, UsageBucket> sorted;
    if (ar.reading()) {
        ar("map", sorted);
    } else {
        // In key order, as a std::map of the buckets would be written, without copying them.
        std::vector<const std::pair<const std::string, UsageBucket>*> order;
        order.reserve(map_.size());
        for (const auto& bucket : map_) order.push_back(&bucket);
        // Text order, not slot order: "10|m" comes before "9|m", unlike in buckets().
        std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        ar.writeDict(
            "map", order.size(), [&](std::size_t i) -> const std::string& { return order[i]->first; },
            [&](std::size_t i) -> const UsageBucket& { return order[i]->second; });
    }
    ar("total", total_);
    ar("requests", requests_);
    ar("recordedCost", recordedCost_);
    ar("hasRecordedCost", hasRecordedCost_);
    ar("models", models_);
    if (ar.reading()) map_ = std::unordered_map<std::string, UsageBucket>(sorted.begin(), sorted.end());
}

}  // namespace ludrel

size_t std::hash<ludrel::TokenUsage>::operator()(const ludrel::TokenUsage& v) const noexcept {
    std::hash<int64_t> h;
    size_t s = h(v.input);
    s = ludrel::hashMix(s, h(v.output));
    s = ludrel::hashMix(s, h(v.cacheRead));
    s = ludrel::hashMix(s, h(v.cacheWrite));
    return ludrel::hashMix(s, h(v.reasoning));
}

size_t std::hash<ludrel::UsageBucket>::operator()(const ludrel::UsageBucket& v) const noexcept {
    size_t s = std::hash<int32_t>()(v.slot);
    s = ludrel::hashMix(s, std::hash<std::string>()(v.model));
    s = ludrel::hashMix(s, std::hash<ludrel::TokenUsage>()(v.tokens));
    s = ludrel::hashMix(s, std::hash<int32_t>()(v.requests));
    // An absent cost hashes as a fixed number; equality holds it different from every present
    // cost, 0 included.
    s = ludrel::hashMix(s, v.recordedCost ? std::hash<double>()(*v.recordedCost) : size_t(0x5bd1e995));
    return s;
}
