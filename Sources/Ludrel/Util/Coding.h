#pragma once
// Stored forms of the core's records.
//
// Every stored record declares its fields once, in a member
//
//     void fields(ludrel::Archive& ar) {
//         ar("input", input);            // required: always written, missing on read fails
//         ar("title", title);            // std::optional<T>: left out when absent
//         ar.date("startedAt", startedAt);  // an instant (seconds since 1970 in a double)
//     }
//
// and that one list serves both directions and both file forms: the record is turned into a
// `Coded` tree (encodeRecord) or read back from one (decodeRecord), and the tree is written as a
// binary property list (Plist::) or JSON (CodedJSON::). A record bound for a binary property list
// alone goes straight from its fields into the list's bytes (Plist::recordToBinary), with no tree
// in between: the session index writes thousands of them at every save. Reading is strict: a missing required key,
// a value of the wrong type or an unknown enumeration text throws CodingError; keys a record does
// not list are ignored.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Ludrel/Util/PlistReader.h"
#include "Ludrel/Util/PlistWriter.h"

namespace ludrel {

class CodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Coded;
using CodedArray = std::vector<Coded>;
// Keys kept sorted so that lookups are binary searches; see Coded::find.
using CodedDict = std::vector<std::pair<std::string, Coded>>;

// A date in a stored record: seconds since 1970 held in a double.
struct CodedDate {
    double seconds = 0;
    bool operator==(const CodedDate&) const = default;
};

struct CodedData {
    std::string bytes;
    bool operator==(const CodedData&) const = default;
};

struct Coded {
    using Value = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, CodedDate,
                               CodedData, CodedArray, CodedDict>;
    Value value;

