/*
 * Finds unwanted members by scanning quotes in the raw text, without building a JSON tree. The
 * scan hops from string to string; one followed by a colon is a key, and if it is in the set its
 * value is measured and swapped for null. Untouched stretches are copied in one piece between
 * replacements.
 */
#include "Ludrel/Providers/Copilot/CopilotJSONPrune.h"

#include <cstring>

namespace ludrel::CopilotJSONPrune {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index just after the closing quote of the string opening at `i`, or n + 1 when it is not closed.
size_t stringEnd(std::string_view d, size_t i) {
    const size_t n = d.size();
    size_t from = i + 1;
    while (from < n) {
        const void* hit = std::memchr(d.data() + from, '"', n - from);
        if (!hit) return n + 1;
        const size_t q = static_cast<const char*>(hit) - d.data();
        // A quote after an odd run of backslashes is escaped, after an even run it closes the
        // string: \" goes on, \\" ends.
        size_t slashes = 0;
        while (q - slashes > i + 1 && d[q - slashes - 1] == '\\') ++slashes;
        if (slashes % 2 == 0) return q + 1;
        from = q + 1;
    }
    return n + 1;
}

// `p` must be at the value's first byte. Brackets and braces share one depth count.
size_t valueEnd(std::string_view d, size_t p) {
    const size_t n = d.size();
    if (p >= n) return n;
    const char c = d[p];
    if (c == '"') return std::min(stringEnd(d, p), n);
    if (c == '{' || c == '[') {
        int depth = 0;
        size_t i = p;
        while (i < n) {
            const char b = d[i];
            if (b == '"') {
                // Strings are jumped over so that brackets inside them do not count; an unclosed
                // one gives n + 1, which ends the loop.
                i = stringEnd(d, i);
                continue;
            }
            if (b == '{' || b == '[') ++depth;
            else if (b == '}' || b == ']') {
                if (--depth == 0) return i + 1;
            }
            ++i;
        }
        return n;
    }
    for (size_t i = p; i < n; ++i)
        if (isSpace(d[i]) || d[i] == ',' || d[i] == ']' || d[i] == '}') return i;
    return n;
}

}  // namespace

std::string prune(std::string_view data, const Keys& keys) {
    const size_t n = data.size();
    if (keys.empty() || n == 0) return std::string(data);
    std::string out;
    bool replaced = false;
    size_t copied = 0;
    size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(data.data() + i, '"', n - i);
        if (!hit) break;
        i = static_cast<const char*>(hit) - data.data();
        const size_t e = stringEnd(data, i);
        if (e > n) break;
        size_t j = e;
        while (j < n && isSpace(data[j])) ++j;
        if (j < n && data[j] == ':' && keys.contains(data.substr(i + 1, e - i - 2))) {
            size_t v = j + 1;
            while (v < n && isSpace(data[v])) ++v;
            const size_t end = valueEnd(data, v);
            if (!replaced) {
                out.reserve(n / 4);
                replaced = true;
            }
            // With key a, {"a":[1,2],"b":3} has v = 5 and end = 10: five bytes are copied, then
            // null, and copying resumes at byte 10.
            out.append(data.substr(copied, v - copied));
            out.append("null");
            copied = end;
            // Resuming after the value means keys nested in it are not looked at.
            i = end;
            continue;
        }
        i = e;
    }
    if (!replaced) return std::string(data);
    out.append(data.substr(copied));
    return out;
}

}  // namespace ludrel::CopilotJSONPrune
