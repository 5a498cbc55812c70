/*
 * Turns JSON text into trees of JSONValue, gives forgiving typed access to them, and writes them
 * back as indented, compact or descriptive text. Parsing meets in parseWith: a simdjson parser
 * kept per thread builds a document that fromElement copies into owned values, while a number or
 * string error sends the same bytes to LenientReader. Both routes pass object members through
 * JSONObject::fromMembers, which sorts them by key and lets the last duplicate win; find, set,
 * erase and equality rely on that order. The typed getters answer a missing key or an
 * unconvertible value with nullopt, null or an empty list. Output comes from one recursive Writer,
 * whose strict mode can refuse a tree, upon which the pretty functions fall back to describe.
 */
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/JSONElement.h"

#include <simdjson.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>

namespace ludrel {

// parseWith tells simdjson that the padding is already there, and simdjson may read that far past
// the text. With a smaller kPadding those reads would leave the buffer that parse allocates.
static_assert(JSONText::kPadding >= simdjson::SIMDJSON_PADDING);

// ---------------------------------------------------------------- escapes

char JSONText::escapedByte(char letter) {
    // Zero can stand for "not a one-letter escape" because none of these escapes yields a NUL
    // byte. The letter u also ends up at zero, so a caller has to handle it separately, as
    // LenientReader::string does.
    switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
    }
}

// Reads exactly four hex digits starting at `at`, in either letter case; fewer than four left, or
// another character among them, gives nullopt. "00e9" gives 0xE9.
std::optional<uint32_t> JSONText::hex4(std::string_view s, size_t at) {
    // The first test must come first: with `at` past the end, the unsigned subtraction would wrap
    // to a huge number and pass the second.
    if (at > s.size() || s.size() - at < 4) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = s[i];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}

void JSONText::appendUTF8(std::string& out, uint32_t cp) {
    // Four bytes hold the longest UTF-8 sequence; the count putUTF8 returns decides how many of
    // them are appended.
    char bytes[4];
    out.append(bytes, putUTF8(bytes, cp));
}

// ---------------------------------------------------------------- JSONObject

namespace {
// Compares a member with a bare string_view, so the binary searches need not build a std::string
// for the key.
struct KeyLess {
    bool operator()(const JSONObject::Member& m, std::string_view k) const { return std::string_view(m.first) < k; }
};
}  // namespace

// The elements of an initializer_list are const, so they are copied into a vector that fromMembers
// can then reorder and move from.
JSONObject::JSONObject(std::initializer_list<Member> members)
    : JSONObject(fromMembers(std::vector<Member>(members))) {}

// Establishes the invariant of members_: ascending by key, each key once. For b:1, a:2, a:3 the
// sort gives a:2, a:3, b:1, and the pass after it leaves a:3, b:1. Both sorts have to be stable,
// since the later of two equal keys can win only if they keep their input order.
JSONObject JSONObject::fromMembers(std::vector<Member>&& members) {
    JSONObject out;
    out.members_ = std::move(members);
    auto& m = out.members_;
    const auto less = [](const Member& a, const Member& b) { return a.first < b.first; };
    if (std::is_sorted(m.begin(), m.end(), less)) {
        // Usual case for texts we write ourselves; still drop repeated keys below.
    } else if (m.size() <= 24) {
        // Stable insertion sort: objects are small and this beats the allocation of stable_sort.
        for (size_t i = 1; i < m.size(); ++i) {
            // Finds the insertion point by walking back over strictly greater keys, so an equal
            // key stays in front of the newer one.
            size_t j = i;
            while (j > 0 && m[i].first < m[j - 1].first) --j;
            // Moves member i down to slot j and shifts those between up by one, by moves rather
            // than copies.
            if (j != i) std::rotate(m.begin() + j, m.begin() + i, m.begin() + i + 1);
        }
    } else {
        std::stable_sort(m.begin(), m.end(), less);
    }
    // Equal keys are now adjacent in text order; the last one wins.
    size_t w = 0;
    // Compacts in place: w never passes r, so a member is read before its slot can be overwritten.
    // A member whose right neighbour has the same key is skipped, which leaves the last of each
    // run.
    for (size_t r = 0; r < m.size(); ++r) {
        if (r + 1 < m.size() && m[r + 1].first == m[r].first) continue;
        if (w != r) m[w] = std::move(m[r]);
        ++w;
    }
    m.resize(w);
    return out;
}

