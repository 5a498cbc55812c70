/*
 * Reads the text into a flat map from top-level keys to text values. The text is first cut into
 * lines; one pass then looks for key lines, and what follows the colon chooses the reader:
 * nothing, a block scalar, quoted text or plain text. Each reader moves the shared line index past
 * the lines it takes, so the next key is looked for after them. The lines are views into the
 * caller's text, while the map holds copies.
 */
#include "Ludrel/Providers/Copilot/CopilotYAML.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace ludrel::CopilotYAML {

namespace {

// YAML's white space here is the tab and the space; line breaks were cut before.
std::string_view trim(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

bool keyChar(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_' || c == '-' || c == '.'; }

// The position of the colon that ends the key of a key line.
std::optional<size_t> keyColon(std::string_view line) {
    // Refusing indented lines, comments and list items here is what keeps nested maps and lists
    // out of the result.
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#' || line[0] == '-') return std::nullopt;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!keyChar(static_cast<unsigned char>(line[i]))) return std::nullopt;
    // The colon must end the line or be followed by white space: "a: b" is a key line, "a:b" is
    // not.
    if (colon + 1 < line.size() && line[colon + 1] != ' ' && line[colon + 1] != '\t') return std::nullopt;
    return colon;
}

bool continues(std::string_view line) { return line.empty() || line[0] == ' ' || line[0] == '\t' || trim(line).empty(); }

// Accepts "|", "|-" and ">2" but not "|x", which is then read as plain text. The indicators only
// have to be recognised: parse finds the indent itself and drops trailing blank lines. The text
// must not be empty, or substr would throw.
bool blockHeader(std::string_view raw) {
    for (char c : raw.substr(1))
        if (c != '-' && c != '+' && !(c >= '0' && c <= '9')) return false;
    return true;
}

std::string unescapeDouble(std::string_view t) {
    if (!t.empty() && t.front() == '"') t.remove_prefix(1);
    if (!t.empty() && t.back() == '"') t.remove_suffix(1);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\') {
            out += t[i];
            continue;
        }
        if (++i >= t.size()) break;
        switch (t[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        // Any other escaped character stands for itself, which covers the quote and the backslash.
        default: out += t[i];
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> parse(std::string_view text) {
    std::vector<std::string_view> lines;
    // An empty text still gives one empty line; after the last line, start lies past the end and
    // the loop stops.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    std::map<std::string, std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto colon = keyColon(lines[i]);
        if (!colon) continue;
        const std::string key(lines[i].substr(0, *colon));
        const std::string_view raw = trim(lines[i].substr(*colon + 1));
        std::string value;
        if (raw.empty()) {
            while (i + 1 < lines.size() && continues(lines[i + 1])) ++i;
        } else if ((raw[0] == '|' || raw[0] == '>') && blockHeader(raw)) {
            std::vector<std::string> block;
            std::optional<size_t> indent;
            while (i + 1 < lines.size() && continues(lines[i + 1])) {
                const std::string_view l = lines[++i];
                if (trim(l).empty()) {
                    block.emplace_back();
                    continue;
                }
                const size_t spaces = l.find_first_not_of(' ');
                // The first line that is not blank sets the indent. With an indent of 2, a line
                // with four spaces keeps two; a line with fewer than two loses just its own.
                if (!indent) indent = spaces;
                block.emplace_back(l.substr(std::min(*indent, spaces)));
            }
            while (!block.empty() && block.back().empty()) block.pop_back();
            // A "|" block keeps its line breaks. A ">" block is folded: the lines "a", "b", "" and
            // "c" become "a b", a line break, then "c".
            for (size_t k = 0; k < block.size(); ++k) {
                if (raw[0] == '|') {
                    if (k) value += '\n';
                    value += block[k];
                } else if (block[k].empty()) {
                    value += '\n';
                } else {
                    if (!value.empty() && value.back() != '\n') value += ' ';
                    value += block[k];
                }
            }
        } else if (raw[0] == '"' || raw[0] == '\'') {
            const char q = raw[0];
            std::string collected(raw);
            auto closed = [&] {
                if (collected.size() < 2 || collected.back() != q) return false;
                if (q == '\'') return true;
                size_t slashes = 0;
                // An odd number of backslashes before the last quote means the quote is escaped
                // and the text goes on in the next line; an even number means they escape each
                // other.
                for (size_t k = collected.size() - 1; k > 1 && collected[k - 1] == '\\'; --k) ++slashes;
                return slashes % 2 == 0;
            };
            while (!closed() && i + 1 < lines.size() && continues(lines[i + 1])) {
                collected += ' ';
                collected += trim(lines[++i]);
            }
            if (q == '"') {
                value = unescapeDouble(collected);
            } else {
                std::string_view v = collected;
                if (!v.empty() && v.front() == '\'') v.remove_prefix(1);
                if (!v.empty() && v.back() == '\'') v.remove_suffix(1);
                for (size_t k = 0; k < v.size(); ++k) {
                    value += v[k];
                    if (v[k] == '\'' && k + 1 < v.size() && v[k + 1] == '\'') ++k;
                }
            }
        } else {
            std::string collected(raw);
            // An indented line that looks like a key line ends the value; the outer loop then
            // passes over it.
            while (i + 1 < lines.size() && !lines[i + 1].empty() && lines[i + 1][0] == ' ' && !trim(lines[i + 1]).empty() &&
                   !keyColon(trim(lines[i + 1]))) {
                collected += ' ';
                collected += trim(lines[++i]);
            }
            // The "#" needs a space before it to start a comment, so "a#b" stays whole.
            if (size_t hash = collected.find(" #"); hash != std::string::npos) collected = std::string(trim(collected.substr(0, hash)));
            value = collected == "~" || collected == "null" ? std::string() : collected;
        }
        out[key] = std::move(value);
    }
    return out;
}

}  // namespace ludrel::CopilotYAML
