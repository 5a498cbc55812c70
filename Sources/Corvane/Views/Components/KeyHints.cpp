/*
 * Builds the numbered agent shortcuts and spells a combination out piece by piece, appending a
 * prefix for each modifier held before the key's own name.
 */
#include "Corvane/Views/Components/KeyHints.h"

#include <QKeySequence>

namespace corvane::KeyHints {

// Works because the digit key codes are consecutive: n = 3 gives Ctrl+3. Callers must keep n
// within the digits, as 10 would land on the colon key.
QKeyCombination agent(int n) { return QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + n)); }

QString text(QKeyCombination key) {
    QString out;
    const Qt::KeyboardModifiers m = key.keyboardModifiers();
    if (m & Qt::ControlModifier) out += QStringLiteral("Ctrl+");
    if (m & Qt::ShiftModifier) out += QStringLiteral("Shift+");
    if (m & Qt::AltModifier) out += QStringLiteral("Alt+");
    if (m & Qt::MetaModifier) out += QStringLiteral("Super+");
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return out + QStringLiteral("Enter");
        case Qt::Key_Escape:
            return out + QStringLiteral("Esc");
        default:
            // Qt's own name without modifiers: "F", "0", ",", "Space", "F5", "Up", "Del".
            return out + QKeySequence(key.key()).toString(QKeySequence::NativeText);
    }
}

}  // namespace corvane::KeyHints