// Binary search, valid because of the order fromMembers and set keep. The pointer refers into the
// member vector, so a later set that inserts, or an erase, can leave it dangling. A member holding
// JSON null is found and gives a non-null pointer.
const JSONValue* JSONObject::find(std::string_view key) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
    if (it == members_.end() || it->first != key) return nullptr;
    return &it->second;
}

// Replaces the value of a present key, or inserts at the position the search returned, which keeps
// the members sorted and unique. The key is moved from only after the search and the comparison
// are done with it.
void JSONObject::set(std::string key, JSONValue value) {
    auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), KeyLess{});
    if (it != members_.end() && it->first == key) it->second = std::move(value);
    else members_.emplace(it, std::move(key), std::move(value));
}

bool JSONObject::erase(std::string_view key) {
    auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
    if (it == members_.end() || it->first != key) return false;
    members_.erase(it);
    return true;
}

// Members are kept in key order on both sides, so two objects compare equal whatever order their
// texts listed the keys in.
bool JSONObject::operator==(const JSONObject& other) const { return members_ == other.members_; }

// A copy of the text. Numbers and booleans are not turned into strings; they give nullopt just as
// a missing key does.
std::optional<std::string> JSONObject::str(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->str() : std::nullopt;
}
// Like str without the copy: the view points into the stored value, so it must not outlive the
// object or a change to that member.
std::optional<std::string_view> JSONObject::strView(std::string_view key) const {
    const JSONValue* v = find(key);
    if (!v || !v->string()) return std::nullopt;
    return std::string_view(*v->string());
}
// Treats an empty string like a missing one, for callers to whom both mean "no value".
std::optional<std::string> JSONObject::nonEmpty(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->nonEmpty() : std::nullopt;
}
// Converts as JSONValue::int_ does, so a member "42" or 42.7 reads as 42 here.
std::optional<int64_t> JSONObject::int_(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->int_() : std::nullopt;
}
std::optional<double> JSONObject::double_(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->double_() : std::nullopt;
}
std::optional<bool> JSONObject::bool_(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->bool_() : std::nullopt;
}
const JSONObject* JSONObject::dict(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->object() : nullptr;
}
// The pointers refer to elements stored in this object. A missing key, a value that is not an
// array and an array without objects all give the same empty list.
std::vector<const JSONObject*> JSONObject::dicts(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->dicts() : std::vector<const JSONObject*>{};
}
const JSONArray* JSONObject::arr(std::string_view key) const {
    const JSONValue* v = find(key);
    return v ? v->array() : nullptr;
}

namespace {
// Follows the keys one object at a time. With {"a":{"b":3}}, the path a, b reaches 3, while a, b,
// c gives null because 3 is no object to look c up in. An empty path never enters the loop and
// gives null.
template <class Path>
const JSONValue* walk(const JSONObject& root, const Path& path) {
    const JSONObject* current = &root;
    const JSONValue* value = nullptr;
    for (std::string_view key : path) {
        if (!current) return nullptr;
        value = current->find(key);
        if (!value) return nullptr;
        current = value->object();
    }
    return value;
}
}  // namespace

const JSONValue* JSONObject::find(std::initializer_list<std::string_view> path) const { return walk(*this, path); }
const JSONValue* JSONObject::find(const std::vector<std::string_view>& path) const { return walk(*this, path); }

// Copies the value out, so the result does not depend on this object's lifetime. Unlike find, an
// empty path means the whole object.
std::optional<JSONValue> JSONObject::at(std::initializer_list<std::string_view> path) const {
    if (path.size() == 0) return JSONValue(*this);
    if (const JSONValue* v = walk(*this, path)) return *v;
    return std::nullopt;
}
std::optional<JSONValue> JSONObject::at(const std::vector<std::string_view>& path) const {
    if (path.empty()) return JSONValue(*this);
    if (const JSONValue* v = walk(*this, path)) return *v;
    return std::nullopt;
}

// ---------------------------------------------------------------- JSONValue conversions

