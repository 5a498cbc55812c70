/*
 * Colours code by painting tones into an array with one entry per UTF-16 unit, then joining equal
 * neighbours into runs. highlight() applies the patterns from passes() in array order, asks
 * keywords() about each match of the word pass, and finally hands the runs to InlineMD::mark when
 * there is a search term.
 */
#include "Corvane/Views/Markdown/SyntaxHighlighter.h"

#include <QRegularExpression>
#include <array>
#include <vector>

#include "Corvane/Views/Markdown/InlineMD.h"

namespace corvane {
namespace SyntaxHighlighter {

// Lookup is case-sensitive: INSERT is a keyword and insert is not, while select is listed in both
// cases.
const QSet<QString>& keywords() {
    static const QSet<QString> set = {
        "func", "let", "var", "if", "else", "for", "while", "return", "import", "struct", "class", "enum",
        "protocol", "extension", "public", "private", "static", "async", "await", "throws", "try", "catch",
        "guard", "switch", "case", "default", "break", "continue", "in", "def", "from", "as", "with",
        "lambda", "yield", "pass", "raise", "function", "const", "new", "this", "self", "export",
        "interface", "type", "implements", "package", "fn", "impl", "pub", "mut", "use", "mod", "match",
        "where", "go", "chan", "select", "defer", "true", "false", "nil", "null", "None", "True", "False",
        "undefined", "void", "int", "string", "bool", "do", "then", "fi", "esac", "echo", "local",
        "SELECT", "FROM", "WHERE", "INSERT", "UPDATE", "DELETE", "JOIN"};
    return set;
}

namespace {

struct Pass {
    QRegularExpression pattern;
    Tone tone;
    bool keywordsOnly;
};

const std::array<Pass, 5>& passes() {
    // Unicode properties make \b and \d follow Unicode, as the rules are written for.
    constexpr auto opts = QRegularExpression::UseUnicodePropertiesOption;
    // The order decides overlaps: True is painted as a type name and then repainted as a keyword,
    // and a number inside a comment ends up muted because comments come last.
    static const std::array<Pass, 5> all = {{
        {QRegularExpression(QStringLiteral(R"(\b\d+(\.\d+)?\b)"), opts), Tone::accent2, false},
        {QRegularExpression(QStringLiteral(R"(\b[A-Z][A-Za-z0-9_]+\b)"), opts), Tone::typeName, false},
        {QRegularExpression(QStringLiteral(R"(\b[A-Za-z_]+\b)"), opts), Tone::accent, true},
        {QRegularExpression(QStringLiteral(R"("([^"\\\n]|\\.)*"|'([^'\\\n]|\\.)*'|`[^`]*`)"), opts), Tone::success,
         false},
        {QRegularExpression(QStringLiteral(R"((//[^\n]*|#(?!!)[^\n]*|/\*[\s\S]*?\*/|--[^\n]*))"), opts), Tone::muted,
         false},
    }};
    return all;
}

}  // namespace

StyledText highlight(const QString& code, const std::optional<QString>& term) {
    TextStyle base;
    base.face = TextStyle::Face::mono;
    base.size = fontSize;
    base.foreground = Tone::text;
    StyledText out;
    out.text = code;
    const int n = int(code.size());
    if (n > 0 && n < skipLength) {
        std::vector<Tone> tones(std::size_t(n), Tone::text);
        for (const Pass& pass : passes()) {
            // A pattern that failed to compile is left out, and the other passes still run.
            if (!pass.pattern.isValid()) continue;
            auto it = pass.pattern.globalMatch(code);
            while (it.hasNext()) {
                QRegularExpressionMatch m = it.next();
                if (pass.keywordsOnly && !keywords().contains(m.captured(0))) continue;
                const int from = int(m.capturedStart(0)), to = int(m.capturedEnd(0));
                if (from < 0 || to > n) continue;
                std::fill(tones.begin() + from, tones.begin() + to, pass.tone);
            }
        }
        // Joins equal tones into runs without gaps: "let x = 42" gives {0, 3} accent, {3, 5} text
        // and {8, 2} accent2.
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && tones[std::size_t(j)] == tones[std::size_t(i)]) ++j;
            TextStyle st = base;
            st.foreground = tones[std::size_t(i)];
            out.runs.push_back({i, j - i, st});
            i = j;
        }
    } else if (n > 0) {
        out.runs.push_back({0, n, base});
    }
    // Marks go in after both branches, once out has its runs.
    if (term && !term->isEmpty()) InlineMD::mark(out, *term);
    return out;
}

}  // namespace SyntaxHighlighter
}  // namespace corvane
