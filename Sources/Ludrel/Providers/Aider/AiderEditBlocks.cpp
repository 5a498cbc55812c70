/*
 * Turns the text of a reply into a list of edits in one forward pass over its lines. At each line
 * editBlocks first looks for a search marker, then for the end of a fence it has stepped into,
 * then for a new fence, which becomes a diff, a whole file or nothing. File names come from the
 * lines above through stripFilename, or from the diff itself. The small line tests ignore
 * surrounding white space and hold no state; what carries over from block to block lives in the
 * locals of editBlocks.
 */
#include "Ludrel/Providers/Aider/AiderEditBlocks.h"

#include <algorithm>
#include <cstddef>

#include "Ludrel/Providers/Aider/AiderFormat.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::AiderSession {

namespace {

// Whether the line opens with 5 to 9 of `mark`; the rest after them.
std::optional<std::string_view> afterMarks(std::string_view line, char mark) {
    std::size_t n = 0;
    while (n < line.size() && line[n] == mark) ++n;
    // The count is a range, so "<<<<< SEARCH" and "<<<<<<<<< SEARCH" both pass, while four or ten
    // marks do not.
    if (n < 5 || n > 9) return std::nullopt;
    return line.substr(n);
}

}  // namespace

bool isHead(std::string_view line) {
    const std::string_view t = TextClean::trim(line);
    // A cheap test of the line's end, which turns away nearly every line before the marks are
    // counted. A stray ">" after the word is accepted.
    if (!t.ends_with("SEARCH") && !t.ends_with("SEARCH>")) return false;
    const auto rest = afterMarks(t, '<');
    return rest && TextClean::trim(*rest).starts_with("SEARCH");
}

bool isDivider(std::string_view line) {
    const std::string_view t = TextClean::trim(line);
    return t.size() >= 5 && t.size() <= 9 && std::all_of(t.begin(), t.end(), [](char c) { return c == '='; });
}

bool isUpdated(std::string_view line) {
    const auto rest = afterMarks(TextClean::trim(line), '>');
    return rest && TextClean::trim(*rest) == "REPLACE";
}

