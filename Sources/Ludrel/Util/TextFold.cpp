/*
 * Folds UTF-8 text in one pass: ASCII bytes are lowered directly, while other valid scalars are
 * decoded, folded through utf8proc and encoded again. Both functions have their own ASCII branch,
 * and the two must agree for scalar-wise and whole-text folding to match.
 */
#include "Ludrel/Util/TextFold.h"

#include <utf8proc.h>

#include "Ludrel/Util/Text.h"

namespace ludrel {
namespace TextFold {

void appendFolded(char32_t scalar, std::u32string& out) {
    if (scalar < 0x80) {
        out += (scalar >= 'A' && scalar <= 'Z') ? scalar + 32 : scalar;
        return;
    }
    utf8proc_int32_t buffer[32];
    int boundclass = 0;
    auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(scalar), buffer, 32,
                                     static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD |
                                                                    UTF8PROC_STRIPMARK),
                                     &boundclass);
    // A negative n is an error, and one above 32 is the length needed when the buffer is too
    // small; either way the scalar is kept unfolded.
    if (n < 0 || n > 32) {
        out += scalar;
        return;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) out += static_cast<char32_t>(buffer[i]);
}

std::string fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::u32string scalars;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
            ++pos;
            continue;
        }
        TextClean::Scalar sc = TextClean::scalarAt(text, pos);
        if (!sc.valid) {
            out += text[pos++];
            continue;
        }
        // appendFolded only appends, so without this the previous scalar's result would be written
        // again.
        scalars.clear();
        appendFolded(sc.value, scalars);
        for (char32_t c : scalars) {
            utf8proc_uint8_t buf[4];
            auto len = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
            out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
        }
        // Steps by the source length, not the output's: "É" as U+00C9 reads two bytes and writes
        // one.
        pos += sc.length;
    }
    return out;
}

}  // namespace TextFold
}  // namespace ludrel
