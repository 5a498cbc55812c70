/*
 * Reads values out of a parsed simdjson document without building a loose tree. JSONLine::parse
 * turns one line into a view of its top-level object, and the getters then walk that document in
 * place. A view holds the raw bytes of a simdjson element, which JSONViewAccess packs and unpacks,
 * plus a presence flag that must be tested before the bytes are used. Conversions between kinds go
 * through scalar() and JSONValue, so views and loose values agree. Parsers and buffers are per
 * thread, and a new parse with the same parser ends the views of the previous one.
 */
#include "Ludrel/Util/JSONView.h"

#include <simdjson.h>

#include <type_traits>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Ludrel/Util/JSONElement.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel {

using simdjson::dom::element;
using simdjson::dom::element_type;

// JSONView stores the element in 16 opaque bytes aligned to 8 and moves it with memcpy. Should a
// simdjson upgrade make the element larger or give it a non-trivial copy, this stops the build
// instead of corrupting views.
static_assert(sizeof(element) <= 16 && alignof(element) <= 8 && std::is_trivially_copyable_v<element>);

struct JSONViewAccess {
    static JSONView make(const element& e) {
        JSONView v;
        std::memcpy(v.element_, &e, sizeof(element));
        v.present_ = true;
        return v;
    }
    // Check present_ first: an absent view holds zeroed bytes, which lead to no document.
    static element of(const JSONView& v) {
        element e;
        std::memcpy(static_cast<void*>(&e), v.element_, sizeof(element));
        return e;
    }
};

namespace {
element el(const JSONView& v) { return JSONViewAccess::of(v); }
// Keys are short and most that are not wanted differ in length or in their first byte.
inline bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && std::memcmp(a.data(), b.data(), a.size()) == 0));
}
// Copies: a range-for over `get_object().value_unsafe()` would walk a temporary that is gone.
simdjson::dom::object objectOf(const JSONView& v) { return el(v).get_object().value_unsafe(); }
// value_unsafe skips the type check, so callers test isArray() before this and isObject() before
// objectOf.
simdjson::dom::array arrayOf(const JSONView& v) { return el(v).get_array().value_unsafe(); }
}  // namespace

bool JSONView::isObject() const { return present_ && el(*this).type() == element_type::OBJECT; }
bool JSONView::isArray() const { return present_ && el(*this).type() == element_type::ARRAY; }
bool JSONView::isString() const { return present_ && el(*this).type() == element_type::STRING; }
bool JSONView::isNull() const { return present_ && el(*this).type() == element_type::NULL_VALUE; }

// simdjson reports UINT64 just for whole numbers above the int64 maximum, so 9223372036854775808
// is a number but no integer here.
bool JSONView::isInteger() const { return present_ && el(*this).type() == element_type::INT64; }

bool JSONView::isNumber() const {
    if (!present_) return false;
    const element_type t = el(*this).type();
    return t == element_type::INT64 || t == element_type::UINT64 || t == element_type::DOUBLE;
}

// A member fills the first slot whose key matches, and a later member of the same name overwrites
// it, which keeps the last value. Slots without a match are left as the caller initialised them.
void JSONView::pick(const std::string_view* keys, size_t count, JSONView* out) const {
    if (!isObject()) return;
    // Most members of a record are none of the keys and differ from all of them in length: a set
    // of the keys' lengths passes those over at one test each.
    uint64_t lengths = 0;
    // Bit n stands for a key of n bytes: keys "id" and "type" give binary 10100, so a member named
    // "usage" (5 bytes) is skipped at once. A shift by 64 or more would be undefined, so longer
    // keys set no bit and longer members go straight to the comparison.
    for (size_t i = 0; i < count; ++i) lengths |= keys[i].size() < 64 ? uint64_t{1} << keys[i].size() : 0;
    for (auto member : objectOf(*this)) {
        const size_t n = member.key.size();
        if (n < 64 && !(lengths >> n & 1)) continue;
        for (size_t i = 0; i < count; ++i)
            if (sameKey(member.key, keys[i])) {
                out[i] = JSONViewAccess::make(member.value);
                break;
            }
    }
}

// A plain function pointer and a context keep simdjson out of the header's templates. The callback
// must not start a parse with the parser that owns this view, since that would replace the
// document being walked.
void JSONView::visitMembers(void (*f)(void*, std::string_view, JSONView), void* context) const {
    if (!isObject()) return;
    for (auto member : objectOf(*this)) f(context, member.key, JSONViewAccess::make(member.value));
}

// simdjson keeps this count in 24 bits and saturates it at 0xFFFFFF, so a larger array reports
// 16777215.
size_t JSONView::size() const { return isArray() ? arrayOf(*this).size() : 0; }

void JSONView::visitElements(void (*f)(void*, JSONView), void* context) const {
    if (!isArray()) return;
    for (element x : arrayOf(*this)) f(context, JSONViewAccess::make(x));
}

// Objects, arrays and null give nothing, so number and flag getters built on this are absent for
// them.
std::optional<JSONValue> JSONView::scalar() const {
    if (!present_) return std::nullopt;
    switch (el(*this).type()) {
    case element_type::INT64: return JSONValue(static_cast<long long>(el(*this).get_int64().value_unsafe()));
    case element_type::UINT64: return JSONValue(static_cast<unsigned long long>(el(*this).get_uint64().value_unsafe()));
    case element_type::DOUBLE: return JSONValue(el(*this).get_double().value_unsafe());
    case element_type::BOOL: return JSONValue(el(*this).get_bool().value_unsafe());
    case element_type::STRING: return JSONValue(el(*this).get_string().value_unsafe());
    default: return std::nullopt;
    }
}

