#pragma once
// Strict field reading for the updater's own records: unlike the loose getters, a value of the
// wrong type is an error that makes the whole record unreadable. A reader sets `bad` on the first
// error and the caller gives up when it is set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/JSON.h"

namespace ludrel::StrictJSON {

struct Reader {
    const JSONObject& object;
    bool bad = false;

    const JSONValue* present(std::string_view key) const {
        const JSONValue* v = object.find(key);
        return v && !v->isNull() ? v : nullptr;
    }
    std::string text(std::string_view key) {
        auto v = optText(key);
        if (!v) bad = true;
        return v.value_or(std::string());
    }
    std::optional<std::string> optText(std::string_view key) {
        const JSONValue* v = present(key);
        if (!v) return std::nullopt;
        if (!v->isString()) {
            bad = true;
            return std::nullopt;
        }
        return *v->string();
    }
    int64_t integer(std::string_view key) {
        auto v = optInteger(key);
        if (!v) bad = true;
        return v.value_or(0);
    }
    std::optional<int64_t> optInteger(std::string_view key) {
        const JSONValue* v = present(key);
        if (!v) return std::nullopt;
        if (v->kind() != JSONValue::Kind::integer) {
            bad = true;
            return std::nullopt;
        }
        return std::get<int64_t>(v->variant());
    }
    bool flag(std::string_view key) {
        const JSONValue* v = present(key);
        if (!v || !v->isBool()) {
            bad = true;
            return false;
        }
        return std::get<bool>(v->variant());
    }
    std::optional<bool> optFlag(std::string_view key) {
        const JSONValue* v = present(key);
        if (!v) return std::nullopt;
        if (!v->isBool()) {
            bad = true;
            return std::nullopt;
        }
        return std::get<bool>(v->variant());
    }
    // Present and of the right type, or absent; `require` turns absent into an error.
    const JSONValue* value(std::string_view key, bool require) {
        const JSONValue* v = present(key);
        if (!v && require) bad = true;
        return v;
    }
};

}  // namespace ludrel::StrictJSON
