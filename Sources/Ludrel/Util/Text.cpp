/*
 * Reads UTF-8 text as scalars and as the characters a reader sees, and on that base trims, counts,
 * cuts and folds it; it also shortens home paths and writes shell words and percent escapes.
 * `decodeAt` turns a byte offset into a scalar, and `Graphemes::next` groups scalars into one
 * character and moves its position past it, so cuts fall between characters. A byte that is not
 * valid UTF-8 is kept by the trims. They return views into their argument, which must outlive
 * them.
 */
#include "Ludrel/Util/Text.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utf8proc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ludrel {

namespace {

using TextClean::Scalar;

// `pos` must be below the size. Bytes that utf8proc rejects still give length 1, so a walk that
// adds `length` moves forward each time and ends.
Scalar decodeAt(std::string_view s, std::size_t pos) {
    auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) return {byte, 1, true};
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                              static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    if (n <= 0 || cp < 0) return {0xFFFD, 1, false};  // a stray byte is a character of its own
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(n), true};
}


// The scalar that ends just before `end`, walking back over continuation bytes.
Scalar decodeBefore(std::string_view s, std::size_t end) {
    // `end` must be above zero. At most four bytes are looked at, the longest UTF-8 scalar, and
    // the decoded length must reach `end` exactly: with "a" and a stray 0x80 the walk stops at
    // "a", which ends at 1 and not 2, so the last byte counts as invalid.
    std::size_t start = end - 1;
    std::size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    Scalar sc = decodeAt(s, start);
    if (!sc.valid || start + sc.length != end) return {0xFFFD, 1, false};
    return sc;
}

// Units are powers of 1000 and whole KB round down: 9999 gives "9999 bytes", 12999 gives "12 KB",
// 1000000 gives "1.0 MB".
std::string sizePhrase(std::size_t bytes) {
    char buf[64];
    if (bytes < 10000) std::snprintf(buf, sizeof buf, "%zu bytes", bytes);
    else if (bytes < 1000000) std::snprintf(buf, sizeof buf, "%zu KB", bytes / 1000);
    else std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

// Cuts each stretch from an opening to the next closing, both included. The opening is sought
// without its final bracket, so one with attributes is found too; one that is never closed stays
// and ends the search for that tag.
template <class Tags>
std::string stripTagsImpl(std::string_view text, const Tags& tags) {
    std::string current(text);
    for (const auto& tagItem : tags) {
        std::string_view tag(tagItem);
        std::string open = "<" + std::string(tag);
        std::string close = "</" + std::string(tag) + ">";
        for (;;) {
            auto o = current.find(open);
            if (o == std::string::npos) break;
            auto c = current.find(close, o + open.size());
            if (c == std::string::npos) break;
            current.erase(o, c + close.size() - o);
        }
    }
    return std::string(TextClean::trim(current));
}

template <class Needles>
bool containsAllImpl(std::string_view haystack, const Needles& needles) {
    for (const auto& n : needles)
        if (!FastText::contains(haystack, std::string_view(n))) return false;
    return true;
}

// A home folder without its final "/" ("/" stays "/").
std::string_view withoutFinalSlash(std::string_view home) {
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    return home;
}

std::string computeHome() {
    const char* env = std::getenv("HOME");
    if (env && env[0] == '/') return std::string(withoutFinalSlash(env));
    // A missing or relative HOME falls back to the user's password entry. sysconf may give -1 for
    // no fixed size, hence 16384; ERANGE means the buffer was too small, so it doubles, over eight
    // tries from 16384 to 2 MiB at most in that case. `pw_dir` points into `buf` and is copied
    // before `buf` goes.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 16384;
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
        std::string buf(size, '\0');
        passwd pw{};
        passwd* result = nullptr;
        int rc = getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result);
        if (rc == ERANGE) continue;
        if (rc == 0 && result && result->pw_dir && result->pw_dir[0] == '/')
            return std::string(withoutFinalSlash(result->pw_dir));
        break;
    }
    // Empty means unknown; `abbreviate` and `expand` then leave paths as they are.
    return {};
}

}  // namespace

