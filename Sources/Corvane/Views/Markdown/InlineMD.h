#pragma once
// Inline Markdown in the viewer's look, and the marks of the search term.
//
// `render` reads a block's text with the app's one inline parser (InlineMarkdown::parse: code spans,
// strong, emphasis, strike, links; block syntax, spaces and line breaks stay as typed) and styles it:
// code spans one point smaller in the monospaced face, accent on inset; strong text semibold; links
// accent and underlined, keeping their destination for the label to judge.
//
// `mark` paints every occurrence of a term black on yellow, left to right and never overlapping,
// at most 500 per text. Occurrences are found in the shown characters under the one folding rule of
// search (TextFold: case and diacritics), the rule the conversation's find counter uses too.
//
// Stateless; any thread. Results are cached by the callers (MarkdownCache).

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "Corvane/Views/Markdown/StyledText.h"

namespace corvane {

namespace InlineMD {
constexpr int markLimit = 500;

StyledText render(const QString& text, double baseSize, const std::optional<QString>& highlight);
void mark(StyledText& text, const QString& term);
// The ranges (start, length in UTF-16 units) `mark` paints.
std::vector<std::pair<int, int>> occurrences(const QString& text, const QString& term, int limit = markLimit);
}  // namespace InlineMD

}  // namespace corvane