namespace {

// "[+-]digits" fitting in int64, nothing else.
std::optional<int64_t> integerFromText(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    // The sign is consumed here, so a sign on its own, like an empty text, runs into the end test
    // below and is refused.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one, so "-9223372036854775808" is
    // accepted and the same digits without the sign are not.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, so magnitude cannot overflow. For a positive text at
        // 922337203685477580, a next digit 7 gives (limit - 7) / 10 = 922337203685477580 and
        // passes; a next digit 8 gives 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude of INT64_MIN does not fit in int64, so it cannot be cast and then negated like
    // the others.
    if (negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    return int64_t(magnitude);
}

// Created once on first use and kept for the life of the process. Passing it to strtod_l makes '.'
// the decimal point whatever locale the program has set.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// The whole text as strtod reads it in the C locale; no leading white space.
std::optional<double> doubleFromText(const std::string& s) {
    if (s.empty()) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(s[0]);
    // strtod skips leading white space by itself, so " 1" would pass unless it is refused here.
    // The range from \t to \r covers the other characters it skips.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    char* end = nullptr;
    const double d = strtod_l(s.c_str(), &end, cLocale());
    if (end != s.c_str() + s.size()) return std::nullopt;  // also rejects an embedded NUL
    return d;
}

// Truncates toward zero; absent when not finite or outside int64.
std::optional<int64_t> integerFromDouble(double d) {
    // Written as a negated range so that not-a-number, for which both comparisons are false, is
    // refused as well. The upper bound is exclusive because 2^63 itself is one past INT64_MAX.
    // Within the range 3.9 gives 3 and -3.9 gives -3.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(d);
}

}  // namespace

std::optional<std::string> JSONValue::str() const {
    if (auto s = string()) return *s;
    return std::nullopt;
}

std::optional<std::string> JSONValue::nonEmpty() const {
    if (auto s = string(); s && !s->empty()) return *s;
    return std::nullopt;
}

// The integer reading depends on the kind: the string "12" gives 12 but "1.5" gives nullopt,
// whereas the number 1.5 is truncated to 1. An unsigned value above INT64_MAX is absent rather
// than wrapped, and true counts as 1.
std::optional<int64_t> JSONValue::int_() const {
    switch (kind()) {
    case Kind::string: return integerFromText(*string());
    case Kind::integer: return std::get<int64_t>(value_);
    case Kind::unsignedInteger: {
        const uint64_t u = std::get<uint64_t>(value_);
        if (u <= uint64_t(INT64_MAX)) return int64_t(u);
        return std::nullopt;
    }
    case Kind::number: return integerFromDouble(std::get<double>(value_));
    case Kind::boolean: return std::get<bool>(value_) ? 1 : 0;
    default: return std::nullopt;
    }
}

// Integers of magnitude beyond 2^53 may be rounded by the conversion. Strings go through
// doubleFromText, which can yield infinity or not-a-number from texts such as "inf" or "nan"; the
// test after the switch drops those.
std::optional<double> JSONValue::double_() const {
    std::optional<double> d;
    switch (kind()) {
    case Kind::string: d = doubleFromText(*string()); break;
    case Kind::integer: d = double(std::get<int64_t>(value_)); break;
    case Kind::unsignedInteger: d = double(std::get<uint64_t>(value_)); break;
    case Kind::number: d = std::get<double>(value_); break;
    case Kind::boolean: d = std::get<bool>(value_) ? 1.0 : 0.0; break;
    default: break;
    }
    // Infinity and not-a-number are never handed to a reader.
    if (d && !std::isfinite(*d)) return std::nullopt;
    return d;
}

// Numbers count as flags when whole: 0 is false, 2 and -1.0 are true, 0.5 is absent. Strings are
// not interpreted, so even "true" gives nullopt.
std::optional<bool> JSONValue::bool_() const {
    switch (kind()) {
    case Kind::boolean: return std::get<bool>(value_);
    case Kind::integer: return std::get<int64_t>(value_) != 0;
    case Kind::unsignedInteger: return std::get<uint64_t>(value_) != 0;
    case Kind::number: {
        const double d = std::get<double>(value_);
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;  // only whole numbers are flags
        return d != 0;
    }
    default: return std::nullopt;
    }
}

// Elements that are not objects are skipped, so positions in the result need not match those in
// the array. The pointers last only as long as the array's elements stay in place.
std::vector<const JSONObject*> JSONValue::dicts() const {
    std::vector<const JSONObject*> out;
    if (const JSONArray* a = array()) {
        for (const JSONValue& e : *a)
            if (const JSONObject* o = e.object()) out.push_back(o);
    }
    return out;
}

// ---------------------------------------------------------------- parsing

namespace {

// Copies an element and everything below it into owned values, because the element refers to
// memory of the parser's document, which the next parse with that parser reuses. The unchecked
// value_unsafe calls rely on the switch having matched the element's type first.
JSONValue fromElement(simdjson::dom::element e) {
    using T = simdjson::dom::element_type;
    switch (e.type()) {
    case T::OBJECT: {
        simdjson::dom::object obj = e.get_object().value_unsafe();
        std::vector<JSONObject::Member> members;
        members.reserve(obj.size());
        for (auto field : obj) members.emplace_back(std::string(field.key), fromElement(field.value));
        return JSONValue(JSONObject::fromMembers(std::move(members)));
    }
    case T::ARRAY: {
        simdjson::dom::array arr = e.get_array().value_unsafe();
        JSONArray out;
        out.reserve(arr.size());
        for (auto child : arr) out.push_back(fromElement(child));
        return JSONValue(std::move(out));
    }
    case T::STRING: return JSONValue(std::string(e.get_string().value_unsafe()));
    case T::INT64: return JSONValue(int64_t(e.get_int64().value_unsafe()));
    case T::UINT64: return JSONValue(uint64_t(e.get_uint64().value_unsafe()));
    case T::DOUBLE: return JSONValue(e.get_double().value_unsafe());
    case T::BOOL: return JSONValue(e.get_bool().value_unsafe());
    case T::NULL_VALUE: return JSONValue(nullptr);
    }
    return JSONValue(nullptr);
}

}  // namespace

// Gives other code the same conversion the parse functions use, with sorted keys and the last
// duplicate kept.
JSONValue JSONElement::loose(simdjson::dom::element element) { return fromElement(element); }

namespace {

// A strict RFC 8259 reader used only for texts simdjson refuses over a number or a string escape.
// It departs from the standard in exactly two forgiving ways: integers beyond 64 bits become
// doubles (too large for a double: infinity, which the getters never hand out), and a UTF-16
// surrogate escape without its partner becomes U+FFFD. Agents written in JavaScript produce both
// (long ids, strings cut between the halves of an emoji).
class LenientReader {
public:
    explicit LenientReader(std::string_view text) : s_(text) {}

