#include "Ludrel/Util/JSONC.h"

namespace ludrel::JSONC {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the comment starting at `at` ("//" or "/*") ends: at its line feed (kept), after its "*/",
// or at the end of the text.
size_t commentEnd(std::string_view text, size_t at) {
    if (text[at + 1] == '/') {
        const size_t lf = text.find('\n', at + 2);
        return lf == std::string_view::npos ? text.size() : lf;
    }
    const size_t close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
}

bool startsComment(std::string_view text, size_t at) {
    return text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*');
}

// Whether the next character after `from` that is neither white space nor inside a comment closes
// an object or array. Editors accept a comment between a final comma and its bracket.
bool closesNext(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
        } else if (startsComment(text, i)) {
            i = commentEnd(text, i);
        } else {
            return text[i] == '}' || text[i] == ']';
        }
    }
    return false;
}

}  // namespace

std::string strip(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            ++i;
        } else if (c == '"') {
            out += c;
            inString = true;
            ++i;
        } else if (startsComment(text, i)) {
            i = commentEnd(text, i);
        } else {
            if (c != ',' || !closesNext(text, i + 1)) out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace ludrel::JSONC