namespace TextClean {

Scalar scalarAt(std::string_view text, std::size_t pos) { return decodeAt(text, pos); }

// Check `atEnd` first, since the byte at `pos_` is read at once. Returns the first scalar of the
// character but moves past all of it: for "e" and U+0301 it returns "e" and moves three bytes.
char32_t Graphemes::next() {
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    const std::size_t size = s_.size();
    // ASCII followed by ASCII always breaks, except CR LF.
    if (p[pos_] < 0x80 && (pos_ + 1 >= size || p[pos_ + 1] < 0x80)) {
        char32_t first = p[pos_];
        pos_ += (first == '\r' && pos_ + 1 < size && p[pos_ + 1] == '\n') ? 2 : 1;
        state_ = 0;
        return first;
    }
    Scalar a = decodeAt(s_, pos_);
    pos_ += a.length;
    if (!a.valid) {
        state_ = 0;
        return a.value;
    }
    auto prev = static_cast<utf8proc_int32_t>(a.value);
    // Takes in scalars until a break lies before the next one. `prev` moves along because the
    // rules compare neighbours; `state_` carries what a pair alone can't tell, as in a row of
    // flags.
    while (pos_ < size) {
        Scalar b = decodeAt(s_, pos_);
        // Left for the next call, which returns it alone as U+FFFD.
        if (!b.valid) {
            state_ = 0;
            break;
        }
        auto cur = static_cast<utf8proc_int32_t>(b.value);
        if (utf8proc_grapheme_break_stateful(prev, cur, &state_)) break;
        prev = cur;
        pos_ += b.length;
    }
    return a.value;
}

bool isWhiteSpace(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The range stops before U+200B, the zero-width space, so the trims keep it.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Each value here is white space for `isWhiteSpace` too, so `isSpaceInLine` can take this set away
// and be left with tab, space and their like.
bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {

// Trims the scalars `drop` holds from the end, and from the start too when `leading` is set.
template <typename Drop>
std::string_view trimEnds(std::string_view text, Drop drop, bool leading) {
    // Nearly every text begins and ends with ASCII that is not white space: each such byte is a
    // scalar of its own, and no decoding is needed.
    auto visible = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > ' ' && b < 0x80;
    };
    // Right only while no `drop` holds a visible ASCII character: one meant to trim "/" would be
    // passed over here.
    if (!text.empty() && (!leading || visible(text.front())) && visible(text.back())) return text;
    std::size_t begin = 0;
    while (leading && begin < text.size()) {
        Scalar sc = decodeAt(text, begin);
        if (!sc.valid || !drop(sc.value)) break;
        begin += sc.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        Scalar sc = decodeBefore(text, end);
        if (!sc.valid || !drop(sc.value)) break;
        end -= sc.length;
    }
    return text.substr(begin, end - begin);
}

bool isSpaceInLine(char32_t c) { return isWhiteSpace(c) && !isLineBreak(c); }

}  // namespace

std::string_view trim(std::string_view text) { return trimEnds(text, isWhiteSpace, true); }

std::string_view trimSpaces(std::string_view text) { return trimEnds(text, isSpaceInLine, true); }

std::string_view trimTrailingSpaces(std::string_view text) { return trimEnds(text, isSpaceInLine, false); }

std::size_t characterCount(std::string_view text) {
    Graphemes g(text);
    std::size_t n = 0;
    while (!g.atEnd()) {
        g.next();
        ++n;
    }
    return n;
}

std::string_view prefixCharacters(std::string_view text, std::size_t count) {
    // No character is shorter than a byte.
    if (text.size() <= count) return text;
    Graphemes g(text);
    for (std::size_t i = 0; i < count && !g.atEnd(); ++i) g.next();
    return text.substr(0, g.position());
}

std::string oneLine(std::string_view text, std::int64_t limit) {
    std::string out;
    appendOneLine(out, text, limit);
    return out;
}

// Folds each run of white space into one space, drops it at both ends and stops at `limit`
// characters with an ellipsis. `runOpen` says the last character read was white space. With limit
// 10, two spaces, "a", three spaces and "b" become "a b" with `count` 3. What `out` held before
// `base` stays.
void appendOneLine(std::string& out, std::string_view text, std::int64_t limit) {
    const std::size_t base = out.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::int64_t count = 0;
    bool runOpen = false;
    bool full = false;
    auto space = [](unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };  // isWhiteSpace within ASCII

    // Most texts are ASCII, where a byte followed by another ASCII byte is a character by itself
    // (CR LF is one, but white space either way), written here straight into the output: one byte
    // a character, so the output holds at most as many bytes as the limit and the text. The cluster
    // walk takes over at the first byte that may start or extend a longer character, with the break
    // state a walk has after such a byte.
    auto plain = [&](std::size_t i) { return bytes[i] < 0x80 && (i + 1 >= size || bytes[i + 1] < 0x80); };
    // With a limit of zero or less the loop below can still write one character before `full` is
    // set, so there is room for one.
    const std::size_t bound = std::min<std::size_t>(size, limit > 1 ? static_cast<std::size_t>(limit) : 1);
    out.resize(base + bound);
    char* const dst = out.data() + base;
    std::size_t at = 0, written = 0;  // written == count while every character is one byte
    while (!full && at < size && plain(at)) {
#if defined(__SSE2__)
        // Sixteen characters at once where no white space follows white space (or opens the line):
        // each is then kept, white space as one space.
        if (at + 16 <= size && (at + 16 == size || bytes[at + 16] < 0x80) && count + 16 <= limit) {
            // The test above includes the seventeenth byte, as one from 0x80 up could extend the
            // sixteenth character. `written` equals `count` and never passes `at`, so sixteen more
            // bytes stay within both the limit and the text, and so within the buffer.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            const __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                                          _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E))));
            const unsigned wsBits = static_cast<unsigned>(_mm_movemask_epi8(ws));
            // `before` stands for the byte ahead of the block, and counts as white space at the
            // start of the line. Shifting sets each white space bit beside its successor: "a", two
            // spaces and "b" give 0110, shifted 1100, and the overlap at bit 2 sends the block to
            // the slower steps below.
            const unsigned before = runOpen || written == 0 ? 1u : 0u;
            if (_mm_movemask_epi8(v) == 0 && (wsBits & ((wsBits << 1) | before)) == 0) {
                const __m128i kept = _mm_or_si128(_mm_andnot_si128(ws, v), _mm_and_si128(ws, _mm_set1_epi8(' ')));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + written), kept);
                written += 16;
                at += 16;
                count += 16;
                runOpen = (wsBits >> 15) != 0;
                full = count >= limit;
                continue;
            }
        }
#endif
        if (space(bytes[at])) {
            if (!runOpen && written > 0) {
                dst[written++] = ' ';
                ++count;
            }
            runOpen = true;
            ++at;
            full = count >= limit;
            continue;
        }
        // A run of such characters that are not white space, up to the limit, at once.
        std::size_t end = at + 1;
        while (end < size && plain(end) && !space(bytes[end])) ++end;
        // With limit 5 and `count` 3, a run of ten characters gives 2; the rest stays unread.
        const std::int64_t room = limit - count;
        const std::size_t n = room >= 1 ? std::min<std::size_t>(end - at, static_cast<std::size_t>(room)) : 1;
        std::memcpy(dst + written, text.data() + at, n);
        written += n;
        count += static_cast<std::int64_t>(n);
        runOpen = false;
        at += n;
        full = count >= limit;
    }
    // The unused buffer must go before the cluster walk, because `take` appends at the end and
    // reads `out.size() > base` as "something is written".
    out.resize(base + written);

    if (!full && at < size) {
        // One character, white space or not; true once the limit is reached.
        auto take = [&](std::string_view character, bool isSpace) {
            if (isSpace) {
                if (!runOpen && out.size() > base) {
                    out.push_back(' ');
                    ++count;
                }
                runOpen = true;
            } else {
                out.append(character);
                ++count;
                runOpen = false;
            }
            return count >= limit;
        };
        const std::string_view rest = text.substr(at);
        Graphemes g(rest);
        while (!g.atEnd()) {
            std::size_t start = g.position();
            char32_t first = g.next();
            if (take(rest.substr(start, g.position() - start), isWhiteSpace(first))) break;
        }
    }
    // A cluster that is not white space may still end in white space (a prepended mark before a space).
    const std::string_view kept = trim(std::string_view(out).substr(base));
    // `kept` views bytes of `out`, even when it is empty, so its offset and length are taken
    // before `out` changes.
    const std::size_t lead = static_cast<std::size_t>(kept.data() - (out.data() + base)), keep = kept.size();
    if (lead > 0) out.erase(base, lead);
    out.resize(base + keep);
    // `count` still includes a space just trimmed: "ab cd" with limit 3 stops after the space and
    // ends as "ab" and the ellipsis.
    if (count >= limit) out += "\u2026";
}

