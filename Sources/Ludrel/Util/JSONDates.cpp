/*
 * Turns a scalar into the date reader's variant by its kind, the view overload handing numbers and
 * flags on to the pointer one.
 */
#include "Ludrel/Util/JSONDates.h"

namespace ludrel::DateParse {

Value value(const JSONValue* v) {
    if (!v) return std::monostate{};
    switch (v->kind()) {
    case JSONValue::Kind::boolean: return std::get<bool>(v->variant());
    case JSONValue::Kind::integer: return std::get<int64_t>(v->variant());
    case JSONValue::Kind::unsignedInteger: return std::get<uint64_t>(v->variant());
    case JSONValue::Kind::number: return std::get<double>(v->variant());
    // Borrows the characters of `*v`, which must outlive the result.
    case JSONValue::Kind::string: return std::string_view(*v->string());
    default: return std::monostate{};
    }
}

Value value(const JSONView& v) {
    if (!v || v.isObject() || v.isArray() || v.isNull()) return std::monostate{};
    // Text has to return here: through the local copy below, the result would point into a string
    // destroyed on return.
    if (auto s = v.strView()) return *s;
    // Numbers and flags hold no text, so their loose copy may go.
    const std::optional<JSONValue> scalar = v.loose();
    return value(scalar ? &*scalar : nullptr);
}

}  // namespace ludrel::DateParse
