#pragma once
// Text helpers used throughout: one-line previews, capped texts, tagged sections, byte search,
// home-folder display and POSIX shell quoting.
//
// "Characters" are user-perceived characters (extended grapheme clusters): a cap to n characters
// keeps the first n clusters and never splits one. Sizes and searches count UTF-8 bytes. Bytes
// that are not valid UTF-8 are kept as they are, each counting as one character.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ludrel {

namespace TextClean {

// One scalar of a UTF-8 text: a stray byte is a scalar of its own (U+FFFD, length 1, not valid).
struct Scalar {
    char32_t value = 0;
    std::size_t length = 1;
    bool valid = false;
};
Scalar scalarAt(std::string_view text, std::size_t pos);

// Walks a text cluster by cluster. The break state is carried from one cluster to the next, as the
// grapheme rules for emoji sequences and regional-indicator pairs need.
class Graphemes {
public:
    explicit Graphemes(std::string_view text) : s_(text) {}

    bool atEnd() const { return pos_ >= s_.size(); }
    std::size_t position() const { return pos_; }

    // Advances over one cluster; returns its first scalar (U+FFFD for a stray byte).
    char32_t next();

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int32_t state_ = 0;
};

// The text on one line: runs of white space and line breaks become one space, the ends are
// trimmed, at most `limit` characters are read, and "…" is appended when the count reached the
// limit (also when the text ended exactly there). Never reads past the limit.
std::string oneLine(std::string_view text, std::int64_t limit);
// oneLine(text, limit) appended to `out`, without a string of its own.
void appendOneLine(std::string& out, std::string_view text, std::int64_t limit);

struct Capped {
    std::string text;
    bool truncated = false;
    bool operator==(const Capped&) const = default;
};
// The text cut after `limit` characters, followed by "\n\n… [truncated — <size> more]" where size
// is the left-out UTF-8 byte count ("n bytes", "n KB", "n.n MB"). Uncut texts come back as they are.
Capped cap(std::string_view text, std::int64_t limit);

// Whether the text's UTF-8 encoding is longer than `bytes`: the cheap test before `cap`.
inline bool longer(std::string_view text, std::int64_t bytes) {
    return bytes < 0 || text.size() > static_cast<std::size_t>(bytes);
}

// Removes every section from "<" + tag (attributes and longer names match too) to the next
// "</" + tag + ">", tag by tag in the given order, then trims.
std::string stripTags(std::string_view text, std::initializer_list<std::string_view> tags);
std::string stripTags(std::string_view text, const std::vector<std::string>& tags);

// The trimmed text between the first "<tag>" and the next "</tag>"; absent when either is missing.
std::optional<std::string> between(std::string_view text, std::string_view tag);

// The text without white space and line breaks (the Unicode White_Space set) at both ends.
std::string_view trim(std::string_view text);
// The text without the white space inside a line (spaces, tabs; not line breaks) at both ends, or
// at its end only.
std::string_view trimSpaces(std::string_view text);
std::string_view trimTrailingSpaces(std::string_view text);

// Unicode White_Space, which includes every line break.
bool isWhiteSpace(char32_t scalar);
bool isLineBreak(char32_t scalar);

// Number of characters (grapheme clusters).
std::size_t characterCount(std::string_view text);
// The first `count` characters of the text (all of it when it is shorter).
std::string_view prefixCharacters(std::string_view text, std::size_t count);

}  // namespace TextClean

namespace FastText {
// A list of at most 64 non-empty beginnings, looked up by a text's first byte: nearly every text
// begins with a byte that begins few or none of them, so few are compared in full.
class Beginnings {
public:
    template <class List>
    constexpr explicit Beginnings(const List& list) {
        for (std::string_view b : list) {
            if (b.empty() || size_ == list_.size()) throw "a beginning is empty, or there are too many";
            candidates_[static_cast<unsigned char>(b.front())] |= std::uint64_t(1) << size_;
            list_[size_++] = b;
        }
    }
    // The position in the list of the first beginning the text begins with; -1 when none does.
    int find(std::string_view text) const {
        if (text.empty()) return -1;
        for (std::uint64_t m = candidates_[static_cast<unsigned char>(text.front())]; m != 0; m &= m - 1) {
            const int i = std::countr_zero(m);
            if (text.starts_with(list_[static_cast<std::size_t>(i)])) return i;
        }
        return -1;
    }
    bool beginsAny(std::string_view text) const { return find(text) >= 0; }

private:
    std::array<std::uint64_t, 256> candidates_{};  // by first byte, a bit for each beginning
    std::array<std::string_view, 64> list_{};
    std::size_t size_ = 0;
};

// Whether every byte is below 0x80, sixteen at a time where the platform allows: most texts are
// ASCII to their end, and only the others need decoding.
bool isASCII(std::string_view text);
// 0 to 9 only, whatever the locale (std::isdigit reads it).
inline bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
// Byte-for-byte substring test (case-sensitive, no normalisation); an empty needle is always found.
bool contains(std::string_view haystack, std::string_view needle);
// Every needle occurs; an empty list is true.
bool containsAll(std::string_view haystack, std::initializer_list<std::string_view> needles);
bool containsAll(std::string_view haystack, const std::vector<std::string>& needles);
}  // namespace FastText

namespace PathDisplay {
// The user's home folder without a final "/": $HOME when it is absolute, else the password
// database's entry. Computed once per process.
const std::string& home();
// The path with `home` shown as "~" ("~" itself, or "~/rest"); other paths unchanged.
std::string abbreviate(std::string_view path);
std::string abbreviate(std::string_view path, std::string_view home);
// "~" and "~/rest" with the home folder put in; anything else ("~user/x" included) unchanged.
std::string expand(std::string_view path);
std::string expand(std::string_view path, std::string_view home);
}  // namespace PathDisplay

namespace PercentEncoding {
// The text with every "%XX" escape turned back into its byte; absent when a "%" is not followed by
// two hexadecimal digits.
std::optional<std::string> decode(std::string_view text);

// The characters a part of a URL may hold unescaped.
enum class Allowed {
    // A path: letters, digits, "-._~", "!$&'()*+,=:@" and "/".
    path,
    // One value inside a query: the query's characters less "&", "=", "+" and ";", which would end
    // the value or change it on the receiving side: letters, digits, "-._~", "!$'()*,:@", "/" and "?".
    queryValue,
};
// The text with every byte outside the set written "%XX" (upper-case hexadecimal), UTF-8 byte by byte.
std::string encode(std::string_view text, Allowed allowed);
}  // namespace PercentEncoding

namespace ShellQuote {
// The word as one POSIX shell word: unchanged when made only of
// "a-zA-Z0-9@%+=:,./-_", "''" when empty, else in apostrophes with each apostrophe as '"'"'.
std::string quote(std::string_view word);
// "cd <quoted folder> && <command>", or the command alone when the folder is absent or empty.
std::string cdAnd(const std::optional<std::string_view>& folder, std::string_view command);
}  // namespace ShellQuote

// The trimmed text, absent when nothing is left (and for an absent text).
std::optional<std::string> trimmedNonEmpty(std::string_view text);
std::optional<std::string> trimmedNonEmpty(const std::string& text);
std::optional<std::string> trimmedNonEmpty(const char* text);
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text);
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string_view>& text);

// The text with A-Z made a-z; every other byte unchanged.
std::string asciiLowercased(std::string_view text);

}  // namespace ludrel