    Coded() = default;
    template <class T, class = std::enable_if_t<std::is_constructible_v<Value, T&&>>>
    Coded(T&& v) : value(std::forward<T>(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
    const CodedDict* dict() const { return std::get_if<CodedDict>(&value); }
    const CodedArray* array() const { return std::get_if<CodedArray>(&value); }
    // The value under `key` in a dictionary, or nullptr.
    const Coded* find(std::string_view key) const;

    bool operator==(const Coded&) const;
};

// Sorts a dictionary's keys; the last of equal keys wins. Backends call it after reading.
void sortCodedDict(CodedDict& dict);

template <class T, class Enable = void>
struct CodedTraits;  // specialised below and by enum-bearing records (LUDREL_CODED_ENUM)

// A nullable type of a record's own, stored as the std::optional<Value> it stands for: left out
// when absent. A specialisation gives `Value`, present(v), get(v) -> Value and set(v, optional).
template <class T>
struct CodedOptional;

// Decodes `c`, moving strings and containers out of it where the type allows; `c` is left valid but
// unspecified. Loading the session index goes through here so that no text is copied twice.
template <class T>
T codedTake(Coded& c) {
    if constexpr (requires { CodedTraits<T>::take(c); }) return CodedTraits<T>::take(c);
    else return CodedTraits<T>::decode(c);
}

// Reads `o`, an object of a property list read in place: straight into the value where its traits
// can, through its tree otherwise.
template <class T>
T codedRead(const Plist::Object& o) {
    if constexpr (requires { CodedTraits<T>::read(o); }) return CodedTraits<T>::read(o);
    else {
        Coded c = o.tree();
        return codedTake<T>(c);
    }
}

// Writes `v` into the property list `w` is laying out: straight from the value where its traits
// can, through its tree otherwise.
template <class T>
void codedWrite(Plist::Writer& w, const T& v) {
    if constexpr (requires { CodedTraits<T>::write(w, v); }) CodedTraits<T>::write(w, v);
    else w.value(CodedTraits<T>::encode(v));
}

class Archive {
public:
    static Archive writer() { return Archive(); }
    // Writes the fields as keys and values of the dictionary `w` has open.
    static Archive into(Plist::Writer& w) {
        Archive ar;
        ar.plist_ = &w;
        return ar;
    }
    explicit Archive(const Coded& source);
    // Reads from `source` and may move its contents out (see codedTake).
    static Archive consuming(Coded& source) {
        Archive ar(source);
        ar.consume_ = true;
        return ar;
    }
    // Reads from the dictionary `source` of a property list read in place.
    explicit Archive(const Plist::Object& source);

    bool reading() const { return source_ != nullptr || inPlace_.has_value(); }

    template <class T>
    void operator()(std::string_view key, T& value) {
        if (inPlace_) {
            value = readAt<T>(requireObject(key), key);
        } else if (reading()) {
            const Coded* c = require(key);
            value = decodeAt<T>(*c, key);
        } else if (plist_) {
            plist_->key(key);
            codedWrite(*plist_, value);
        } else {
            put(key, CodedTraits<T>::encode(value));
        }
    }

    template <class T>
    void operator()(std::string_view key, std::optional<T>& value) {
        if (inPlace_) {
            const Plist::Object* o = findObject(key);
            if (!o) value.reset();
            else value = readAt<T>(*o, key);
        } else if (reading()) {
            const Coded* c = source_->find(key);
            if (!c || c->isNull()) value.reset();
            else value = decodeAt<T>(*c, key);
        } else if (value) {
            (*this)(key, *value);
        }
    }

    template <class T>
        requires requires { typename CodedOptional<T>::Value; }
    void operator()(std::string_view key, T& value) {
        using C = CodedOptional<T>;
        std::optional<typename C::Value> o;
        if (!reading() && C::present(value)) o = C::get(value);
        (*this)(key, o);
        if (reading()) C::set(value, std::move(o));
    }

    // Writing only: under `key`, the array of the `count` values `at(0)`, `at(1)`, ... (called once
    // each, in order), as writing a std::vector of them would, without the vector.
    template <class At>
    void writeArray(std::string_view key, std::size_t count, const At& at) {
        if (reading()) throw CodingError("writeArray while reading");
        using T = std::decay_t<decltype(at(std::size_t{0}))>;
        if (plist_) {
            plist_->key(key);
            plist_->beginArray();
            for (std::size_t i = 0; i < count; ++i) codedWrite(*plist_, at(i));
            plist_->endArray();
            return;
        }
        CodedArray a;
        a.reserve(count);
        for (std::size_t i = 0; i < count; ++i) a.push_back(CodedTraits<T>::encode(at(i)));
        put(key, Coded(std::move(a)));
    }
    // Writing only: under `key`, the dictionary of the `count` keys `keyAt(i)`, which come in
    // ascending byte order, each with the value `valueAt(i)`, as writing a std::map of them would,
    // without the map.
    template <class KeyAt, class ValueAt>
    void writeDict(std::string_view key, std::size_t count, const KeyAt& keyAt, const ValueAt& valueAt) {
        if (reading()) throw CodingError("writeDict while reading");
        using T = std::decay_t<decltype(valueAt(std::size_t{0}))>;
        if (plist_) {
            plist_->key(key);
            plist_->beginDict();
            for (std::size_t i = 0; i < count; ++i) {
                plist_->key(keyAt(i));
                codedWrite(*plist_, valueAt(i));
            }
            plist_->endDict();
            return;
        }
        CodedDict d;
        d.reserve(count);
        for (std::size_t i = 0; i < count; ++i) d.emplace_back(std::string(keyAt(i)), CodedTraits<T>::encode(valueAt(i)));
        put(key, Coded(std::move(d)));
    }

    // Instants.
    void date(std::string_view key, double& seconds);
    void date(std::string_view key, std::optional<double>& seconds);

    // The dictionary built while writing.
    Coded result() &&;

private:
    // Provided, not defaulted: through a defaulted constructor GCC zero-fills the whole of the empty
    // reading room below (2.7 KiB), at every record an archive writes.
    Archive() {}
    const Coded* require(std::string_view key) const;
    void put(std::string_view key, Coded&& value);
    template <class T>
    T decodeAt(const Coded& c, std::string_view key) const {
        try {
            // Only a consuming archive was handed a source it may change.
            if (consume_) return codedTake<T>(const_cast<Coded&>(c));
            return CodedTraits<T>::decode(c);
        } catch (const CodingError& e) {
            throw CodingError(std::string(key) + ": " + e.what());
        }
    }

    template <class T>
    static T readAt(const Plist::Object& o, std::string_view key) {
        try {
            return codedRead<T>(o);
        } catch (const CodingError& e) {
            throw CodingError(std::string(key) + ": " + e.what());
        }
    }
    // The value under `key` of the dictionary read in place; none when missing or null.
    const Plist::Object* findObject(std::string_view key);
    const Plist::Object& requireObject(std::string_view key);

    const Coded* source_ = nullptr;
    bool consume_ = false;
    // Reading in place: the dictionary; its keys, read once, each beside its first eight bytes as
    // a big-endian integer, so that a look-up compares integers and compares text only for the key
    // it lands on: those of a small dictionary searched from its end, those in strictly ascending
    // order (as this program writes them) by halving, else a hash table of them (the last of equal
    // keys wins); and the value found last, which findObject hands out. A record's few dozen keys
    // fit inline. Held apart, so that an archive that writes (one for every record written) does
    // not set up its room.
    struct Slot {
        uint32_t entry;  // the entry's number plus one; 0: a free slot
        uint32_t hash;
    };
    static constexpr std::size_t kInlineSlots = 128;
    static constexpr std::size_t kInlineKeys = 64;
    struct InPlace {
        explicit InPlace(const Plist::Container& dictionary);
        // The value under `key`; none when missing or null.
        const Plist::Object* find(std::string_view key);

        Plist::Container object;
        Slot inline_[kInlineSlots];
        std::vector<Slot> spilled_;
        std::size_t mask_ = 0;
        std::string_view inlineKeys_[kInlineKeys];
        uint64_t inlineHeads_[kInlineKeys];
        std::vector<std::string_view> spilledKeys_;
        std::vector<uint64_t> spilledHeads_;
        // The keys, entry by entry, are in inlineKeys_ or spilledKeys_ (a small dictionary's, or
        // sorted ones); `ascii_` marks a small dictionary's keys in the one-byte form, the only ones
        // looked up.
        bool listed_ = false;
        bool sorted_ = false;
        uint32_t ascii_ = 0;
        std::optional<Plist::Object> found_;
    };
    std::optional<InPlace> inPlace_;
    CodedDict out_;
    Plist::Writer* plist_ = nullptr;  // writing into a property list instead of out_
};

template <class T>
concept CodedRecord = requires(T& t, Archive& a) { t.fields(a); };

template <class T>
Coded encodeRecord(const T& record) {
    return CodedTraits<T>::encode(record);
}
template <class T>
T decodeRecord(const Coded& coded) {
    return CodedTraits<T>::decode(coded);
}
template <class T>
T decodeRecord(Coded&& coded) {
    return codedTake<T>(coded);
}

// ---- traits for the supported field types ----

[[noreturn]] void codingTypeMismatch(const char* expected, const Coded& got);
[[noreturn]] void codingTypeMismatch(const char* expected, const Plist::Object& got);

template <>
struct CodedTraits<bool> {
    static Coded encode(bool v) { return Coded(v); }
    static void write(Plist::Writer& w, bool v) { w.boolean(v); }
    static bool decode(const Coded& c);
    static bool read(const Plist::Object& o);
};

template <class T>
struct CodedTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Coded encode(T v) {
        if constexpr (std::is_signed_v<T>) return Coded(static_cast<int64_t>(v));
        else return Coded(static_cast<uint64_t>(v));
    }
    static void write(Plist::Writer& w, T v) {
        if constexpr (std::is_signed_v<T>) w.integer(static_cast<int64_t>(v));
        else w.unsignedInteger(static_cast<uint64_t>(v));
    }
    static T read(const Plist::Object& o) {
        if (int64_t v; o.integer(v)) return checked(v);
        return decode(o.tree());
    }
    static T decode(const Coded& c) {
        if (auto i = std::get_if<int64_t>(&c.value)) return checked(*i);
        if (auto u = std::get_if<uint64_t>(&c.value)) return checkedU(*u);
        if (auto d = std::get_if<double>(&c.value)) {
            // Property lists may hold whole numbers as reals; accept exact ones only.
            if (*d >= -9.2e18 && *d <= 9.2e18 && static_cast<double>(static_cast<int64_t>(*d)) == *d)
                return checked(static_cast<int64_t>(*d));
        }
        codingTypeMismatch("integer", c);
    }

private:
    static T checked(int64_t v) {
        if constexpr (std::is_unsigned_v<T>) {
            // Backends without a separate unsigned type hand large unsigned values over as their bit pattern.
            if constexpr (sizeof(T) == 8) return static_cast<T>(v);
            if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<T>::max()) throw CodingError("integer out of range");
        } else {
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) throw CodingError("integer out of range");
        }
        return static_cast<T>(v);
    }
    static T checkedU(uint64_t v) {
        if constexpr (std::is_unsigned_v<T>) {
            if (v > std::numeric_limits<T>::max()) throw CodingError("integer out of range");
            return static_cast<T>(v);
        } else {
            if constexpr (sizeof(T) == 8) return static_cast<T>(v);  // bit pattern of a negative int64
            if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) throw CodingError("integer out of range");
            return static_cast<T>(v);
        }
    }
};

