#pragma once
// Colour for code of any language: one rule set, one keyword set drawn from common programming, shell
// and query languages, five passes in order (numbers, type names, keywords, string literals,
// comments), each later pass painting over the earlier ones, then the search term's marks.
//
// Texts of `skipLength` UTF-16 units or more stay in the text colour (marks still apply), which bounds
// the work per call. Some inputs still cost more than a frame below that bound (a long text with
// many unclosed "/*"), so views highlight long texts off the GUI thread (MarkdownCache::codeLater).
//
// The rules suit program text, not prose or a program's output (in "from the list" the "from" would
// be a keyword), so a block is coloured only when its language is absent (a fence that names none
// usually holds code) or names a programming, markup, shell or query language, by name or file
// extension; "text", "output", "log" and any name not known here are shown in one colour.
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
// Whether text labelled with this language is coloured; case does not matter.
bool colours(const std::optional<QString>& language);
}  // namespace SyntaxHighlighter

}  // namespace corvane