Capped cap(std::string_view text, std::int64_t limit) {
    if (limit < 0) limit = 0;
    if (!longer(text, limit)) return {std::string(text), false};
    Graphemes g(text);
    for (std::int64_t i = 0; i < limit && !g.atEnd(); ++i) g.next();
    if (g.atEnd()) return {std::string(text), false};
    std::size_t keep = g.position();
    std::string out;
    // The note has 27 bytes of fixed text, so 48 leaves 21 for the size phrase. That size is in
    // bytes, while `limit` counts characters.
    out.reserve(keep + 48);
    out.append(text.substr(0, keep));
    out += "\n\n\u2026 [truncated \u2014 ";
    out += sizePhrase(text.size() - keep);
    out += " more]";
    return {std::move(out), true};
}

std::string stripTags(std::string_view text, std::initializer_list<std::string_view> tags) {
    return stripTagsImpl(text, tags);
}
std::string stripTags(std::string_view text, const std::vector<std::string>& tags) { return stripTagsImpl(text, tags); }

// Takes the first opening, which must match exactly without attributes, and the first closing
// after it. Nothing between them gives an empty string; nullopt means that a tag was not found.
std::optional<std::string> between(std::string_view text, std::string_view tag) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    auto o = text.find(open);
    if (o == std::string_view::npos) return std::nullopt;
    auto from = o + open.size();
    auto c = text.find(close, from);
    if (c == std::string_view::npos) return std::nullopt;
    return std::string(trim(text.substr(from, c - from)));
}

}  // namespace TextClean