    // Accepts one value with white space around it. Anything left over is an error, which is also
    // how "truex" and "01" fail: the value ends early and pos_ stops short of the end.
    std::optional<JSONValue> document() {
        skipSpace();
        std::optional<JSONValue> v = value(0);
        if (!v) return std::nullopt;
        skipSpace();
        if (pos_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    // Each nested array or object adds a level of recursion, so a limit keeps deeply nested input
    // from exhausting the stack; beyond it the whole text is refused.
    static constexpr int kMaxDepth = 1024;

    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Expects pos_ at the first character of the value, with space already skipped, and leaves it
    // just after the value. On nullopt the position is meaningless, as the failure passes straight
    // up through every caller.
    std::optional<JSONValue> value(int depth) {
        if (pos_ >= s_.size() || depth > kMaxDepth) return std::nullopt;
        switch (s_[pos_]) {
        case '{': return objectValue(depth);
        case '[': return arrayValue(depth);
        case '"': {
            std::string out;
            if (!string(out)) return std::nullopt;
            return JSONValue(std::move(out));
        }
        case 't': if (literal("true")) return JSONValue(true); return std::nullopt;
        case 'f': if (literal("false")) return JSONValue(false); return std::nullopt;
        case 'n': if (literal("null")) return JSONValue(nullptr); return std::nullopt;
        // Whatever starts no other kind is tried as a number, which refuses it unless it begins
        // with a digit, or a minus and a digit.
        default: return number();
        }
    }

    std::optional<JSONValue> objectValue(int depth) {
        ++pos_;
        std::vector<JSONObject::Member> members;
        skipSpace();
        // The empty object is settled before the loop, so that inside it a key must follow each
        // comma and {"a":1,} is refused.
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return JSONValue(JSONObject());
        }
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"') return std::nullopt;
            std::string key;
            if (!string(key)) return std::nullopt;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') return std::nullopt;
            ++pos_;
            skipSpace();
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            members.emplace_back(std::move(key), std::move(*v));
            skipSpace();
            if (pos_ >= s_.size()) return std::nullopt;
            if (s_[pos_] == ',') { ++pos_; continue; }
            if (s_[pos_] == '}') { ++pos_; break; }
            return std::nullopt;
        }
        // The same step fromElement takes, so duplicate keys resolve alike whichever reader
        // handled the text.
        return JSONValue(JSONObject::fromMembers(std::move(members)));
    }

