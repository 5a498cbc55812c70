#include "Ludrel/Util/JSONHead.h"

#include <cstring>

namespace ludrel {

bool JSONHead::openObject() {
    if (failed_ || peek() != '{') return fail();
    ++pos_;
    ++depth_;
    needComma_ = false;
    return true;
}

bool JSONHead::count(int64_t& out) {
    if (failed_) return fail();
    const char first = peek();
    if (first < '0' || first > '9') return fail();
    size_t i = pos_;
    int64_t v = 0;
    while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') {
        if (i - pos_ >= 18) return fail();
        v = v * 10 + (text_[i] - '0');
        ++i;
    }
    if (i - pos_ > 1 && first == '0') return fail();
    if (i < text_.size() && (text_[i] == '.' || text_[i] == 'e' || text_[i] == 'E')) return fail();
    pos_ = i;
    out = v;
    needComma_ = true;
    return true;
}

bool JSONHead::literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail();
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

bool JSONHead::skipScalar() {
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

bool JSONHead::skipValue() {
    if (failed_) return false;
    const char first = peek();
    if (first != '{' && first != '[') return skipScalar();
    int depth = 0;
    size_t i = pos_;
    while (i < text_.size()) {
        const char c = text_[i];
        if (c == '"') {
            // To the closing quote, escapes passed two bytes at a time.
            size_t j = i + 1;
            for (;;) {
                j = stringStop(j);
                if (j >= text_.size()) return fail();
                if (text_[j] == '"') break;
                if (text_[j] == '\\') j += 2;
                else ++j;  // a control byte: not checked here
            }
            i = j + 1;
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
