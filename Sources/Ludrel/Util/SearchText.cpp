#include "Ludrel/Util/SearchText.h"

#include <utf8proc.h>

#include "Ludrel/Util/Text.h"

namespace ludrel::SearchText {

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // A run of ASCII at once: most texts are nothing else.
            size_t end = i + 1;
            while (end < n && static_cast<unsigned char>(text[end]) < 0x80) ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            for (size_t k = i; k < end; ++k) {
                const char a = text[k];
                out[at + (k - i)] = a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a;
            }
            i = end;
            continue;
        }
        utf8proc_int32_t cp = 0;
        auto len = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(n - i), &cp);
        if (len <= 0) {
            out.push_back(static_cast<char>(c));  // not UTF-8: keep the byte
            ++i;
            continue;
        }
        if (cp == 0x0130) {
            // The one unconditional lower-case mapping to more than one scalar.
            out.append("i\xcc\x87");
        } else {
            utf8proc_uint8_t buf[4];
            const auto k = utf8proc_encode_char(utf8proc_tolower(cp), buf);
            out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(k));
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

std::vector<std::string> terms(std::string_view query) {
    const std::string lowered = lowercased(TextClean::trim(query));
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= lowered.size()) {
        size_t next = lowered.find(' ', pos);
        if (next == std::string::npos) next = lowered.size();
        if (next > pos) out.push_back(lowered.substr(pos, next - pos));
        pos = next + 1;
    }
    return out;
}

}  // namespace ludrel::SearchText
