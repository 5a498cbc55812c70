#pragma once
// A token count as an agent writes one: a JSON number that is whole, not negative and below 9e18. A
// text ("7777"), a fraction, a negative number or a boolean is no count; the forgiving getters of
// JSONObject and JSONView would read each of them as one, so counts are read through these instead.
//
// Nothing an agent's call used comes near 9e18 tokens: what sits there is a sentinel or a wrapped
// sum (9223372036854775807, the largest 64-bit number, or two of them added), and counted it would
// pin every total it joins at the top. Such a count is dropped and the record's other counts stay.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::TokenCount {

// The first number that is no count (the bound real numbers were already held to).
inline constexpr int64_t kLimit = 9'000'000'000'000'000'000;

// A whole number an agent gave (a database column, digits a reader parsed itself) as a count.
inline std::optional<int64_t> ofInteger(std::optional<int64_t> n) {
    if (!n || *n < 0 || *n >= kLimit) return std::nullopt;
    return n;
}

inline std::optional<int64_t> ofNumber(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 0 || *value != std::floor(*value) || *value >= 9e18)
        return std::nullopt;
    return static_cast<int64_t>(*value);
}

inline std::optional<int64_t> of(const JSONValue* value) {
    if (!value || !value->isNumber()) return std::nullopt;
    if (value->kind() == JSONValue::Kind::integer) return ofInteger(value->int_());
    return ofNumber(value->double_());
}

inline std::optional<int64_t> of(const JSONView& value) {
    if (!value.isNumber()) return std::nullopt;
    if (const std::optional<int64_t> n = value.int_(); n && static_cast<double>(*n) == *value.double_())
        return ofInteger(n);
    return ofNumber(value.double_());
}

// The member `key` of an object (a JSONObject or a JSONView) as a count.
inline std::optional<int64_t> member(const JSONObject& object, std::string_view key) { return of(object.find(key)); }
inline std::optional<int64_t> member(const JSONView& object, std::string_view key) { return of(object.find(key)); }

// A count, or a text of decimal digits that spells one (held to the same bound), for the agents
// whose counts have been seen written as texts (Claude Code's, Gemini's, Zed's). A fraction or a
// boolean is still none.
inline std::optional<int64_t> loose(const JSONValue* value) {
    if (value && value->string()) return ofInteger(value->int_());
    return of(value);
}
inline std::optional<int64_t> loose(const JSONView& value) {
    if (value.isString()) return ofInteger(value.int_());
    return of(value);
}
inline std::optional<int64_t> looseMember(const JSONObject& object, std::string_view key) { return loose(object.find(key)); }
inline std::optional<int64_t> looseMember(const JSONView& object, std::string_view key) { return loose(object.find(key)); }

// The first of `keys` whose member is a count (one agent writes "input", another "prompt").
template <class Object>
std::optional<int64_t> firstMember(const Object& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys)
        if (std::optional<int64_t> n = member(object, key)) return n;
    return std::nullopt;
}

// The record's total under the names agents give it: "total", "totalTokens" or "total_tokens".
template <class Object>
std::optional<int64_t> total(const Object& object) {
    return firstMember(object, {"total", "totalTokens", "total_tokens"});
}

// The counts of a record that gives a total and none of its split: the total counts as input, the
// one place a count of unknown kind can go (so an agent that writes only totals is not shown as
// having used nothing). A record with any split count keeps its split as it is.
inline TokenUsage withUnsplitTotal(TokenUsage split, std::optional<int64_t> total) {
    if (total && *total > 0 && split.input == 0 && split.output == 0 && split.cacheRead == 0 && split.cacheWrite == 0)
        split.input = *total;
    return split;
}

}  // namespace ludrel::TokenCount