template <>
struct CodedTraits<double> {
    static Coded encode(double v) { return Coded(v); }
    static void write(Plist::Writer& w, double v) { w.real(v); }
    static double decode(const Coded& c);
    static double read(const Plist::Object& o);
};

template <>
struct CodedTraits<std::string> {
    static Coded encode(const std::string& v) { return Coded(v); }
    static void write(Plist::Writer& w, const std::string& v) { w.string(v); }
    static std::string decode(const Coded& c);
    static std::string read(const Plist::Object& o);
    static std::string take(Coded& c) {
        if (auto s = std::get_if<std::string>(&c.value)) return std::move(*s);
        return decode(c);
    }
};

template <>
struct CodedTraits<CodedDate> {
    static Coded encode(CodedDate v) { return Coded(v); }
    static void write(Plist::Writer& w, CodedDate v) { w.real(v.seconds); }
    static CodedDate decode(const Coded& c);
    static CodedDate read(const Plist::Object& o);
};

template <>
struct CodedTraits<CodedData> {
    static Coded encode(const CodedData& v) { return Coded(v); }
    static void write(Plist::Writer& w, const CodedData& v) { w.data(v.bytes); }
    static CodedData decode(const Coded& c);
    static CodedData take(Coded& c) {
        if (auto d = std::get_if<CodedData>(&c.value)) return std::move(*d);
        return decode(c);
    }
};

