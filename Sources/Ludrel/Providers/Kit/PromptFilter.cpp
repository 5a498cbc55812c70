#include "Ludrel/Providers/Kit/PromptFilter.h"

#include "Ludrel/Util/Text.h"

#include <utf8proc.h>

#include <array>
#include <optional>

namespace ludrel::PromptFilter {

namespace {

// The annotation patterns are simple enough to match by hand; a regular-expression engine would cost
// far more than the scan on every prompt of every session.
//
//   source:     \[Image:\s*source:\s*[^\]]+\]
//   dimensions: \[Image:\s*(original[^\]]*)\]
//   numbers:    original\s+(\d+)x(\d+)
//
// `\s` and `\d` keep the Unicode meaning of the original expressions: \s is tab, line feed, form
// feed, carriage return and the separators (Zs, Zl, Zp); \d is any decimal digit (Nd).

constexpr std::string_view kOpen = "[Image:";

struct Scalar {
    int32_t cp;
    size_t len;
};

Scalar scalarAt(std::string_view s, size_t i) {
    utf8proc_int32_t cp = -1;
    auto len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (len <= 0) return {-1, 1};
    return {cp, static_cast<size_t>(len)};
}

bool isPatternSpace(int32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r' || cp == ' ') return true;
    if (cp < 0x80) return false;
    auto cat = utf8proc_category(cp);
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

bool isPatternDigit(int32_t cp) {
    if (cp >= '0' && cp <= '9') return true;
    if (cp < 0x80) return false;
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_ND;
}

size_t skipSpaces(std::string_view s, size_t i) {
    while (i < s.size()) {
        auto sc = scalarAt(s, i);
        if (sc.cp < 0 || !isPatternSpace(sc.cp)) break;
        i += sc.len;
    }
    return i;
}

size_t skipDigits(std::string_view s, size_t i) {
    while (i < s.size()) {
        auto sc = scalarAt(s, i);
        if (sc.cp < 0 || !isPatternDigit(sc.cp)) break;
        i += sc.len;
    }
    return i;
}

struct Match {
    size_t begin = 0, end = 0;            // the whole annotation
    size_t groupBegin = 0, groupEnd = 0;  // inner text of a dimensions annotation
};

// Source annotation starting at `p` (where "[Image:" stands).
std::optional<Match> sourceAt(std::string_view s, size_t p) {
    size_t q = skipSpaces(s, p + kOpen.size());
    if (s.substr(q, 7) != "source:") return std::nullopt;
    size_t r = q + 7;
    // `\s*[^\]]+` is one or more characters other than "]".
    if (r >= s.size() || s[r] == ']') return std::nullopt;
    size_t e = s.find(']', r + 1);
    if (e == std::string_view::npos) return std::nullopt;
    return Match{p, e + 1, 0, 0};
}

std::optional<Match> dimensionsAt(std::string_view s, size_t p) {
    size_t q = skipSpaces(s, p + kOpen.size());
    if (s.substr(q, 8) != "original") return std::nullopt;
    size_t e = s.find(']', q + 8);
    if (e == std::string_view::npos) return std::nullopt;
    return Match{p, e + 1, q, e};
}

template <class MatchAt, class OnMatch>
std::string removeAll(std::string_view s, MatchAt matchAt, OnMatch onMatch) {
    std::string out;
    out.reserve(s.size());
    size_t last = 0;
    size_t from = 0;
    while (true) {
        size_t p = s.find(kOpen, from);
        if (p == std::string_view::npos) break;
        if (auto m = matchAt(s, p)) {
            onMatch(s, *m);
            out.append(s.substr(last, m->begin - last));
            last = from = m->end;
        } else {
            from = p + 1;
        }
    }
    out.append(s.substr(last));
    return out;
}

std::string dimensionLabel(std::string_view group) {
    size_t from = 0;
    while (true) {
        size_t i = group.find("original", from);
        if (i == std::string_view::npos) return "pasted image";
        from = i + 1;
        size_t j = i + 8;
        size_t k = skipSpaces(group, j);
        if (k == j) continue;
        size_t w = skipDigits(group, k);
        if (w == k || w >= group.size() || group[w] != 'x') continue;
        size_t h = skipDigits(group, w + 1);
        if (h == w + 1) continue;
        std::string label(group.substr(k, w - k));
        label.append("\xc3\x97");  // ×
        label.append(group.substr(w + 1, h - (w + 1)));
        return label;
    }
}

}  // namespace

bool isReal(std::string_view text) {
    std::string_view t = TextClean::trim(text);
    if (t.empty()) return false;
    for (auto exact : injectedExact)
        if (t == exact) return false;
    static constexpr FastText::Beginnings injected(injectedPrefixes);
    return !injected.beginsAny(t);
}

Stripped stripImageAnnotations(std::string_view text) {
    Stripped result;
    if (text.find(kOpen) == std::string_view::npos) {
        result.text = std::string(TextClean::trim(text));
        return result;
    }
    std::string withoutSources = removeAll(text, sourceAt, [](std::string_view, const Match&) {});
    std::string cleaned = removeAll(withoutSources, dimensionsAt, [&](std::string_view s, const Match& m) {
        result.images.push_back(dimensionLabel(s.substr(m.groupBegin, m.groupEnd - m.groupBegin)));
    });
    result.text = std::string(TextClean::trim(cleaned));
    return result;
}

}  // namespace ludrel::PromptFilter
