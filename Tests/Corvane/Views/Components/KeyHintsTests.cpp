// Key hints read the Linux way: Ctrl+, Shift+, Alt+, Super+ before the key.
#include <gtest/gtest.h>

#include "Corvane/Views/Components/KeyHints.h"

namespace key_hints_tests {

using namespace corvane;

TEST(KeyHints, TextOfEachCombination) {
    const struct {
        QKeyCombination key;
        const char* text;
    } cases[] = {
        {KeyHints::find, "Ctrl+F"},
        {KeyHints::palette, "Ctrl+K"},
        {KeyHints::refreshAll, "Ctrl+R"},
        {KeyHints::toggleSidebar, "Ctrl+B"},
        {KeyHints::settings, "Ctrl+,"},
        {KeyHints::overview, "Ctrl+0"},
        {KeyHints::usage, "Ctrl+Shift+U"},
        {KeyHints::agent(3), "Ctrl+3"},
        {KeyHints::openInNewWindow, "Ctrl+Enter"},
        {Qt::Key_Return, "Enter"},
        {Qt::Key_Enter, "Enter"},
        {Qt::Key_Escape, "Esc"},
        {QKeyCombination(Qt::AltModifier, Qt::Key_F4), "Alt+F4"},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_Tab), "Shift+Tab"},
        // The modifiers always in one order, whatever order they were given in.
        {QKeyCombination(Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_X),
         "Ctrl+Shift+Alt+Super+X"},
        {QKeyCombination(Qt::AltModifier | Qt::ControlModifier, Qt::Key_Delete), "Ctrl+Alt+Del"},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyHints::text(c.key), QString::fromUtf8(c.text)) << c.text;
}

}  // namespace key_hints_tests
