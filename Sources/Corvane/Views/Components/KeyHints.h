#pragma once
// The application's keyboard shortcuts and the text that shows them: "Ctrl+F", "Ctrl+Shift+U",
// "Ctrl+Enter". The menu commands bind these combinations and the hints (toolbar key caps, tips, the
// palette's footer) print them, so a hint always names the key that acts.

#include <QKeyCombination>
#include <QString>

namespace corvane::KeyHints {

inline constexpr QKeyCombination find{Qt::ControlModifier, Qt::Key_F};
inline constexpr QKeyCombination palette{Qt::ControlModifier, Qt::Key_K};
inline constexpr QKeyCombination refreshAll{Qt::ControlModifier, Qt::Key_R};
inline constexpr QKeyCombination toggleSidebar{Qt::ControlModifier, Qt::Key_B};
inline constexpr QKeyCombination settings{Qt::ControlModifier, Qt::Key_Comma};
inline constexpr QKeyCombination overview{Qt::ControlModifier, Qt::Key_0};
inline constexpr QKeyCombination usage{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_U};
// Quit, whatever the platform theme's keyboard scheme holds for it (a scheme without one would leave
// the application without the key).
inline constexpr QKeyCombination quit{Qt::ControlModifier, Qt::Key_Q};
// The palette's "open in a new main window".
inline constexpr QKeyCombination openInNewWindow{Qt::ControlModifier, Qt::Key_Return};

// The n-th agent of the Go menu (1 to 9).
QKeyCombination agent(int n);

// The hint for a combination: modifiers as "Ctrl+", "Shift+", "Alt+", "Super+" in that order, then
// the key: letters and digits as printed on the key cap, Return and Enter as "Enter", Escape as "Esc",
// other keys by their usual names.
QString text(QKeyCombination key);

}  // namespace corvane::KeyHints
