#pragma once
// Loose JSON: the tree into which every record of another program is parsed, and the forgiving
// getters through which readers take fields out of it.
//
// A getter never fails: a missing key, a value of another kind or a string that does not spell the
// wanted number gives an absent result. The numeric getters also read numbers written as strings.
// Null is a value of its own kind, distinct from a missing key.
//
// Getters that hand out a whole subtree (`dict`, `dicts`, `arr`, `find`) return pointers into the
// object they are called on; the object must outlive them. `at` returns a copy.
//
// `int`, `double` and `bool` are keywords, so those getters are spelled `int_`, `double_`, `bool_`.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ludrel {

class JSONValue;
using JSONArray = std::vector<JSONValue>;

// A string-keyed JSON object. Keys are unique (when a text repeats a key, the last one wins) and are
// kept in ascending byte order; that order carries no meaning for callers.
class JSONObject {
public:
    using Member = std::pair<std::string, JSONValue>;
    using const_iterator = std::vector<Member>::const_iterator;

    JSONObject() = default;
    JSONObject(std::initializer_list<Member> members);

    // ---- map access ----
    const JSONValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Inserts or replaces.
    void set(std::string key, JSONValue value);
    bool erase(std::string_view key);
    // Defined below JSONValue: clang instantiates these at once and needs the element type complete.
    size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    // ---- forgiving getters (see JSONValue for the conversion rules) ----
    std::optional<std::string> str(std::string_view key) const;
    // The string without copying; valid while this object lives.
    std::optional<std::string_view> strView(std::string_view key) const;
    // A string of at least one byte; no trimming.
    std::optional<std::string> nonEmpty(std::string_view key) const;
    std::optional<int64_t> int_(std::string_view key) const;
    std::optional<double> double_(std::string_view key) const;
    std::optional<bool> bool_(std::string_view key) const;
    const JSONObject* dict(std::string_view key) const;
    // The object elements of an array value, in order; empty when the value is no array.
    std::vector<const JSONObject*> dicts(std::string_view key) const;
    const JSONArray* arr(std::string_view key) const;

    // Walks a path of keys through nested objects (arrays are never indexed). With no keys the
    // result is this object itself. A null found at the end is present.
    std::optional<JSONValue> at(std::initializer_list<std::string_view> path) const;
    std::optional<JSONValue> at(const std::vector<std::string_view>& path) const;
    // The same walk without copying; an empty path gives nullptr.
    const JSONValue* find(std::initializer_list<std::string_view> path) const;
    const JSONValue* find(const std::vector<std::string_view>& path) const;

    bool operator==(const JSONObject& other) const;

    // Builds from members in any order; the last of equal keys wins. Used by the parser.
    static JSONObject fromMembers(std::vector<Member>&& members);

private:
    std::vector<Member> members_;  // sorted by key, unique
};

// One loose JSON value. Integers that fit are kept as integers (int64, or uint64 above the int64
// range); other numbers are doubles. Numbers beyond 64 bits are held as doubles.
class JSONValue {
public:
    enum class Kind { null, boolean, integer, unsignedInteger, number, string, array, object };
    using Variant = std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, std::string, JSONArray, JSONObject>;