    std::optional<JSONValue> arrayValue(int depth) {
        ++pos_;
        JSONArray out;
        skipSpace();
        // As with objects, only an array with nothing in it may close here. After a comma the loop
        // calls value, which fails on ']', so [1,] is refused.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return JSONValue(std::move(out));
        }
        for (;;) {
            skipSpace();
            auto v = value(depth + 1);
            if (!v) return std::nullopt;
            out.push_back(std::move(*v));
            skipSpace();
            if (pos_ >= s_.size()) return std::nullopt;
            if (s_[pos_] == ',') { ++pos_; continue; }
            if (s_[pos_] == ']') { ++pos_; break; }
            return std::nullopt;
        }
        return JSONValue(std::move(out));
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // First checks the JSON grammar by hand, since strtoull and strtod accept more than JSON does
    // (a leading plus, hex, "inf"), then converts the span that matched.
    std::optional<JSONValue> number() {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !isDigit(s_[pos_])) return std::nullopt;
        // A leading zero stands alone: for "01" the number ends after the 0 and the remaining 1
        // makes the caller fail.
        if (s_[pos_] == '0') ++pos_;
        else while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        bool integral = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integral = false;
            ++pos_;
            if (pos_ >= s_.size() || !isDigit(s_[pos_])) return std::nullopt;
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || !isDigit(s_[pos_])) return std::nullopt;
            while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
        }
        // The conversion functions need a terminated string, which a view into the middle of the
        // input is not.
        const std::string text(s_.substr(start, pos_ - start));
        std::optional<JSONValue> out(std::in_place);
        // Tries the narrowest kind first: int64, then uint64, then double. 18446744073709551615 is
        // too big for int64 and stays exact as unsigned; 18446744073709551616 overflows that too
        // and becomes the double 1.8446744073709552e19. Texts with a fraction or exponent go
        // straight to double.
        if (integral) {
            if (auto i = integerFromText(text)) {
                *out = *i;
                return out;
            }
            // strtoull accepts a minus sign and wraps the result, so a negative number below the
            // int64 range must skip it and become a double.
            if (text[0] != '-') {
                // strtoull sets errno on overflow but leaves it alone on success, so an older
                // error would otherwise look like one from this call.
                errno = 0;
                char* end = nullptr;
                const unsigned long long u = strtoull(text.c_str(), &end, 10);
                if (errno == 0 && end == text.c_str() + text.size()) {
                    *out = u;
                    return out;
                }
            }
        }
        *out = strtod_l(text.c_str(), nullptr, cLocale());
        return out;
    }

    // At an opening quote; the input is already known to be valid UTF-8.
    bool string(std::string& out) {
        // Appends the decoded text to out and leaves pos_ after the closing quote. On false, out
        // may hold part of the text, which the callers throw away.
        ++pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            // JSON requires control characters inside a string to be escaped, so a raw newline or
            // tab is refused.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= s_.size()) return false;
            const char e = s_[pos_ + 1];
            pos_ += 2;
            if (const char b = JSONText::escapedByte(e)) {
                out += b;
                continue;
            }
            switch (e) {
            case 'u': {
                auto cp = JSONText::hex4(s_, pos_);
                if (!cp) return false;
                pos_ += 4;
                if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                    // A high surrogate counts only with a low one right after it.
                    if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                        if (auto low = JSONText::hex4(s_, pos_ + 2); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                            JSONText::appendUTF8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
                            // Skips the second escape whole: backslash, u and four digits.
                            pos_ += 6;
                            break;
                        }
                    }
                    JSONText::appendUTF8(out, 0xFFFD);
                } else if (*cp >= 0xDC00 && *cp <= 0xDFFF) {
                    JSONText::appendUTF8(out, 0xFFFD);
                } else {
                    JSONText::appendUTF8(out, *cp);
                }
                break;
            }
            default: return false;
            }
        }
        // The text ended before a closing quote.
        return false;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// One parser per thread, so its buffers are reused without a lock. Each parse overwrites the