namespace FastText {

bool isASCII(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) return false;
#endif
    // Gathers the high bits of all remaining bytes and tests them once. A single byte lands in the
    // lowest eight bits, which the mask covers too.
    std::uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        high |= w;
    }
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

bool contains(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (haystack.size() < needle.size()) return false;
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

bool containsAll(std::string_view haystack, std::initializer_list<std::string_view> needles) {
    return containsAllImpl(haystack, needles);
}
bool containsAll(std::string_view haystack, const std::vector<std::string>& needles) {
    return containsAllImpl(haystack, needles);
}

}  // namespace FastText

namespace PathDisplay {

const std::string& home() {
    // Worked out at the first call and kept, so a later change of HOME is not seen; the language
    // makes this first call thread-safe.
    static const std::string value = computeHome();
    return value;
}

std::string abbreviate(std::string_view path) { return abbreviate(path, home()); }

std::string abbreviate(std::string_view path, std::string_view homeFolder) {
    homeFolder = withoutFinalSlash(homeFolder);
    // An unknown home would otherwise turn every absolute path into "~/...".
    if (path.empty() || homeFolder.empty()) return std::string(path);
    if (path == homeFolder) return "~";
    // The slash after the prefix keeps a neighbour apart: with home "/home/u", "/home/u/x" becomes
    // "~/x" but "/home/u2/x" stays.
    if (path.size() > homeFolder.size() && path.substr(0, homeFolder.size()) == homeFolder &&
        path[homeFolder.size()] == '/')
        return "~" + std::string(path.substr(homeFolder.size()));
    return std::string(path);
}

std::string expand(std::string_view path) { return expand(path, home()); }

std::string expand(std::string_view path, std::string_view homeFolder) {
    homeFolder = withoutFinalSlash(homeFolder);
    if (homeFolder.empty()) return std::string(path);
    if (path == "~") return std::string(homeFolder);
    if (path.size() >= 2 && path[0] == '~' && path[1] == '/') {
        // Home "/" would otherwise turn "~/x" into "//x".
        if (homeFolder == "/") return std::string(path.substr(1));
        return std::string(homeFolder) + std::string(path.substr(1));
    }
    return std::string(path);
}

}  // namespace PathDisplay