    JSONValue() : value_(nullptr) {}
    JSONValue(std::nullptr_t) : value_(nullptr) {}
    JSONValue(bool b) : value_(b) {}
    JSONValue(int v) : value_(int64_t(v)) {}
    JSONValue(long v) : value_(int64_t(v)) {}
    JSONValue(long long v) : value_(int64_t(v)) {}
    JSONValue(unsigned v) : value_(int64_t(v)) {}
    // Unsigned values that fit in int64 are held as int64, as the parser does.
    JSONValue(unsigned long v) : value_(fromUnsigned(v)) {}
    JSONValue(unsigned long long v) : value_(fromUnsigned(v)) {}
    JSONValue(double v) : value_(v) {}
    JSONValue(const char* s) : value_(std::string(s)) {}
    // Any other pointer would silently become a boolean.
    template <class T>
    JSONValue(const T*) = delete;
    JSONValue(std::string_view s) : value_(std::string(s)) {}
    JSONValue(std::string s) : value_(std::move(s)) {}
    JSONValue(JSONArray a) : value_(std::move(a)) {}
    JSONValue(JSONObject o) : value_(std::move(o)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNumber() const { auto k = kind(); return k == Kind::integer || k == Kind::unsignedInteger || k == Kind::number; }
    bool isString() const { return kind() == Kind::string; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }

    // Exact access: the value when it is of that kind, else nullptr.
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const JSONArray* array() const { return std::get_if<JSONArray>(&value_); }
    const JSONObject* object() const { return std::get_if<JSONObject>(&value_); }
    JSONArray* array() { return std::get_if<JSONArray>(&value_); }
    JSONObject* object() { return std::get_if<JSONObject>(&value_); }
    const Variant& variant() const { return value_; }

    // Forgiving conversions, the rules of the getters:
    //   str      string -> it; anything else absent
    //   nonEmpty string of at least one byte -> it
    //   int_     string spelling [+-]digits that fit in int64 -> it; number -> truncated toward zero
    //            (absent when outside int64 or not finite); true/false -> 1/0
    //   double_  string that strtod (C locale) reads whole, no leading space -> it; number -> it;
    //            true/false -> 1/0; absent whenever the result is not finite
    //   bool_    boolean -> it; whole number -> false for 0, true otherwise; anything else absent
    std::optional<std::string> str() const;
    std::optional<std::string> nonEmpty() const;
    std::optional<int64_t> int_() const;
    std::optional<double> double_() const;
    std::optional<bool> bool_() const;
    const JSONObject* dict() const { return object(); }
    const JSONArray* arr() const { return array(); }
    std::vector<const JSONObject*> dicts() const;

    bool operator==(const JSONValue& other) const { return value_ == other.value_; }

private:
    static Variant fromUnsigned(uint64_t v) {
        if (v <= uint64_t(INT64_MAX)) return Variant(int64_t(v));
        return Variant(v);
    }
    Variant value_;
};

inline size_t JSONObject::size() const { return members_.size(); }
inline bool JSONObject::empty() const { return members_.empty(); }
inline JSONObject::const_iterator JSONObject::begin() const { return members_.begin(); }
inline JSONObject::const_iterator JSONObject::end() const { return members_.end(); }

namespace JSONText {
// Bytes that the hot-path parser may read past the end of its input (simdjson's padding).
inline constexpr size_t kPadding = 64;

// The pieces of a string's escapes that every reader here undoes alike: the byte an escape of one
// letter stands for (0 for 'u', which four hex digits follow, and for a letter JSON has no escape
// for), the four hex digits at `at` as a number (none unless all four are there), and a code point
// as UTF-8: written at `out`, which has room for four bytes, returning its length, or appended.
char escapedByte(char letter);
std::optional<uint32_t> hex4(std::string_view s, size_t at);
inline size_t putUTF8(char* out, uint32_t codePoint) {
    const uint32_t cp = codePoint;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}
void appendUTF8(std::string& out, uint32_t codePoint);

// Standard JSON text (RFC 8259) in UTF-8; a top-level scalar is accepted (a document of only null
// gives the null value, which is present). Empty or invalid input gives absent; the parser's error
// is dropped. Two forgiving departures, so that one odd field does not lose a whole record:
// integers beyond 64 bits are read as doubles, and a lone UTF-16 surrogate escape becomes U+FFFD.
// Text that is not valid UTF-8 is refused.
std::optional<JSONValue> parse(std::string_view bytes);
// Same as parse, for a caller that guarantees kPadding readable bytes after bytes.end(); saves a copy.
std::optional<JSONValue> parsePadded(std::string_view bytes);
// The object when the top level is one; absent otherwise.
std::optional<JSONObject> parseObject(std::string_view bytes);

// For display: absent -> ""; a string -> itself, unquoted; an object or array whose numbers are all
// finite -> indented JSON with keys sorted at every level and "/" unescaped; anything else -> its
// plain description (numbers in shortest decimal form, true/false/null).
std::string pretty(const std::optional<JSONValue>& value);
std::string pretty(const JSONValue& value);
std::string pretty(const JSONObject& object);
// Compact JSON text of a value (keys sorted, "/" unescaped); non-finite numbers are written as null.
std::string compact(const JSONValue& value);
}  // namespace JSONText

}  // namespace ludrel
