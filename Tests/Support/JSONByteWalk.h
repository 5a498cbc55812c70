#pragma once
// The end of a JSON object or array, and of a string, found one byte at a time: the plain readings
// that the block walks of `JSONHead::containerEnd` and `JSONHead::stringEnd` must give for every input. Tests and the fuzz target hold the fast
// walk to it, so it is kept as simple as the grammar allows.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ludrel::testing {

// The index of the bracket that closes the container opened at `start`, or text.size() when the
// text ends first.
inline size_t containerEndByBytes(std::string_view text, size_t start) {
    int64_t depth = 0;
    bool inString = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i;
        }
    }
    return text.size();
}

// The closing quote of a string whose text starts at `start`, a backslash passing over the byte
// after it, or text.size() when the text ends first: what `JSONHead::stringEnd` must give.
inline size_t stringEndByBytes(std::string_view text, size_t start) {
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"') return i;
        if (text[i] == '\\') ++i;
    }
    return text.size();
}

}  // namespace ludrel::testing
