#pragma once
// Colour for code of any language: one rule set, one keyword set drawn from common programming, shell
// and query languages, five passes in order (numbers, type names, keywords, string literals,
// comments), each later pass painting over the earlier ones, then the search term's marks.
//
// Texts of `skipLength` UTF-16 units or more stay in the text colour (marks still apply), which bounds
// the work per call. Some inputs still cost more than a frame below that bound (a long text with
// many unclosed "/*"), so views highlight long texts off the GUI thread (MarkdownCache::codeLater).
//
// No language is passed in: a block's label does not change its colouring.
//
// Stateless apart from the patterns and the sets, made once on first use; any thread.

#include <QSet>
#include <QString>
#include <optional>

#include "Corvane/Views/Markdown/StyledText.h"

namespace corvane {

namespace SyntaxHighlighter {
constexpr int skipLength = 40000;
constexpr double fontSize = 12;

const QSet<QString>& keywords();
StyledText highlight(const QString& code, const std::optional<QString>& term);
}  // namespace SyntaxHighlighter

}  // namespace corvane
