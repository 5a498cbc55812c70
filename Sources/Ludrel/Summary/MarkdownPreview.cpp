/*
 * Reduces Markdown to one line of text in a single pass. plain cuts the text at its line ends and
 * gives each line to handle, which drops it or appends what is left of it to the output. The fence
 * flag and the output carry over from line to line, so lines must be handled in order.
 */
#include "Ludrel/Summary/MarkdownPreview.h"

#include "Ludrel/Util/Text.h"

namespace ludrel::MarkdownPreview {
namespace {

using TextClean::trimSpaces;

bool onlyOf(std::string_view s, std::string_view set) { return s.find_first_not_of(set) == std::string_view::npos; }


// "^([-*+]|\d+[.)])\s+": the marker and the white space after it, or 0.
std::size_t listMarker(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && (line[0] == '-' || line[0] == '*' || line[0] == '+')) {
        i = 1;
    } else {
        while (i < line.size() && FastText::isASCIIDigit(line[i])) ++i;
        // Digits count as a marker only with "." or ")" after them, so "2024 plan" keeps its
        // number.
        if (i == 0 || i >= line.size() || (line[i] != '.' && line[i] != ')')) return 0;
        ++i;
    }
    std::size_t end = i;
    while (end < line.size()) {
        const auto sc = TextClean::scalarAt(line, end);
        if (!sc.valid || !TextClean::isWhiteSpace(sc.value)) break;
        end += sc.length;
    }
    // White space must follow the marker: "12. Ship" gives 4, while "1.5 ms" gives 0 and keeps its
    // text.
    return end > i ? end : 0;
}

void handle(std::string_view raw, bool& fence, std::string& out) {
    std::string_view line = trimSpaces(raw);
    if (line.starts_with("```") || line.starts_with("~~~")) {
        // The fence line itself is dropped too, and a fence left open drops all lines after it.
        fence = !fence;
        return;
    }
    if (fence || line.empty()) return;
    std::string cells;
    if (line.front() == '|') {
        // Tested before the cells are split, or the dashes of "|---|:-:|" would come out as cell
        // text.
        if (onlyOf(line, "|-: ")) return;
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t bar = line.find('|', start);
            if (bar == std::string_view::npos) bar = line.size();
            const std::string_view cell = trimSpaces(line.substr(start, bar - start));
            if (!cell.empty()) {
                if (!cells.empty()) cells += " · ";
                cells += cell;
            }
            start = bar + 1;
        }
        // The line now views cells, which is declared outside this block so that its storage lasts
        // to the append. "| a | | b |" has become "a · b", without the empty cell.
        line = cells;
    }
    while (!line.empty() && (line.front() == '#' || line.front() == '>')) line = trimSpaces(line.substr(1));
    line.remove_prefix(listMarker(line));
    // Catches rules after the marker is off: "- - -" has become "- -" by now, and "---" arrives
    // whole.
    if (line.empty() || onlyOf(line, "-*_ ")) return;
    if (!out.empty()) out += ' ';
    out += line;
}

}  // namespace

std::string plain(std::string_view markdown) {
    std::string out;
    bool fence = false;
    std::size_t start = 0;
    // The <= lets a last line without a line end through; after a final line end it gives one
    // empty line, which handle ignores.
    while (start <= markdown.size()) {
        std::size_t end = markdown.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = markdown.size();
        handle(markdown.substr(start, end - start), fence, out);
        if (end < markdown.size() && markdown[end] == '\r' && end + 1 < markdown.size() && markdown[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return out;
}

}  // namespace ludrel::MarkdownPreview
