#pragma once
// The block structure of the Markdown that coding agents write, read line by line.
//
// Not CommonMark: every line is classified on its own (one line of lookahead finds a table's
// separator), blocks never nest, and inline syntax (emphasis, code spans, links) stays in the block
// texts for the inline renderer. The rules are few and predictable, and anything they do not
// recognise reads as a paragraph; no input fails. Counts, prefixes and "characters" are grapheme
// clusters; texts are UTF-8 and bytes that are not valid UTF-8 are kept as they are.
//
// Stateless: `parse` may run on any thread, concurrently with itself. Its work is linear in the
// size of the text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

struct MDItem {
    int indent = 0;  // nesting depth: leading spaces and tabs (each one) divided by 2
    std::string text;
    std::optional<bool> checked;  // absent for an ordinary item, else the task box's state
    // Written with a number rather than a bullet. An item of the other kind than its list's first,
    // nested under it, joins that list and keeps its own marker here, so a bullet under a numbered
    // item is drawn as a bullet.
    bool ordered = false;

    bool operator==(const MDItem&) const = default;
};

struct MDBlock {
    enum class Kind { heading, paragraph, code, list, quote, table, rule };

    Kind kind = Kind::paragraph;
    int level = 0;                        // heading: 1 to 6
    std::string text;                     // heading, paragraph, code, quote
    std::optional<std::string> language;  // code: absent when the fence names none
    bool ordered = false;                 // list
    int start = 1;                        // list: number of the first item (1 when unordered)
    std::vector<MDItem> items;            // list
    std::vector<std::string> header;      // table
    std::vector<std::vector<std::string>> rows;  // table: each row keeps its own cell count

    static MDBlock heading(int level, std::string text);
    static MDBlock paragraph(std::string text);
    static MDBlock code(std::optional<std::string> language, std::string text);
    static MDBlock list(bool ordered, int start, std::vector<MDItem> items);
    static MDBlock quote(std::string text);
    static MDBlock table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows);
    static MDBlock rule();

    bool operator==(const MDBlock&) const = default;
};

namespace MarkdownParser {
// The blocks of `text`; an empty text or one of blank lines gives none.
std::vector<MDBlock> parse(std::string_view text);
}  // namespace MarkdownParser

}  // namespace ludrel
