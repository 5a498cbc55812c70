/*
 * Turns a raw model id into its display name, working on code points so that cutting and case
 * changes never split a UTF-8 character. The id is decoded once, stripped of its routing prefix,
 * bracketed suffix and date, then handed to the first matching rule: Claude, GPT, Gemini, o-series
 * or the general one. A lower-cased copy picks the rule, while the rules that keep the id's
 * spelling cut from the original text. Each rule encodes its result back to UTF-8.
 */
#include "Ludrel/Usage/ModelName.h"

#include <utf8proc.h>

#include <algorithm>
#include <vector>

namespace ludrel {

namespace {

using Text = std::u32string;

Text decode(std::string_view s) {
    Text out;
    out.reserve(s.size());
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // Stepping over a single byte also guarantees progress, so malformed input cannot stall
        // the loop.
        if (n <= 0) {  // a byte that starts no character stands for U+FFFD, as a UTF-8 decoder shows it
            cp = 0xFFFD;
            n = 1;
        }
        out.push_back(static_cast<char32_t>(cp));
        p += n;
        left -= n;
    }
    return out;
}

std::string encode(const Text& t) {
    std::string out;
    out.reserve(t.size());
    utf8proc_uint8_t buf[4];
    for (char32_t c : t) {
        utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    return out;
}

// These map one code point to exactly one, so a lowered text keeps its length and a position found
// in it holds for the original too.
char32_t lower(char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); }
char32_t upper(char32_t c) { return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))); }

Text lowered(Text t) {
    for (char32_t& c : t) c = lower(c);
    return t;
}

// Accepts decimal digits of any script, not only ASCII. isNumber is wider and also takes
// letter-like and other numerals, such as Roman numeral signs and fractions.
bool isDigit(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ND; }
bool isNumber(char32_t c) {
    auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return cat == UTF8PROC_CATEGORY_ND || cat == UTF8PROC_CATEGORY_NL || cat == UTF8PROC_CATEGORY_NO;
}

bool textStartsWith(const Text& t, std::u32string_view prefix) { return t.compare(0, prefix.size(), prefix) == 0; }

Text capitalisedWord(const Text& w) {
    if (w.empty()) return w;
    Text out = lowered(w);
    out[0] = upper(w[0]);
    return out;
}

// Without `skipEmpty`, empty text gives one empty part and neighbouring separators give empty
// parts between them; with it, neither appears.
std::vector<Text> split(const Text& s, char32_t sep, bool skipEmpty) {
    std::vector<Text> out;
    std::size_t from = 0;
    while (true) {
        std::size_t at = s.find(sep, from);
        Text part = s.substr(from, at == Text::npos ? Text::npos : at - from);
        if (!skipEmpty || !part.empty()) out.push_back(std::move(part));
        if (at == Text::npos) break;
        from = at + 1;
    }
    return out;
}

Text joinWords(const std::vector<Text>& parts, char32_t sep) {
    Text out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.push_back(sep);
        out += parts[i];
    }
    return out;
}

// First character of each space-separated word upper case, all other letters lower case.
Text capitalised(const Text& s) {
    // Empty words are kept so that runs of spaces come back unchanged when the words are joined.
    std::vector<Text> words = split(s, U' ', false);
    for (Text& w : words) w = capitalisedWord(w);
    return joinWords(words, U' ');
}

std::vector<Text> parts(const Text& s) { return split(s, U'-', true); }

bool startsWithDigit(const Text& s) { return !s.empty() && isNumber(s[0]); }

}  // namespace

std::string modelDisplayName(std::string_view id) {
    Text s = decode(id);
    // The date test looks only at the very end, so the bracket has to go first:
    // "anthropic/claude-opus-4-5-20251101[1m]" loses its prefix, then "[1m]", then the date,
    // leaving "claude-opus-4-5".
    if (std::size_t slash = s.rfind(U'/'); slash != Text::npos) s = s.substr(slash + 1);
    if (std::size_t br = s.find(U'['); br != Text::npos) s = s.substr(0, br);
    // "-" and eight digits at the very end: a date suffix.
    if (s.size() >= 9 && s[s.size() - 9] == U'-' && std::all_of(s.end() - 8, s.end(), isDigit)) s.resize(s.size() - 9);
    Text low = lowered(s);
    if (textStartsWith(low, U"claude-") || textStartsWith(low, U"anthropic.claude")) {
        Text rest;
        // Every "anthropic." goes, wherever it stands.
        for (std::size_t i = 0; i < low.size();) {
            if (low.compare(i, 10, U"anthropic.") == 0) {
                i += 10;
            } else {
                rest.push_back(low[i++]);
            }
        }
        // Skips the seven characters of "claude-". The length check keeps substr within range and
        // leaves no parts when nothing follows them.
        std::vector<Text> ps = parts(rest.size() > 7 ? rest.substr(7) : Text());
        static const std::u32string_view families[] = {U"opus", U"sonnet", U"haiku", U"fable", U"mythos", U"instant"};
        Text family;
        // The family may stand before or after the version, so "claude-3-5-haiku" and
        // "claude-haiku-4-5" both find "haiku".
        for (const Text& p : ps) {
            if (std::find(std::begin(families), std::end(families), std::u32string_view(p)) != std::end(families)) {
                family = p;
                break;
            }
        }
        if (family.empty()) family = ps.empty() ? Text(U"claude") : ps.front();
        std::vector<Text> version;
        for (const Text& p : ps) {
            // The length limit keeps out a date that was not at the end.
            // "anthropic.claude-3-5-sonnet-20241022-v2:0" splits into 3, 5, sonnet, 20241022 and
            // v2:0; only 3 and 5 pass, which gives "Sonnet 3.5".
            bool ok = !p.empty() && p.size() < 5;
            for (char32_t c : p) ok = ok && (isDigit(c) || c == U'.');
            if (ok) version.push_back(p);
        }
        Text out = capitalisedWord(family);
        if (!version.empty()) out += U' ' + joinWords(version, U'.');
        if (std::find(ps.begin(), ps.end(), Text(U"thinking")) != ps.end()) out += U" Thinking";
        return encode(out);
    }
    if (textStartsWith(low, U"gpt-")) {
        // The part after the brand keeps its own spelling and the later ones are capitalised:
        // "gpt-4o-mini" becomes "GPT-4o Mini".
        std::vector<Text> ps = parts(s.substr(4));
        Text out = U"GPT-";
        if (!ps.empty()) out += ps.front();
        for (std::size_t i = 1; i < ps.size(); ++i) out += U' ' + capitalised(ps[i]);
        return encode(out);
    }
    if (textStartsWith(low, U"gemini-")) {
        // Parts that begin with a number stay as written, so "gemini-2.5-pro" becomes "Gemini 2.5
        // Pro".
        std::vector<Text> ps = parts(s.substr(7));
        for (Text& p : ps)
            if (!startsWithDigit(p)) p = capitalised(p);
        return encode(U"Gemini " + joinWords(ps, U' '));
    }
    // Only ids of two to eight characters stay as they are, such as "o3-mini". A longer one takes
    // the general rule below, so "o4-mini-high" becomes "O4 Mini High".
    if (!low.empty() && low[0] == U'o' && low.size() <= 8 && low.size() >= 2 && isNumber(low[1])) return encode(s);
    std::vector<Text> ps = parts(s);
    for (Text& p : ps)
        if (!startsWithDigit(p)) p = capitalised(p);
    return encode(joinWords(ps, U' '));
}

}  // namespace ludrel
