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
    int depth = 0;
    size_t i = pos_;
    while (i < text_.size()) {
        const char c = text_[i];
        if (c == '"') {
            const size_t end = stringEnd(i + 1);
            if (end >= text_.size()) return fail();
            i = end + 1;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) {
                pos_ = i + 1;
                needComma_ = true;
                return true;
            }
        }
        ++i;
    }
    return fail();
}

}  // namespace ludrel
