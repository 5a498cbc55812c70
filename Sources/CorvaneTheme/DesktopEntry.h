#pragma once
// Desktop entries (the application's and the widget host's launchers and autostart entries) name the
// running executable in their Exec key.

#include <QString>
#include <optional>

namespace corvane {

// A path as one argument of a desktop entry's Exec key. The argument is quoted when it holds a reserved
// character, with ", `, $ and \ escaped inside the quotes; the key's value is then escaped as every
// string value is (each backslash doubled), and a literal % is written %%. A path with a line break
// cannot be written at all: none.
std::optional<QString> desktopExecArgument(const QString& path);

}  // namespace corvane