template <>
struct CodedTraits<Coded> {
    static Coded encode(const Coded& v) { return v; }
    static void write(Plist::Writer& w, const Coded& v) { w.value(v); }
    static Coded decode(const Coded& c) { return c; }
};

template <class T>
struct CodedTraits<std::vector<T>> {
    static Coded encode(const std::vector<T>& v) {
        CodedArray a;
        a.reserve(v.size());
        for (const auto& e : v) a.push_back(CodedTraits<T>::encode(e));
        return Coded(std::move(a));
    }
    static void write(Plist::Writer& w, const std::vector<T>& v) {
        w.beginArray();
        for (const auto& e : v) codedWrite(w, e);
        w.endArray();
    }
    static std::vector<T> decode(const Coded& c) {
        const CodedArray* a = c.array();
        if (!a) codingTypeMismatch("array", c);
        std::vector<T> out;
        out.reserve(a->size());
        for (const auto& e : *a) out.push_back(CodedTraits<T>::decode(e));
        return out;
    }
    static std::vector<T> take(Coded& c) {
        auto* a = std::get_if<CodedArray>(&c.value);
        if (!a) codingTypeMismatch("array", c);
        std::vector<T> out;
        out.reserve(a->size());
        for (auto& e : *a) out.push_back(codedTake<T>(e));
        return out;
    }
    static std::vector<T> read(const Plist::Object& o) {
        if (o.kind() != Plist::Object::Kind::array) codingTypeMismatch("array", o);
        const Plist::Container a = o.open();
        std::vector<T> out;
        out.reserve(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) out.push_back(codedRead<T>(a.element(i)));
        return out;
    }
};