// document of the one before, so results must be copied out first.
simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

// Expects at least kPadding readable bytes after data + size; both parse functions end up here.
std::optional<JSONValue> parseWith(const char* data, size_t size) {
    simdjson::dom::parser& parser = threadParser();
    // The last argument, false, tells simdjson not to make its own padded copy.
    auto result = parser.parse(reinterpret_cast<const uint8_t*>(data), size, false);
    if (!result.error()) {
        // The copy has to be complete before the parser may be replaced below, since the result
        // refers to the parser's document.
        JSONValue v = fromElement(result.value_unsafe());
        // A parser that once met a huge document keeps its buffers; don't hold them per thread.
        if (parser.capacity() > (size_t(64) << 20)) parser = simdjson::dom::parser();
        return v;
    }
    // Only number and string errors get a second reading, as these are the two places where
    // LenientReader is more forgiving. Bad structure, bad UTF-8 and the like mean no value.
    switch (result.error()) {
    case simdjson::NUMBER_ERROR:
    case simdjson::STRING_ERROR:
        return LenientReader(std::string_view(data, size)).document();
    default:
        return std::nullopt;
    }
}

}  // namespace

// Parses in place without a copy; the caller vouches for kPadding readable bytes past the end of
// the view.
std::optional<JSONValue> JSONText::parsePadded(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    return parseWith(bytes.data(), bytes.size());
}

std::optional<JSONValue> JSONText::parse(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    // One padded copy per thread, reused; a copy costs far less than the parse itself.
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    const size_t need = bytes.size() + kPadding;
    // Replaces the buffer when it is too small, and also when an earlier text left it above 64
    // MiB, so one huge text does not hold that memory for the life of the thread. New buffers are
    // at least 64 KiB, so a run of small texts shares one allocation.
    if (need > capacity || capacity > (size_t(64) << 20)) {
        capacity = std::max(need, size_t(64) << 10);
        buffer.reset(new char[capacity]);
    }
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    // The buffer is reused, so without this the padding would hold uninitialised bytes or remains
    // of a previous text.
    std::memset(buffer.get() + bytes.size(), 0, kPadding);
    return parseWith(buffer.get(), bytes.size());
}

// Valid JSON whose top level is not an object gives nullopt, the same as text that does not parse.
// The object is moved out of the local tree, not copied.
std::optional<JSONObject> JSONText::parseObject(std::string_view bytes) {
    auto v = parse(bytes);
    if (!v) return std::nullopt;
    if (JSONObject* o = v->object()) return std::move(*o);
    return std::nullopt;
}

// ---------------------------------------------------------------- writing

namespace {

std::string numberText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{}", d);
    // Keeps a whole double recognisable as one: 3.0 may be formatted as "3", which would read back
    // as an integer, so it is written "3.0". Texts with an exponent, such as 1e+20, are left as
    // they are.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// Decodes each sequence and checks its value, not just the shape of its bytes. E2 82 AC gives 0x2,
// then 0x82, then 0x20AC, and is accepted.
bool wellFormedUTF8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        size_t n;
        uint32_t cp;
        // n is the number of continuation bytes and cp starts with the payload bits of the lead
        // byte. C0 and C1 are left out because they could start only overlong forms, and F5 and
        // above would exceed U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        // The last continuation byte sits at i + n, so a sequence cut off by the end of the text
        // is refused before it is read.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses values that a shorter sequence could have held, surrogates, and values past
        // U+10FFFF. Two-byte forms need no check, since a lead byte of C2 or more already gives at
        // least 0x80.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

void writeString(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) out += fmt::format("\\u{:04x}", unsigned(c));
            else out += ch;
        }
    }
    out += '"';
}

// Writes JSON; indent < 0 is compact. `strict` refuses (returns false) on a non-finite number or a
// string that is not UTF-8; otherwise non-finite numbers are written as null, or as inf/nan when
// describing.
struct Writer {
    int indent = -1;
    bool strict = false;
    bool describe = false;  // write non-finite numbers as inf/nan instead of null
    std::string out;

