#pragma once
// A text of a small set of values that recur across thousands of records (models, working folders,
// branches, versions, tool names, caption keys): one pointer wide, immutable, and equal texts share
// one copy for the whole process, so a record holding one costs eight bytes and no allocation of
// its own. Two interned texts are equal exactly when their pointers are.
//
// Ownership: the copies are never freed (the set of distinct values a process meets is small);
// an Interned or OptionalInterned may be copied, kept and compared freely, by any thread, for the
// life of the process.
//
// Making one is thread-safe and takes no lock common to all threads: a thread first looks in a
// small cache of its own, then in one of many shards of the process's table, each with its own
// lock, held only while the shard is searched or added to.
//
// It reads as a `const std::string&` (conversion, comparison, hashing, size(), empty(), ...).
// OptionalInterned is its nullable form (absent, or a text, possibly empty), read like a
// std::optional<std::string>: `if (t)`, `*t`, `t->size()`, `t.value_or("")`.
//
// Stored as a string, so records holding them keep their stored form.

#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

class Interned {
public:
    struct Entry {
        std::string text;
        std::size_t hash;
    };

    // The empty text.
    Interned() noexcept : entry_(emptyEntry()) {}
    Interned(std::string_view text) : entry_(intern(text)) {}
    Interned(const std::string& text) : entry_(intern(text)) {}
    Interned(const char* text) : entry_(intern(text)) {}

    const std::string& str() const noexcept { return entry_->text; }
    operator const std::string&() const noexcept { return entry_->text; }
    std::string_view view() const noexcept { return entry_->text; }
    const char* c_str() const noexcept { return entry_->text.c_str(); }
    const char* data() const noexcept { return entry_->text.data(); }
    std::size_t size() const noexcept { return entry_->text.size(); }
    bool empty() const noexcept { return entry_->text.empty(); }
    std::string::const_iterator begin() const noexcept { return entry_->text.begin(); }
    std::string::const_iterator end() const noexcept { return entry_->text.end(); }
    std::size_t hash() const noexcept { return entry_->hash; }
    // Whether the two share one copy (always, when they are equal).
    bool sharesWith(const Interned& other) const noexcept { return entry_ == other.entry_; }

    friend bool operator==(const Interned& a, const Interned& b) noexcept { return a.entry_ == b.entry_; }
    friend bool operator==(const Interned& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Interned& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const Interned& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const Interned& a, const Interned& b) noexcept {
        return a.entry_ == b.entry_ ? std::strong_ordering::equal : a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const Interned& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const Interned& a, const std::string& b) noexcept { return a.view() <=> std::string_view(b); }
    friend std::strong_ordering operator<=>(const Interned& a, const char* b) noexcept { return a.view() <=> std::string_view(b); }

private:
    friend class OptionalInterned;
    explicit Interned(const Entry* entry) noexcept : entry_(entry) {}
    static const Entry* intern(std::string_view text);
    static const Entry* emptyEntry() noexcept;

    const Entry* entry_;
};

std::ostream& operator<<(std::ostream& out, const Interned& text);

class OptionalInterned {
public:
    OptionalInterned() noexcept = default;
    OptionalInterned(std::nullopt_t) noexcept {}
    OptionalInterned(const Interned& text) noexcept : entry_(text.entry_) {}
    OptionalInterned(std::string_view text) : entry_(Interned::intern(text)) {}
    OptionalInterned(const std::string& text) : entry_(Interned::intern(text)) {}
    OptionalInterned(const char* text) : entry_(Interned::intern(text)) {}
    OptionalInterned(const std::optional<std::string>& text) : entry_(text ? Interned::intern(*text) : nullptr) {}
    OptionalInterned(const std::optional<Interned>& text) noexcept : entry_(text ? text->entry_ : nullptr) {}

    bool has_value() const noexcept { return entry_ != nullptr; }
    explicit operator bool() const noexcept { return entry_ != nullptr; }
    // The text; only when there is one.
    const std::string& operator*() const noexcept { return entry_->text; }
    const std::string* operator->() const noexcept { return &entry_->text; }
    const std::string& value() const {
        if (!entry_) throw std::bad_optional_access();
        return entry_->text;
    }
    std::string value_or(std::string_view fallback) const { return std::string(entry_ ? std::string_view(entry_->text) : fallback); }
    // The text as an Interned; only when there is one.
    Interned interned() const noexcept { return Interned(entry_); }
    void reset() noexcept { entry_ = nullptr; }
    operator std::optional<std::string>() const { return entry_ ? std::optional<std::string>(entry_->text) : std::nullopt; }
    operator std::optional<Interned>() const noexcept { return entry_ ? std::optional<Interned>(Interned(entry_)) : std::nullopt; }

    friend bool operator==(const OptionalInterned& a, const OptionalInterned& b) noexcept { return a.entry_ == b.entry_; }
    friend bool operator==(const OptionalInterned& a, std::nullopt_t) noexcept { return !a.entry_; }
    friend bool operator==(const OptionalInterned& a, const Interned& b) noexcept { return a == OptionalInterned(b); }
    friend bool operator==(const OptionalInterned& a, std::string_view b) noexcept { return a.entry_ && a.entry_->text == b; }
    friend bool operator==(const OptionalInterned& a, const std::string& b) noexcept { return a.entry_ && a.entry_->text == b; }
    friend bool operator==(const OptionalInterned& a, const char* b) noexcept { return a.entry_ && a.entry_->text == b; }
    friend bool operator==(const OptionalInterned& a, const std::optional<std::string>& b) noexcept {
        return a.entry_ ? b && a.entry_->text == *b : !b;
    }
    // Absent first, as with std::optional.
    friend std::strong_ordering operator<=>(const OptionalInterned& a, const OptionalInterned& b) noexcept {
        if (a.entry_ == b.entry_) return std::strong_ordering::equal;
        if (!a.entry_ || !b.entry_) return !a.entry_ ? std::strong_ordering::less : std::strong_ordering::greater;
        return std::string_view(a.entry_->text) <=> std::string_view(b.entry_->text);
    }

private:
    const Interned::Entry* entry_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const OptionalInterned& text);

// Stored as a string; reading one in place takes no copy of it when the text is already interned.
template <>
struct CodedTraits<Interned> {
    static Coded encode(const Interned& v) { return Coded(v.str()); }
    static void write(Plist::Writer& w, const Interned& v) { w.string(v.view()); }
    static Interned decode(const Coded& c);
    static Interned read(const Plist::Object& o);
};

// Left out when absent, as a std::optional field is.
template <>
struct CodedOptional<OptionalInterned> {
    using Value = Interned;
    static bool present(const OptionalInterned& v) { return v.has_value(); }
    static Interned get(const OptionalInterned& v) { return v.interned(); }
    static void set(OptionalInterned& v, std::optional<Interned> value) { v = value; }
};

}  // namespace ludrel

template <>
struct std::hash<ludrel::Interned> {
    std::size_t operator()(const ludrel::Interned& v) const noexcept { return v.hash(); }
};

template <>
struct std::hash<ludrel::OptionalInterned> {
    std::size_t operator()(const ludrel::OptionalInterned& v) const noexcept { return v ? v.interned().hash() : 0; }
};
