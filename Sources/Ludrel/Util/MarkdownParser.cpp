/*
 * Splits Markdown text into a flat list of blocks, leaving inline markup in the blocks' text
 * untouched. parse() cuts the text into line views, then tries the block kinds in a fixed order at
 * the current line; a kind that matches consumes its lines and moves the index past them. A line
 * that matches none waits in a pending list, which becomes a paragraph as soon as another block, a
 * blank line or the end arrives. Markers are tested by whole characters, so an ASCII marker that
 * carries a combining mark does not count. The line and block lists are kept per thread between
 * calls.
 */
#include "Ludrel/Util/MarkdownParser.h"

#include <utf8proc.h>

#include <iterator>
#include <utility>

#include "Ludrel/Util/Text.h"

namespace ludrel {

MDBlock MDBlock::heading(int level, std::string text) {
    MDBlock b;
    b.kind = Kind::heading;
    b.level = level;
    b.text = std::move(text);
    return b;
}
// Sets no kind, so it depends on the default kind of MDBlock.
MDBlock MDBlock::paragraph(std::string text) {
    MDBlock b;
    b.text = std::move(text);
    return b;
}
MDBlock MDBlock::code(std::optional<std::string> language, std::string text) {
    MDBlock b;
    b.kind = Kind::code;
    b.language = std::move(language);
    b.text = std::move(text);
    return b;
}
MDBlock MDBlock::list(bool ordered, int start, std::vector<MDItem> items) {
    MDBlock b;
    b.kind = Kind::list;
    b.ordered = ordered;
    b.start = start;
    b.items = std::move(items);
    return b;
}
MDBlock MDBlock::quote(std::string text) {
    MDBlock b;
    b.kind = Kind::quote;
    b.text = std::move(text);
    return b;
}
MDBlock MDBlock::table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
    MDBlock b;
    b.kind = Kind::table;
    b.header = std::move(header);
    b.rows = std::move(rows);
    return b;
}
MDBlock MDBlock::rule() {
    MDBlock b;
    b.kind = Kind::rule;
    return b;
}

namespace MarkdownParser {
namespace {

using Line = std::string_view;

// Spaces, tabs and the other Unicode space separators; never a line break.
bool isBlankScalar(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t';
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

// Works on bytes while they are ASCII and decodes a scalar just for the others. Invalid UTF-8
// stops the trimming, so broken bytes stay in the text.
std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        auto c = static_cast<unsigned char>(s[begin]);
        if (c < 0x80) {
            if (c != ' ' && c != '\t') break;
            ++begin;
            continue;
        }
        TextClean::Scalar sc = TextClean::scalarAt(s, begin);
        if (!sc.valid || !isBlankScalar(sc.value)) break;
        begin += sc.length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        auto c = static_cast<unsigned char>(s[end - 1]);
        if (c < 0x80) {
            if (c != ' ' && c != '\t') break;
            --end;
            continue;
        }
        // Steps back over continuation bytes (10xxxxxx) to the lead byte, four bytes at most. The
        // decoded length must then reach exactly to `end`, or the tail is not one whole scalar.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        TextClean::Scalar sc = TextClean::scalarAt(s, start);
        if (!sc.valid || start + sc.length != end || !isBlankScalar(sc.value)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// Whether a cluster ends right before byte `pos`, given that the byte before it is ASCII: a combining
// mark (or any other extender) after an ASCII character makes the pair one character.
bool clusterEndsAt(std::string_view s, std::size_t pos) {
    // ASCII cannot extend the ASCII character before it here, so grapheme segmentation runs just
    // when a non-ASCII byte follows.
    if (pos >= s.size() || static_cast<unsigned char>(s[pos]) < 0x80) return true;
    TextClean::Graphemes g(s.substr(pos - 1));
    g.next();
    return g.position() == 1;
}

// Whether `s` begins with the ASCII characters of `prefix`, each a whole character.
bool beginsWith(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix) && clusterEndsAt(s, prefix.size());
}

bool isBlank(Line line) { return trim(line).empty(); }

// Yields at least one line, also for empty text, and a final line feed yields an empty last line:
// "a\r\nb\n" gives "a", "b" and "". The lines are views into `text`.
void splitLines(std::string_view text, std::vector<Line>& lines) {
    lines.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return;
        }
        std::size_t end = nl;
        if (end > start && text[end - 1] == '\r') --end;  // a carriage return before a line feed goes with it
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
}

// Lists reused by the calls of one thread. Between calls the line views may point at text that is
// gone; splitLines clears them before they are read again.
struct Scratch {
    // Beyond these the lists are given back after the call, so one huge text does not keep its
    // memory for the life of the thread.
    static constexpr std::size_t keptLines = 16384;
    static constexpr std::size_t keptBlocks = 4096;

