#pragma once
// A token count as an agent writes one: a JSON number that is whole and not negative. A text
// ("7777"), a fraction, a negative number or a boolean is no count; the forgiving getters of
// JSONObject and JSONView would read each of them as one, so counts are read through these instead.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::TokenCount {

inline std::optional<int64_t> ofNumber(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 0 || *value != std::floor(*value) || *value >= 9.2e18)
        return std::nullopt;
    return static_cast<int64_t>(*value);
}

inline std::optional<int64_t> of(const JSONValue* value) {
    if (!value || !value->isNumber()) return std::nullopt;
    if (value->kind() == JSONValue::Kind::integer) {
        const int64_t n = *value->int_();
        return n >= 0 ? std::optional<int64_t>(n) : std::nullopt;
    }
    return ofNumber(value->double_());
}

inline std::optional<int64_t> of(const JSONView& value) {
    if (!value.isNumber()) return std::nullopt;
    if (const std::optional<int64_t> n = value.int_(); n && static_cast<double>(*n) == *value.double_())
        return *n >= 0 ? n : std::nullopt;
    return ofNumber(value.double_());
}

// The member `key` of an object (a JSONObject or a JSONView) as a count.
inline std::optional<int64_t> member(const JSONObject& object, std::string_view key) { return of(object.find(key)); }
inline std::optional<int64_t> member(const JSONView& object, std::string_view key) { return of(object.find(key)); }

}  // namespace ludrel::TokenCount
