#include "Corvane/App/QuitKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "Corvane/Views/Components/KeyHints.h"

namespace corvane {

QuitKey::QuitKey(QCoreApplication& app, std::function<void()> quit) : QObject(&app), quit_(std::move(quit)) {
    app.installEventFilter(this);
}

// Every key press is first offered to the window and its focus widget as a shortcut override, before
// any shortcut or key handler (those of the layers and menus included) sees it: the quit runs there,
// and the override taken keeps the shortcuts out. The press that follows is dropped.
bool QuitKey::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->keyCombination() != KeyHints::quit) return false;
    key->accept();
    if (type == QEvent::ShortcutOverride && quit_) quit_();
    return true;
}

}  // namespace corvane
