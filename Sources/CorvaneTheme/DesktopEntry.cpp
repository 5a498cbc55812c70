/*
 * Builds the argument in two layers, quoting it for the Exec key first and escaping the whole as a
 * string value second.
 */
#include "CorvaneTheme/DesktopEntry.h"

namespace corvane {

std::optional<QString> desktopExecArgument(const QString& path) {
    if (path.contains('\n') || path.contains('\r')) return std::nullopt;
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool plain = true;
    for (QChar c : path) plain = plain && !reserved.contains(c);
    QString arg;
    if (plain) {
        arg = path;
    } else {
        arg = "\"";
        for (QChar c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
            arg += c;
        }
        arg += "\"";
    }
    // Runs after the quoting, whose own backslashes need doubling too: a $ in the path ends as
    // \\$.
    arg.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    arg.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return arg;
}

}  // namespace corvane