// Peels the decoration off a heading: "#### `src/a.py`:" loses the colon, the hashes, the space
// and then the backticks, leaving "src/a.py". Plain prose comes back as text too, so callers must
// decide whether it looks like a path.
std::optional<std::string> stripFilename(std::string_view line) {
    std::string_view t = TextClean::trim(line);
    if (t.empty() || t == "...") return std::nullopt;
    // On a fence line the info string counts as a name only with a dot or slash and no space:
    // "```src/a.py" names a file, "```python" does not.
    if (t.starts_with("```")) {
        while (t.starts_with('`')) t.remove_prefix(1);
        if ((t.find('.') != std::string_view::npos || t.find('/') != std::string_view::npos) &&
            t.find(' ') == std::string_view::npos && !t.empty())
            return std::string(t);
        return std::nullopt;
    }
    while (t.ends_with(':')) t.remove_suffix(1);
    while (t.starts_with('#')) t.remove_prefix(1);
    t = TextClean::trim(t);
    while (!t.empty() && (t.front() == '`' || t.front() == '*')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == '`' || t.back() == '*')) t.remove_suffix(1);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::vector<EditBlock> editBlocks(std::string_view answer) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t nl = answer.find('\n', start);
        // The piece after the last newline is always added, so even an empty answer gives one
        // empty line.
        if (nl == std::string_view::npos) {
            lines.push_back(answer.substr(start));
            break;
        }
        lines.push_back(answer.substr(start, nl - start));
        start = nl + 1;
    }
    // Joins the lines from `from` up to but not including `to`, with no newline at the end; an
    // empty range gives an empty string.
    auto join = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t k = from; k < to; ++k) {
            if (k > from) out.push_back('\n');
            out.append(lines[k]);
        }
        return out;
    };

    std::vector<EditBlock> out;
    // The file of the latest search-and-replace block. A further block without a name of its own
    // edits the same file.
    std::optional<std::string> carried;
    // The fence the walk stepped into because it holds search-and-replace blocks: its closing line
    // closes it rather than opening a fence of its own.
    int reentered = 0;
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        if (isHead(line)) {
            std::optional<std::string> path;
            // Looks at up to three lines above, nearest first. A fence line without a name is
            // passed over, so a name above "```python" is found; a blank line ends the search.
            for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
                const std::string_view above = lines[i - back];
                // Right after another block's marker line: the same file goes on.
                if (isUpdated(above) || isDivider(above) || isHead(above)) break;
                if (auto name = stripFilename(above)) {
                    path = std::move(name);
                    break;
                }
                if (!TextClean::trim(above).starts_with("```")) break;
            }
            if (!path) path = carried;
            carried = path;
            EditBlock b;
            b.kind = EditBlock::Kind::replace;
            b.path = path;
            // Without a divider the rest of the reply becomes the old text, the new text stays
            // empty and the walk ends.
            std::size_t k = i + 1;
            while (k < lines.size() && !isDivider(lines[k])) ++k;
            b.old = join(i + 1, k);
            std::size_t next = lines.size();
            if (k < lines.size()) {
                std::size_t m = k + 1;
                while (m < lines.size() && !isUpdated(lines[m]) && !isDivider(lines[m])) ++m;
                b.new_ = join(k + 1, m);
                next = m + 1;
            }
            out.push_back(std::move(b));
            i = next;
            continue;
        }
        // Tested before fenceLength, which would take the same backticks for an opening and
        // swallow the text after them.
        if (reentered > 0 && AiderFormat::closesFence(line, reentered)) {
            reentered = 0;
            ++i;
            continue;
        }
        const int n = AiderFormat::fenceLength(line);
        if (n > 0) {
            std::string info = asciiLowercased(TextClean::trim(line));
            info.erase(0, info.find_first_not_of('`') == std::string::npos ? info.size() : info.find_first_not_of('`'));
            // An unclosed fence runs to the end of the reply: `close` is then the line count, and
            // the loops below stay in range.
            std::size_t close = i + 1;
            while (close < lines.size() && !AiderFormat::closesFence(lines[close], n)) ++close;
            bool holdsHead = false;
            for (std::size_t k = i + 1; k < close; ++k) {
                if (isHead(lines[k])) {
                    holdsHead = true;
                    break;
                }
            }
            // Only the opening line is consumed, so the markers inside are met by the main loop,
            // one block each.
            if (holdsHead) {
                reentered = n;
                ++i;
                continue;
            }
            const bool hasBody = i + 1 < close;
            if (info == "diff" || info == "udiff" || (hasBody && lines[i + 1].starts_with("--- "))) {
                EditBlock b;
                b.kind = EditBlock::Kind::udiff;
                // The first "+++ " line names the block: "+++ b/src/a.py" gives "src/a.py". A diff
                // without one is still kept, with no path.
                for (std::size_t k = i + 1; k < close; ++k) {
                    if (lines[k].starts_with("+++ ")) {
                        std::string_view p = TextClean::trim(lines[k].substr(4));
                        if (p.starts_with("b/")) p.remove_prefix(2);
                        b.path = std::string(p);
                        break;
                    }
                }
                b.new_ = join(i + 1, close);
                out.push_back(std::move(b));
            } else if (i > 0) {
                // Only the line directly above the fence can name a whole file, and it must hold a
                // dot or slash: a fence below "Example:" gives no block.
                const auto name = stripFilename(lines[i - 1]);
                if (name && (name->find('.') != std::string::npos || name->find('/') != std::string::npos)) {
                    EditBlock b;
                    b.kind = EditBlock::Kind::whole;
                    b.path = name;
                    b.new_ = join(i + 1, close);
                    out.push_back(std::move(b));
                }
            }
            i = close + 1;
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace ludrel::AiderSession
