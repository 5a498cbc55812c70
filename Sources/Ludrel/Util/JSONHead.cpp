#include "Ludrel/Util/JSONHead.h"

#include <simdjson.h>

#include <cstring>

#include "Ludrel/Util/Text.h"

namespace ludrel {

void JSONHead::skipSpace() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ') {
        const char c = text_[pos_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++pos_;
    }
}

std::optional<std::string_view> JSONHead::anyKey() {
    if (failed_ || depth_ == 0 || inArray()) return noKey();
    char c = peek();
    if (c == '}') {
        ++pos_;
        --depth_;
        arrays_ >>= 1;
        needComma_ = true;
        return std::nullopt;
    }
    if (needComma_) {
        if (c != ',') return noKey();
        ++pos_;
        c = peek();
    }
    std::string_view k;
    if (c != '"' || !string(k) || peek() != ':') return noKey();
    ++pos_;
    needComma_ = false;
    return k;
}

bool JSONHead::openObject() {
    if (failed_ || peek() != '{' || depth_ >= 64) return fail();
    ++pos_;
    arrays_ <<= 1;
    ++depth_;
    needComma_ = false;
    return true;
}

bool JSONHead::openArray() {
    if (failed_ || peek() != '[' || depth_ >= 64) return fail();
    ++pos_;
    arrays_ = (arrays_ << 1) | 1;
    ++depth_;
    needComma_ = false;
    return true;
}

bool JSONHead::element() {
    if (failed_ || !inArray()) return fail();
    const char c = peek();
    if (c == ']') {
        ++pos_;
        --depth_;
        arrays_ >>= 1;
        needComma_ = true;
        return false;
    }
    if (needComma_) {
        if (c != ',') return fail();
        ++pos_;
        if (peek() == ']') return fail();
    }
    return true;
}

bool JSONHead::literal(std::string_view word) {
    if (text_.size() - pos_ < word.size() || std::memcmp(text_.data() + pos_, word.data(), word.size()) != 0) return fail();
    pos_ += word.size();
    needComma_ = true;
    return true;
}

bool JSONHead::null() {
    if (failed_ || peek() != 'n') return fail();
    return literal("null");
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool JSONHead::number() {
    size_t i = pos_;
    const size_t n = text_.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && text_[i] >= '0' && text_[i] <= '9') ++i;
        return i > from;
    };
    if (i < n && text_[i] == '-') ++i;
    if (i < n && text_[i] == '0') ++i;
    else if (!digits()) return fail();
    if (i < n && text_[i] == '.') {
        ++i;
        if (!digits()) return fail();
    }
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
        ++i;
        if (i < n && (text_[i] == '+' || text_[i] == '-')) ++i;
        if (!digits()) return fail();
    }
    pos_ = i;
    needComma_ = true;
    return true;
}

bool JSONHead::otherScalar() {
    if (failed_) return false;
    switch (peek()) {
    case '"': {
        std::string_view ignored;
        return string(ignored);
    }
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: return number();
    }
}

// The closing quote of a string whose text starts at `i` (text_.size() when there is none), escapes
// passed two bytes at a time; control bytes are not checked.
size_t JSONHead::stringEnd(size_t i) const {
    for (;;) {
        i = stringStop(i);
        if (i >= text_.size()) return text_.size();
        if (text_[i] == '"') return i;
        i += text_[i] == '\\' ? 2 : 1;
    }
}

bool JSONHead::text(std::string_view& out) {
    if (!string(out)) return false;
    return FastText::isASCII(out) || simdjson::validate_utf8(out.data(), out.size()) || fail();
}

bool JSONHead::rawString(std::string_view& out) {
    if (failed_ || peek() != '"') return fail();
    const size_t end = stringEnd(pos_ + 1);
    if (end >= text_.size()) return fail();
    out = std::string_view(text_.data() + pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    needComma_ = true;
    return true;
}

bool JSONHead::skipValue() {
    if (failed_) return false;
    const char first = peek();
    if (first == '"') {
        const size_t end = stringEnd(pos_ + 1);
        if (end >= text_.size()) return fail();
        pos_ = end + 1;
        needComma_ = true;
        return true;
    }
    if (first != '{' && first != '[') return skipScalar();
    const size_t end = containerEnd(text_, pos_);
    if (end >= text_.size()) return fail();
    pos_ = end + 1;
    needComma_ = true;
    return true;
}

namespace {

// Bit i set where block[i] == c, for the 64 bytes at `block`.
[[gnu::always_inline]] inline uint64_t bytesEqual(const char* block, char c) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        m |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, wanted)))) << (16 * i);
    }
    return m;
#else
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(block[i] == c) << i;
    return m;
#endif
}

// Each bit set to the parity of the set bits at and below it: ones from an opening quote up to
// (not including) its closing one.
[[gnu::always_inline]] inline uint64_t prefixParity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace

// The walk of a container from its opening bracket at `start`, 64 bytes a step: the quotes and
// backslashes of a block (few, in a log) are walked one by one to mark what lies inside strings,
// and the brackets outside them are counted, walked one by one only in a block that may close the
// container. The same as walking byte by byte: strings from an unescaped quote to the next, a
// backslash inside one passing over the byte after it (one outside a string is a byte like any),
// every '{' or '[' outside strings one level deeper, every '}' or ']' one level up.
size_t JSONHead::containerEnd(std::string_view text, size_t start) {
    const char* p = text.data();
    const size_t size = text.size();
    bool inString = false;
    bool skipFirst = false;  // the block's first byte is escaped by the last of the block before
    int64_t depth = 0;
    for (size_t at = start; at < size; at += 64) {
        const char* block = p + at;
        const size_t left = size - at;
        const uint64_t valid = left >= 64 ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
        const uint64_t quotes = bytesEqual(block, '"') & valid;
        const uint64_t slashes = bytesEqual(block, '\\') & valid;
        // Where strings open and close in this block.
        uint64_t toggles = 0;
        const bool startsInString = inString;
        uint64_t special = quotes | slashes;
        if (skipFirst) special &= ~uint64_t{1};
        skipFirst = false;
        while (special) {
            const int i = __builtin_ctzll(special);
            const uint64_t bit = uint64_t{1} << i;
            special &= special - 1;
            if (inString && (slashes & bit)) {
                if (i == 63) skipFirst = true;
                else special &= ~(bit << 1);
            } else if (quotes & bit) {
                inString = !inString;
                toggles |= bit;
            }
        }
        const uint64_t strings = prefixParity(toggles) ^ (startsInString ? ~uint64_t{0} : 0);
        const uint64_t opens = (bytesEqual(block, '{') | bytesEqual(block, '[')) & valid & ~strings;
        const uint64_t closes = (bytesEqual(block, '}') | bytesEqual(block, ']')) & valid & ~strings;
        const int64_t closed = __builtin_popcountll(closes);
        if (closed < depth) {
            depth += __builtin_popcountll(opens) - closed;
            continue;
        }
        for (uint64_t brackets = opens | closes; brackets; brackets &= brackets - 1) {
            const int i = __builtin_ctzll(brackets);
            if (opens >> i & 1) {
                ++depth;
            } else if (--depth == 0) {
                return at + static_cast<size_t>(i);
            }
        }
    }
    return size;
}

}  // namespace ludrel