template <class T>
struct CodedTraits<std::set<T>> {
    static Coded encode(const std::set<T>& v) {
        CodedArray a;
        a.reserve(v.size());
        for (const auto& e : v) a.push_back(CodedTraits<T>::encode(e));
        return Coded(std::move(a));
    }
    static void write(Plist::Writer& w, const std::set<T>& v) {
        w.beginArray();
        for (const auto& e : v) codedWrite(w, e);
        w.endArray();
    }
    static std::set<T> decode(const Coded& c) {
        const CodedArray* a = c.array();
        if (!a) codingTypeMismatch("array", c);
        std::set<T> out;
        for (const auto& e : *a) out.insert(CodedTraits<T>::decode(e));
        return out;
    }
};

template <class T>
struct CodedTraits<std::map<std::string, T>> {
    static Coded encode(const std::map<std::string, T>& v) {
        CodedDict d;
        d.reserve(v.size());
        for (const auto& [k, e] : v) d.emplace_back(k, CodedTraits<T>::encode(e));  // std::map is already sorted
        return Coded(std::move(d));
    }
    static void write(Plist::Writer& w, const std::map<std::string, T>& v) {
        w.beginDict();
        for (const auto& [k, e] : v) {
            w.key(k);
            codedWrite(w, e);
        }
        w.endDict();
    }
    static std::map<std::string, T> decode(const Coded& c) {
        const CodedDict* d = c.dict();
        if (!d) codingTypeMismatch("dictionary", c);
        std::map<std::string, T> out;
        for (const auto& [k, e] : *d) out.emplace_hint(out.end(), k, CodedTraits<T>::decode(e));
        return out;
    }
    static std::map<std::string, T> take(Coded& c) {
        auto* d = std::get_if<CodedDict>(&c.value);
        if (!d) codingTypeMismatch("dictionary", c);
        std::map<std::string, T> out;
        for (auto& [k, e] : *d) out.emplace_hint(out.end(), std::move(k), codedTake<T>(e));
        return out;
    }
    static std::map<std::string, T> read(const Plist::Object& o) {
        if (o.kind() != Plist::Object::Kind::dictionary) codingTypeMismatch("dictionary", o);
        const Plist::Container d = o.open();
        std::map<std::string, T> out;
        // The last of equal keys wins, as in a tree.
        for (std::size_t i = 0; i < d.size(); ++i) out.insert_or_assign(out.end(), d.keyText(i), codedRead<T>(d.value(i)));
        return out;
    }
};

template <CodedRecord T>
struct CodedTraits<T> {
    static Coded encode(const T& v) {
        Archive ar = Archive::writer();
        const_cast<T&>(v).fields(ar);  // the writer only reads the fields
        return std::move(ar).result();
    }
    static void write(Plist::Writer& w, const T& v) {
        w.beginDict();
        Archive ar = Archive::into(w);
        const_cast<T&>(v).fields(ar);
        w.endDict();
    }
    static T decode(const Coded& c) {
        if (!c.dict()) codingTypeMismatch("dictionary", c);
        T out{};
        Archive ar(c);
        out.fields(ar);
        return out;
    }
    static T take(Coded& c) {
        if (!c.dict()) codingTypeMismatch("dictionary", c);
        T out{};
        Archive ar = Archive::consuming(c);
        out.fields(ar);
        return out;
    }
    static T read(const Plist::Object& o) {
        T out{};
        Archive ar(o);
        out.fields(ar);
        return out;
    }
};