// The result points into the parser's document and ends with it; str() and nonEmpty() copy, so
// theirs outlive the next parse.
std::optional<std::string_view> JSONView::strView() const {
    if (!isString()) return std::nullopt;
    return el(*this).get_string().value_unsafe();
}

std::optional<std::string> JSONView::str() const {
    auto s = strView();
    if (!s) return std::nullopt;
    return std::string(*s);
}

std::optional<std::string> JSONView::nonEmpty() const {
    auto s = strView();
    if (!s || s->empty()) return std::nullopt;
    return std::string(*s);
}

// An INT64 element is returned directly, without building a JSONValue; other kinds take
// JSONValue's conversion rules.
std::optional<int64_t> JSONView::int_() const {
    if (present_ && el(*this).type() == element_type::INT64) return el(*this).get_int64().value_unsafe();
    auto v = scalar();
    return v ? v->int_() : std::nullopt;
}

std::optional<double> JSONView::double_() const {
    auto v = scalar();
    return v ? v->double_() : std::nullopt;
}

std::optional<bool> JSONView::bool_() const {
    if (present_ && el(*this).type() == element_type::BOOL) return el(*this).get_bool().value_unsafe();
    auto v = scalar();
    return v ? v->bool_() : std::nullopt;
}

// The loop runs to the end even after a match, because a repeated key keeps its last value:
// {"a":1,"a":2} gives 2 for "a".
JSONView JSONView::find(std::string_view key) const {
    JSONView found;
    if (!isObject()) return found;
    for (auto member : objectOf(*this))
        if (sameKey(member.key, key)) found = JSONViewAccess::make(member.value);
    return found;
}

bool JSONView::empty() const {
    if (!isObject()) return true;
    // Both iterators come from this one copy; comparing them answers without counting members.
    const simdjson::dom::object o = objectOf(*this);
    return o.begin() == o.end();
}

JSONView JSONView::dict(std::string_view key) const {
    JSONView v = find(key);
    return v.isObject() ? v : JSONView();
}

JSONView JSONView::arr(std::string_view key) const {
    JSONView v = find(key);
    return v.isArray() ? v : JSONView();
}

std::optional<JSONValue> JSONView::loose() const {
    if (!present_) return std::nullopt;
    return JSONElement::loose(el(*this));
}

std::optional<JSONObject> JSONView::looseObject() const {
    if (!isObject()) return std::nullopt;
    // The tree is a local of this call, so its object can be moved out instead of copied again.
    JSONValue value = JSONElement::loose(el(*this));
    return std::move(*value.object());
}

namespace JSONLine {

namespace {

// 64 MiB: the size above which a thread's parser or copy buffer is replaced at its next use.
constexpr size_t kKeepBytes = size_t(64) << 20;

simdjson::dom::parser& lineParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// A padded copy of bytes that come without padding, reused per thread.
std::string_view paddedCopy(std::string_view bytes) {
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    const size_t need = bytes.size() + JSONText::kPadding;
    // Allocates when the buffer is too small, or when an earlier huge line left it over the limit.
    // The smallest allocation is 64 KiB, so a run of short lines shares one buffer.
    if (need > capacity || capacity > kKeepBytes) {
        capacity = std::max(need, size_t(64) << 10);
        buffer.reset(new char[capacity]);
    }
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    std::memset(buffer.get() + bytes.size(), 0, JSONText::kPadding);
    return std::string_view(buffer.get(), bytes.size());
}

std::optional<JSONView> rootObject(const simdjson::dom::element& root) {
    if (root.type() != element_type::OBJECT) return std::nullopt;
    return JSONViewAccess::make(root);
}

}  // namespace

// Tries the fast parser first and the loose reader just for the errors it can repair. The parser
// is the thread's own, so views from the previous call end here.
std::optional<JSONView> parse(std::string_view line, bool padded) {
    if (line.empty()) return std::nullopt;
    simdjson::dom::parser& parser = lineParser();
    // A parser that once met a huge document keeps its buffers; don't hold them per thread.
    if (parser.capacity() > kKeepBytes) parser = simdjson::dom::parser();
    const std::string_view bytes = padded ? line : paddedCopy(line);
    // The false tells simdjson not to make a padded copy itself; it may read beyond the end of the
    // bytes, hence the padding demanded above.
    auto result = parser.parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
    if (!result.error()) return rootObject(result.value_unsafe());
    const auto code = result.error();
    // Other errors, such as broken syntax, mean the line is given up without the cost of a second
    // reading.
    if (code != simdjson::NUMBER_ERROR && code != simdjson::STRING_ERROR && code != simdjson::UTF8_ERROR)
        return std::nullopt;
    // Texts the fast parser refuses but the loose reader takes, handed over again in its clean form.
    std::optional<JSONObject> loose = JSONL::object(line);
    if (!loose) return std::nullopt;
    thread_local simdjson::padded_string clean;
    clean = simdjson::padded_string(JSONText::compact(JSONValue(std::move(*loose))));
    auto again = parser.parse(clean);
    if (again.error()) return std::nullopt;
    return rootObject(again.value_unsafe());
}

// Accepts a top-level value of any kind, unlike parse, and has no second attempt through the loose
// reader.
std::optional<JSONView> parseNested(std::string_view text) {
    thread_local simdjson::dom::parser parser;
    thread_local simdjson::padded_string padded;
    if (parser.capacity() > kKeepBytes) parser = simdjson::dom::parser();
    padded = simdjson::padded_string(text);
    auto result = parser.parse(padded);
    if (result.error()) return std::nullopt;
    return JSONViewAccess::make(result.value_unsafe());
}

}  // namespace JSONLine

}  // namespace ludrel
