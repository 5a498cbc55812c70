#include "Ludrel/Util/SearchText.h"

#include <utf8proc.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Ludrel/Util/Text.h"

namespace ludrel::SearchText {

namespace {

// lowercased(text) appended to `out`.
void appendLowercased(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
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
}

}  // namespace

std::string lowercased(std::string_view text) {
    std::string out(text);
    lowercaseTail(out, 0);
    return out;
}

void lowercaseTail(std::string& text, size_t from) {
    // An ASCII byte is a scalar of its own wherever it stands (no UTF-8 sequence holds one, and a
    // stray byte is taken alone), so a leading run of ASCII is lowered in place, sixteen bytes at a
    // time where the platform allows, and only the rest from the first other byte on goes through
    // the scalar walk.
    char* const p = text.data();
    const size_t n = text.size();
    size_t i = std::min(from, n);
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (_mm_movemask_epi8(v) != 0) break;
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c >= 0x80) break;
        if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>(c + ('a' - 'A'));
    }
    if (i == n) return;
    std::string rest;
    rest.reserve(n - i);
    appendLowercased(rest, std::string_view(text).substr(i));
    text.resize(i);
    text += rest;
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