// An enumeration stored as its text. Use at namespace scope after the enum:
//   LUDREL_CODED_ENUM(LiveState, toText, fromText)
// where toText(E) -> std::string_view and fromText(std::string_view) -> std::optional<E>.
#define LUDREL_CODED_ENUM(E, toTextFn, fromTextFn)                                              \
    template <>                                                                                 \
    struct ludrel::CodedTraits<E> {                                                             \
        static ::ludrel::Coded encode(E v) { return ::ludrel::Coded(std::string(toTextFn(v))); } \
        static void write(::ludrel::Plist::Writer& w, E v) { w.string(toTextFn(v)); }            \
        static E decode(const ::ludrel::Coded& c) {                                             \
            auto s = ::ludrel::CodedTraits<std::string>::decode(c);                             \
            auto e = fromTextFn(s);                                                             \
            if (!e) throw ::ludrel::CodingError("unknown value \"" + s + "\"");                 \
            return *e;                                                                          \
        }                                                                                       \
        static E read(const ::ludrel::Plist::Object& o) {                                       \
            std::string_view text;                                                              \
            std::string owned;                                                                  \
            if (!o.asciiText(text)) text = owned = ::ludrel::CodedTraits<std::string>::read(o); \
            auto e = fromTextFn(text);                                                          \
            if (!e) throw ::ludrel::CodingError("unknown value \"" + std::string(text) + "\""); \
            return *e;                                                                          \
        }                                                                                       \
    };

// ---- file forms ----

namespace Plist {
// A binary property list. Instants are written as reals (seconds since 1970) so that they come back
// bit for bit; native date nodes are accepted on reading.
std::string toBinary(const Coded& root);
// The record (anything with CodedTraits) as a binary property list, the same list toBinary makes of
// its tree, written in one pass from its fields.
template <class T>
std::string recordToBinary(const T& record);
// Throws CodingError when the bytes are not a property list.
Coded fromBinary(std::string_view bytes);
// The record whose fields are the top dictionary of the list, read in place, with no tree in
// between. Values that can stay in the list's bytes (a resume record) point into them when
// `keeper` keeps the bytes alive. Throws CodingError.
template <class T>
T readRecord(std::string_view bytes, std::shared_ptr<const void> keeper = nullptr) {
    const Document doc(bytes, std::move(keeper));
    return codedRead<T>(doc.top());
}

// A binary property list whose top object is an array, read one element at a time, so that a
// damaged element costs only itself and elements can be read on several threads at once. The bytes
// must outlive the reader; each element is read at most once.
// What ArrayReader throws for a property list whose top object is not an array.
class NotAnArray : public CodingError {
public:
    using CodingError::CodingError;
};

class ArrayReader {
public:
    // Checks the list's frame; throws NotAnArray for a property list whose top object is not an
    // array, CodingError when the bytes are not a property list.
    explicit ArrayReader(std::string_view bytes);
    ~ArrayReader();
    ArrayReader(const ArrayReader&) = delete;
    ArrayReader& operator=(const ArrayReader&) = delete;

    std::size_t size() const;
    // Throws CodingError when the element is damaged.
    Coded element(std::size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
}  // namespace Plist

namespace Plist {
namespace detail {
// Each thread's writer, whose buffers stay grown from record to record.
Writer& threadWriter();
}  // namespace detail

template <class T>
std::string recordToBinary(const T& record) {
    Writer& w = detail::threadWriter();
    try {
        codedWrite(w, record);
        return w.finish();
    } catch (...) {
        w.reset();
        throw;
    }
}

// recordToBinary's bytes framed as the next item of `into`, written there (Writer::finishFramed).
template <class T>
void recordToFramed(const T& record, FramedItems& into) {
    Writer& w = detail::threadWriter();
    try {
        codedWrite(w, record);
        w.finishFramed(into);
    } catch (...) {
        w.reset();
        throw;
    }
}
}  // namespace Plist

namespace CodedJSON {
enum class DateStyle { secondsSince1970, iso8601 };
// Object keys sorted; data as base64 text.
std::string toJSON(const Coded& root, bool pretty = false, DateStyle dates = DateStyle::secondsSince1970);
// JSON carries no date or data type: such fields read numbers (seconds since 1970), ISO-8601 text and
// base64 text. Throws CodingError on malformed JSON.
Coded fromJSON(std::string_view text);
}  // namespace CodedJSON

}  // namespace ludrel
