/*
 * Splits running token totals into the usage each event adds. The factory reads raw counts from a
 * payload, delta weighs them against previousTotal and moves it forward, and normalized recasts a
 * raw usage as counts that do not overlap. previousTotal is the meter's only state, so payloads
 * must arrive in log order. absorb moves it without reporting any usage.
 */
#include "Ludrel/Providers/Codex/CodexTokenMeter.h"

#include <algorithm>

namespace ludrel {

std::optional<CodexRawUsage> CodexRawUsage::from(const JSONObject* object) {
    if (!object) return std::nullopt;
    return from([&](std::string_view key) { return object->contains(key); },
                [&](std::string_view key) { return object->int_(key); });
}

// A count that fell gives 0, not a negative amount, and the saturating subtraction keeps extreme
// values from overflowing.
static int64_t positiveDifference(int64_t a, int64_t b) {
    return std::max<int64_t>(saturatingSub(a, b), 0);
}

CodexRawUsage CodexRawUsage::minus(const std::optional<CodexRawUsage>& other) const {
    if (!other) return *this;
    CodexRawUsage d;
    d.input = positiveDifference(input, other->input);
    d.cached = positiveDifference(cached, other->cached);
    d.cacheWrite = positiveDifference(cacheWrite, other->cacheWrite);
    d.output = positiveDifference(output, other->output);
    d.reasoning = positiveDifference(reasoning, other->reasoning);
    d.total = positiveDifference(total, other->total);
    return d;
}

// Each cap relies on the one before it. Input 100, cached 80, cacheWrite 30, output 20, reasoning
// 25 give cacheRead 80, cacheWrite 20 (all that is left), input 0, output 20 and reasoning 20. The
// three input parts thus add up to the raw input.
TokenUsage CodexRawUsage::normalized() const {
    const int64_t i = std::max<int64_t>(input, 0);
    const int64_t c = std::min(std::max<int64_t>(cached, 0), i);
    const int64_t rest = i - c;
    const int64_t w = std::min(std::max<int64_t>(cacheWrite, 0), rest);
    const int64_t o = std::max<int64_t>(output, 0);
    TokenUsage t;
    t.input = rest - w;
    t.cacheRead = c;
    t.cacheWrite = w;
    t.output = o;
    t.reasoning = std::min(std::max<int64_t>(reasoning, 0), o);
    return t;
}

void CodexRawUsage::fields(Archive& ar) {
    ar("input", input);
    ar("cached", cached);
    ar("cacheWrite", cacheWrite);
    ar("output", output);
    ar("reasoning", reasoning);
    ar("total", total);
}

void CodexTokenMeter::absorb(const JSONObject& payload) {
    const JSONObject* info = payload.dict("info");
    if (!info) return;
    if (auto total = CodexRawUsage::from(info->dict("total_token_usage"))) previousTotal = *total;
}

std::optional<CodexRawUsage> CodexTokenMeter::delta(const JSONObject& payload) {
    if (const JSONObject* info = payload.dict("info"))
        return delta(true, CodexRawUsage::from(info->dict("total_token_usage")), CodexRawUsage::from(info->dict("last_token_usage")),
                     std::nullopt);
    return delta(false, std::nullopt, std::nullopt, CodexRawUsage::from(&payload));
}

std::optional<CodexRawUsage> CodexTokenMeter::delta(bool hasInfo, const std::optional<CodexRawUsage>& total,
                                                    const std::optional<CodexRawUsage>& last,
                                                    const std::optional<CodexRawUsage>& flat) {
    if (hasInfo) {
        std::optional<CodexRawUsage> result;
        if (total) {
            // This test must come before `last` is looked at: a repeated event may carry the same
            // last usage again, which would then be counted twice.
            if (previousTotal && *previousTotal == *total) return std::nullopt;
            result = last ? *last : total->minus(previousTotal);
            // Moved even when `last` gave the result or the result counts nothing, so a later
            // event with only a total is measured from here. From input 100 to 130 without `last`
            // gives 30.
            previousTotal = *total;
        } else {
            if (!last) return std::nullopt;
            result = *last;
        }
        if (!result->counts()) return std::nullopt;
        return result;
    }
    // Counts outside "info" are taken as they are and leave previousTotal alone.
    if (flat && flat->counts()) return flat;
    return std::nullopt;
}

void CodexTokenMeter::fields(Archive& ar) { ar("previousTotal", previousTotal); }

void CodexUsageRecord::fields(Archive& ar) {
    ar("responseID", responseID);
    ar("model", model);
    ar("usage", usage);
    ar("threadUsage", threadUsage);
    ar("at", at);
}

}  // namespace ludrel