namespace ShellQuote {

namespace {
// Other bytes, "~" and those from 0x80 up among them, make `quote` wrap the whole word, so the
// shell does not expand a "~" in it.
bool isSafe(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '@': case '%': case '+': case '=': case ':': case ',': case '.': case '/': case '-': case '_':
            return true;
        default:
            return false;
    }
}
}  // namespace

std::string quote(std::string_view word) {
    if (word.empty()) return "''";
    bool safe = true;
    for (unsigned char c : word)
        if (!isSafe(c)) {
            safe = false;
            break;
        }
    if (safe) return std::string(word);
    std::string out;
    out.reserve(word.size() + 2);
    out.push_back('\'');
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, the quote mark is
        // put in double quotes, and the quoting opens again; the shell joins the pieces into one
        // word.
        if (c == '\'') out += "'\"'\"'";
        else out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

// `command` goes in unquoted, as shell text, so its words must already be quoted; it runs only if
// the cd succeeds.
std::string cdAnd(const std::optional<std::string_view>& folder, std::string_view command) {
    if (!folder || folder->empty()) return std::string(command);
    return "cd " + quote(*folder) + " && " + std::string(command);
}

}  // namespace ShellQuote

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The other overloads end here; the result is a copy that does not depend on `text`.
std::optional<std::string> trimmedNonEmpty(std::string_view text) {
    auto t = TextClean::trim(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}
// Without this overload a std::string would convert equally well to a view and to an optional, and
// the call would be ambiguous.
std::optional<std::string> trimmedNonEmpty(const std::string& text) { return trimmedNonEmpty(std::string_view(text)); }
std::optional<std::string> trimmedNonEmpty(const char* text) {
    // Building a view from a null pointer is undefined, so null is caught first.
    if (!text) return std::nullopt;
    return trimmedNonEmpty(std::string_view(text));
}
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return trimmedNonEmpty(std::string_view(*text));
}
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string_view>& text) {
    if (!text) return std::nullopt;
    return trimmedNonEmpty(*text);
}

namespace PercentEncoding {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// One bad escape fails the whole text: "a%20b" gives "a b", but "%4" and "%zz" give nullopt. "+"
// stays a plus, and the result may hold zero bytes or invalid UTF-8.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

// Works byte by byte, so "é" becomes "%C3%A9", and "%" itself becomes "%25", which encodes an
// already encoded text twice. `Allowed::path` keeps "&", "+" and "=" but escapes "?"; the other
// set does the reverse.
std::string encode(std::string_view text, Allowed allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::string_view extra = allowed == Allowed::path ? std::string_view("-._~!$&'()*+,=:@/")
                                                            : std::string_view("-._~!$'()*,:@/?");
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that `c >> 4` stays within 0 to 15 as an index into `hex`.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          (c != 0 && extra.find(ch) != std::string_view::npos);
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace PercentEncoding

}  // namespace ludrel