    std::vector<Line> lines;
    std::vector<MDBlock> blocks;

    void release() {
        blocks.clear();
        if (lines.capacity() > keptLines) std::vector<Line>().swap(lines);
    }
};

// What listMarker found at the start of a line. `text` is a view of the rest of that line, and
// `number` stays 1 for a bullet.
struct Marker {
    bool ordered = false;
    int number = 1;
    int indent = 0;
    std::string_view text;
};

// Takes decimal digits, letter numbers such as Roman numerals, and other numbers such as
// superscripts.
bool isNumericScalar(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return cat == UTF8PROC_CATEGORY_ND || cat == UTF8PROC_CATEGORY_NL || cat == UTF8PROC_CATEGORY_NO;
}

// Needs the untrimmed line, because the leading spaces give the nesting. The space after the
// marker is required, so "-x" and "1.x" are no items.
std::optional<Marker> listMarker(Line line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    std::string_view r = line.substr(n);
    Marker m;
    // Two spaces or tabs make one level, rounded down: 3 leading spaces give indent 1, and a
    // single one gives 0.
    m.indent = static_cast<int>(n / 2);
    if (r.size() >= 2 && (r[0] == '-' || r[0] == '*' || r[0] == '+') && r[1] == ' ' && clusterEndsAt(r, 2)) {
        m.text = r.substr(2);
        return m;
    }
    // A run of 1 to 4 numeric characters (any script), then "." or ")", then a space.
    TextClean::Graphemes g(r);
    int digits = 0;
    bool ascii = true;
    std::size_t runEnd = 0;
    // Reads up to a fifth numeric character on purpose: that is how "12345. x" is seen to be too
    // long and refused, instead of stopping after four.
    while (!g.atEnd() && digits <= 4) {
        std::size_t before = g.position();
        char32_t first = g.next();
        if (!isNumericScalar(first)) {
            runEnd = before;
            break;
        }
        // A digit with a combining mark takes more than one byte, so it is not plain ASCII either,
        // and the byte arithmetic below would misread it.
        if (first >= 0x80 || g.position() != before + 1) ascii = false;
        ++digits;
        runEnd = g.position();
    }
    // The last test leaves room for the two bytes read next, the delimiter and the space.
    if (digits < 1 || digits > 4 || runEnd + 2 > r.size()) return std::nullopt;
    if ((r[runEnd] != '.' && r[runEnd] != ')') || r[runEnd + 1] != ' ' || !clusterEndsAt(r, runEnd + 1) ||
        !clusterEndsAt(r, runEnd + 2))
        return std::nullopt;
    m.ordered = true;
    m.number = 1;
    // "12. x" gives 12 with the text "x". At most four digits get here, so the value cannot
    // overflow; numerals of other scripts keep the number 1.
    if (ascii) {
        int value = 0;
        for (std::size_t i = 0; i < runEnd; ++i) value = value * 10 + (r[i] - '0');
        m.number = value;
    }
    m.text = r.substr(runEnd + 2);
    return m;
}

// One outer bar on each side is dropped, inner ones separate: "| a || b |" gives "a", "" and "b".
// The result has at least one cell, even for an empty line.
std::vector<std::string> cells(Line line) {
    std::string_view t = trim(line);
    if (!t.empty() && t.front() == '|') t.remove_prefix(1);
    if (!t.empty() && t.back() == '|') t.remove_suffix(1);
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = t.find('|', start);
        out.emplace_back(trim(t.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

bool isTableSeparator(Line line) {
    std::string_view t = trim(line);
    bool dash = false, bar = false;
    for (char c : t) {
        if (c == '-') dash = true;
        else if (c == '|') bar = true;
        else if (c != ':' && c != ' ') return false;
    }
    // Dashes alone are enough for one column, but a line without bars must begin with a dash:
    // "---" passes and ":--" does not. `dash` is tested first, so front() is not called on an
    // empty line.
    return dash && (bar || t.front() == '-');
}

// At least three characters, beginning with "---", "***" or "___", and without its spaces one
// character repeated.
bool isRule(std::string_view t) {
    // The spaces may come just after the first three characters: "--- -" is a rule, "- - -" is
    // not.
    if (!(beginsWith(t, "---") || beginsWith(t, "***") || beginsWith(t, "___"))) return false;
    std::string_view first = t.substr(0, 1);
    TextClean::Graphemes g(t);
    while (!g.atEnd()) {
        std::size_t before = g.position();
        g.next();
        std::string_view ch = t.substr(before, g.position() - before);
        if (ch != " " && ch != first) return false;
    }
    return true;
}

// Puts line feeds between the parts, none at the end; the exact size is reserved first, so the
// string grows once.
std::string join(const std::vector<std::string_view>& parts) {
    std::size_t size = parts.empty() ? 0 : parts.size() - 1;
    for (auto p : parts) size += p.size();
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\n';
        out += parts[i];
    }
    return out;
}

MDItem itemFrom(const Marker& m) {
    MDItem item;
    item.indent = m.indent;
    item.ordered = m.ordered;
    std::string_view text = m.text;
    // The box needs its trailing space: "[x] done" becomes a checked item "done", while "[x]"
    // alone stays as text.
    if (text.starts_with("[ ] ")) {
        item.checked = false;
        text.remove_prefix(4);
    } else if ((text.starts_with("[x] ") || text.starts_with("[X] "))) {
        item.checked = true;
        text.remove_prefix(4);
    }
    item.text = std::string(text);
    return item;
}

}  // namespace

std::vector<MDBlock> parse(std::string_view text) {
    // The lines and the blocks are gathered in lists kept per thread, and the result is one list of
    // exactly the blocks' size: replies are parsed by the thousand, and growing fresh lists by
    // doubling for each one costs more than the parse (allocations twice the size needed, which the
    // allocator hands back to the system and takes again, call after call).
    thread_local Scratch scratch;
    splitLines(text, scratch.lines);
    const std::vector<Line>& lines = scratch.lines;
    std::vector<MDBlock>& out = scratch.blocks;
    out.clear();
    // Lines of the paragraph being gathered, as views into `text`. A block calls flush before
    // adding itself, so the paragraph above it comes first in the result; with nothing pending the
    // call does nothing.
    std::vector<std::string_view> pending;
    auto flush = [&] {
        if (pending.empty()) return;
        out.push_back(MDBlock::paragraph(join(pending)));
        pending.clear();
    };
    const std::size_t count = lines.size();
    std::size_t i = 0;
    while (i < count) {
        const Line raw = lines[i];
        const std::string_view t = trim(raw);

        // Fences come first, so that their content is not read as headings, lists or tables. The
        // lines between them are kept raw, with their indentation.
        if (beginsWith(t, "```") || beginsWith(t, "~~~")) {
            flush();
            // The closing line must begin with the same three characters, so "~~~" inside a
            // backtick fence is content.
            const std::string_view fence = t.substr(0, 3);
            std::string_view rest = trim(t.substr(3));
            std::optional<std::string> language;
            if (!rest.empty()) language = std::string(rest);
            std::vector<std::string_view> code;
            std::size_t j = i + 1;
            while (j < count && !beginsWith(trim(lines[j]), fence)) code.push_back(lines[j++]);
            out.push_back(MDBlock::code(std::move(language), join(code)));
            i = j + 1;  // past the closing fence, or past the end when there was none
            continue;
        }
        if (t.empty()) {
            flush();
            ++i;
            continue;
        }
        if (t.front() == '#') {
            std::size_t run = 0;
            while (run < t.size() && t[run] == '#' && clusterEndsAt(t, run + 1)) ++run;
            // Text must be set off by a space: "#tag" is no heading and falls through to the later
            // tests, as does a run of seven. A bare "##" is a heading with empty text.
            bool followed = run == t.size() || (t[run] == ' ' && clusterEndsAt(t, run + 1));
            if (run >= 1 && run <= 6 && followed) {
                flush();
                out.push_back(MDBlock::heading(static_cast<int>(run), std::string(trim(t.substr(run)))));
                ++i;
                continue;
            }
        }
        if (t.size() >= 3 && isRule(t)) {
            flush();
            out.push_back(MDBlock::rule());
            ++i;
            continue;
        }
        // Looks one line ahead, since a line with a bar is a table header just when a separator
        // follows. This comes before the quote and list tests, so "- a | b" above a separator is a
        // header.
        if (t.find('|') != std::string_view::npos && i + 1 < count && isTableSeparator(lines[i + 1])) {
            flush();
            std::vector<std::vector<std::string>> rows;
            std::size_t j = i + 2;
            // The table ends at the first line without a bar. Rows keep their own number of cells,
            // which may differ from the header's.
            while (j < count && lines[j].find('|') != std::string_view::npos && !isBlank(lines[j]))
                rows.push_back(cells(lines[j++]));
            out.push_back(MDBlock::table(cells(t), std::move(rows)));
            i = j;
            continue;
        }
        if (t.front() == '>') {
            flush();
            std::vector<std::string_view> quoted;
            std::size_t j = i;
            for (; j < count; ++j) {
                std::string_view q = trim(lines[j]);
                if (q.empty() || q.front() != '>') break;
                // Takes off one ">" only, so ">> a" leaves "> a" in the text; a lone ">" becomes
                // an empty line in the quote.
                quoted.push_back(trim(q.substr(1)));
            }
            out.push_back(MDBlock::quote(join(quoted)));
            i = j;
            continue;
        }
        if (std::optional<Marker> m0 = listMarker(raw)) {
            flush();
            std::vector<MDItem> items;
            std::size_t j = i;
            for (; j < count; ++j) {
                const Line line = lines[j];
                std::optional<Marker> m = listMarker(line);
                // An item of the other kind ends the list just at indent 0; deeper it is a nested
                // item. From "1. a", "  - b", "- c" come an ordered list with a and b, then a new
                // list with c. The first line passes this test against itself, so `items` is not
                // empty below and the index advances.
                if (m && !(m->ordered != m0->ordered && m->indent == 0)) {
                    items.push_back(itemFrom(*m));
                    continue;
                }
                // A line without a marker but with two leading spaces continues the last item: "-
                // a" and "  more" give "a more". A blank line ends the list.
                if (isBlank(line) || !line.starts_with("  ")) break;
                std::string& last = items.back().text;
                last += ' ';
                last += trim(line);
            }
            out.push_back(MDBlock::list(m0->ordered, m0->number, std::move(items)));
            i = j;
            continue;
        }
        // The line is kept untrimmed, so a paragraph's text still has its leading and trailing
        // spaces.
        pending.push_back(raw);
        ++i;
    }
    // Text that ends without a blank line still has its last paragraph pending.
    flush();
    // A long text's list is handed over whole; it is allocated once per call either way.
    if (out.capacity() > Scratch::keptBlocks) return std::exchange(out, {});
    // Moves the blocks into a list of the exact size, while the scratch list keeps its capacity
    // for the next call.
    std::vector<MDBlock> result(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
    scratch.release();
    return result;
}

}  // namespace MarkdownParser
}  // namespace ludrel