    // Starts a line indented by depth * indent spaces, such as four at depth 2 with indent 2. Does
    // nothing in compact mode, so callers need not test for it.
    void newline(int depth) {
        if (indent < 0) return;
        out += '\n';
        out.append(size_t(depth * indent), ' ');
    }

    // Appends v to out. A false return, possible only when strict, leaves out half written, so the
    // caller must discard it.
    bool value(const JSONValue& v, int depth) {
        switch (v.kind()) {
        case JSONValue::Kind::null: out += "null"; return true;
        case JSONValue::Kind::boolean: out += std::get<bool>(v.variant()) ? "true" : "false"; return true;
        case JSONValue::Kind::integer: out += fmt::format("{}", std::get<int64_t>(v.variant())); return true;
        case JSONValue::Kind::unsignedInteger: out += fmt::format("{}", std::get<uint64_t>(v.variant())); return true;
        case JSONValue::Kind::number: {
            const double d = std::get<double>(v.variant());
            if (!std::isfinite(d)) {
                if (strict) return false;
                out += describe ? numberText(d) : "null";
                return true;
            }
            out += numberText(d);
            return true;
        }
        case JSONValue::Kind::string:
            if (strict && !wellFormedUTF8(*v.string())) return false;
            writeString(out, *v.string());
            return true;
        case JSONValue::Kind::array: {
            const JSONArray& a = *v.array();
            if (a.empty()) { out += "[]"; return true; }
            out += '[';
            bool first = true;
            for (const JSONValue& e : a) {
                if (!first) out += ',';
                first = false;
                // Elements sit one level deeper than the bracket, and the closing one returns to
                // the parent's depth after the loop.
                newline(depth + 1);
                if (!value(e, depth + 1)) return false;
            }
            newline(depth);
            out += ']';
            return true;
        }
        case JSONValue::Kind::object: return object(*v.object(), depth);
        }
        return false;
    }

    bool object(const JSONObject& o, int depth) {
        if (o.empty()) { out += "{}"; return true; }
        out += '{';
        bool first = true;
        for (const auto& [key, member] : o) {  // already in ascending key order
            if (!first) out += ',';
            first = false;
            newline(depth + 1);
            // Keys are held to the same rule as string values, so one malformed key makes a strict
            // write fail.
            if (strict && !wellFormedUTF8(key)) return false;
            writeString(out, key);
            out += indent < 0 ? ":" : ": ";
            if (!value(member, depth + 1)) return false;
        }
        newline(depth);
        out += '}';
        return true;
    }
};

// Text for any value, valid JSON or not: infinity appears as inf and malformed UTF-8 is passed
// through. The result of w.value can be ignored because a writer that is not strict never refuses
// these kinds.
std::string describe(const JSONValue& v) {
    if (v.kind() == JSONValue::Kind::number) return numberText(std::get<double>(v.variant()));
    Writer w;
    w.describe = true;
    w.value(v, 0);
    return std::move(w.out);
}

}  // namespace

// An absent value gives an empty text, whereas a JSON null gives "null".
std::string JSONText::pretty(const std::optional<JSONValue>& value) {
    if (!value) return std::string();
    return pretty(*value);
}

// A top-level string is returned raw, without quotes or escapes, so the result is for display and
// need not parse as JSON. Containers are indented by two spaces; if the strict writer refuses one,
// its partial output is dropped and the compact describe form is used. Other scalars go directly
// to describe.
std::string JSONText::pretty(const JSONValue& value) {
    if (const std::string* s = value.string()) return *s;
    if (value.isObject() || value.isArray()) {
        Writer w;
        w.indent = 2;
        w.strict = true;
        if (w.value(value, 0)) return std::move(w.out);
    }
    return describe(value);
}

std::string JSONText::pretty(const JSONObject& object) {
    Writer w;
    w.indent = 2;
    w.strict = true;
    if (w.object(object, 0)) return std::move(w.out);
    return describe(JSONValue(object));
}

// Single-line JSON in which strings keep their quotes, unlike in pretty, and non-finite numbers
// become null. Not being strict, it does not refuse malformed UTF-8 but writes the bytes as they
// are.
std::string JSONText::compact(const JSONValue& value) {
    Writer w;
    w.value(value, 0);
    return std::move(w.out);
}

}  // namespace ludrel
