#pragma once
// A view of one value of a parsed JSON document, with the forgiving getters of JSONObject: the hot
// path of the line readers, which look at a handful of short fields of long records and must not
// copy the rest into a loose tree.
//
// The getters follow JSONValue's conversion rules exactly (see JSON.h): a missing key, a value of
// another kind or a string that does not spell the wanted number gives an absent result; a repeated
// key keeps its last value. A view may be absent (the result of a missing key); every getter of an
// absent view gives an absent result, so lookups chain without checks. A view also reads like a
// pointer (`->`, `*`, a test for presence) so that code written for `const JSONObject*` reads the
// same over views.
//
// A view points into the document of its parser and is valid while that document lives: for
// JSONLine::parse, until the next parse on the same thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Ludrel/Util/JSON.h"

namespace ludrel {

class JSONView {
public:
    JSONView() = default;

    explicit operator bool() const { return present_; }
    const JSONView* operator->() const { return this; }
    const JSONView& operator*() const { return *this; }

    // ---- the value itself ----
    bool isObject() const;
    bool isArray() const;
    bool isString() const;
    bool isNull() const;
    bool isNumber() const;
    // A number the text writes as a whole number (no fraction, no exponent) within int64.
    bool isInteger() const;
    std::optional<std::string_view> strView() const;
    std::optional<std::string> str() const;
    std::optional<std::string> nonEmpty() const;
    std::optional<int64_t> int_() const;
    std::optional<double> double_() const;
    std::optional<bool> bool_() const;
    // bool_() or false: a boolean true, or a whole number other than 0.
    bool flag() const { return bool_().value_or(false); }

    // ---- members of an object (absent for anything else) ----
    JSONView find(std::string_view key) const;
    // True for an object without members (and for anything that is no object).
    bool empty() const;
    bool contains(std::string_view key) const { return static_cast<bool>(find(key)); }
    std::optional<std::string_view> strView(std::string_view key) const { return find(key).strView(); }
    std::optional<std::string> str(std::string_view key) const { return find(key).str(); }
    std::optional<std::string> nonEmpty(std::string_view key) const { return find(key).nonEmpty(); }
    std::optional<int64_t> int_(std::string_view key) const { return find(key).int_(); }
    std::optional<double> double_(std::string_view key) const { return find(key).double_(); }
    std::optional<bool> bool_(std::string_view key) const { return find(key).bool_(); }
    // The member when it is an object.
    JSONView dict(std::string_view key) const;
    // The member when it is an array.
    JSONView arr(std::string_view key) const;

    // Several members in one pass over the object, in the order of `keys` (each absent when missing).
    template <size_t N>
    std::array<JSONView, N> members(const std::string_view (&keys)[N]) const {
        std::array<JSONView, N> out{};
        pick(keys, N, out.data());
        return out;
    }

    // f(key, value) for each member of an object, in the text's order.
    template <class F>
    void eachMember(F&& f) const {
        using Fn = std::remove_reference_t<F>;
        visitMembers([](void* c, std::string_view key, JSONView value) { (*static_cast<Fn*>(c))(key, value); },
                     const_cast<void*>(static_cast<const void*>(&f)));
    }
    // The number of elements of an array (0 for anything else), as the parser counted them.
    size_t size() const;

    // f(element) for each element of an array.
    template <class F>
    void eachElement(F&& f) const {
        using Fn = std::remove_reference_t<F>;
        visitElements([](void* c, JSONView value) { (*static_cast<Fn*>(c))(value); },
                      const_cast<void*>(static_cast<const void*>(&f)));
    }
    // f(element) for each object element of an array.
    template <class F>
    void eachObject(F&& f) const {
        eachElement([&](JSONView x) {
            if (x.isObject()) f(x);
        });
    }

    // The value as a loose tree (a copy); absent for an absent view.
    std::optional<JSONValue> loose() const;
    // The object as a loose tree; absent when the view is no object.
    std::optional<JSONObject> looseObject() const;

private:
    friend struct JSONViewAccess;
    void pick(const std::string_view* keys, size_t count, JSONView* out) const;
    void visitMembers(void (*f)(void*, std::string_view, JSONView), void* context) const;
    void visitElements(void (*f)(void*, JSONView), void* context) const;
    // The scalar as a loose value, so numbers and flags follow exactly JSONValue's rules.
    std::optional<JSONValue> scalar() const;

    // The parser's element (a document pointer and a position), kept opaque so that users of views
    // need not see the parser's headers.
    alignas(8) unsigned char element_[16] = {};
    bool present_ = false;
};

// f(element) for the object elements of the array under `key`, for code written once over loose
// objects and views.
template <class F>
void forEachDict(const JSONObject& o, std::string_view key, F&& f) {
    for (const JSONObject* d : o.dicts(key)) f(*d);
}
template <class F>
void forEachDict(const JSONView& o, std::string_view key, F&& f) {
    o.arr(key).eachObject(f);
}
// f(element) for every element of the array under `key`.
template <class F>
void forEachElement(const JSONObject& o, std::string_view key, F&& f) {
    if (const JSONArray* a = o.arr(key))
        for (const JSONValue& v : *a) f(v);
}
template <class F>
void forEachElement(const JSONView& o, std::string_view key, F&& f) {
    o.arr(key).eachElement(f);
}

// One line of a JSON-lines log, parsed with the thread's parser.
namespace JSONLine {

// The line's top-level object; absent for an empty line, invalid JSON or another top-level kind.
// `padded`: the caller guarantees JSONText::kPadding readable bytes after the line (JSONL's line
// reader does), which saves a copy. A line the fast parser refuses over a number beyond 64 bits, a
// lone surrogate escape or bytes that are not UTF-8 is read by the loose reader (bad bytes as
// U+FFFD) and parsed again in its clean form, so one odd character does not cost its record. The
// view is valid until the next parse on this thread.
std::optional<JSONView> parse(std::string_view line, bool padded);
// A JSON text found inside a line (a tool's output), parsed with a second parser of the thread, so
// the line's views stay valid; this view is valid until the next parseNested on this thread.
// Absent when it is not JSON; numbers beyond 64 bits and lone surrogates count as not JSON here.
std::optional<JSONView> parseNested(std::string_view text);

}  // namespace JSONLine

}  // namespace ludrel
