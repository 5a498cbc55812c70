#pragma once
// Ctrl+Q quits from every window of the application, not only the main one: the tray panel and the
// menus take the keyboard while they are open (a popup gets every key), a session has a window of
// its own, and with the tray item shown there may be no main window at all, so the shortcut of the
// main window's menu alone would leave them deaf to it. The key quits through the one quit path,
// which saves the index, from whichever widget has the focus: a palette, a popover or a modal layer
// included.

#include <QObject>
#include <functional>

class QCoreApplication;

namespace corvane {

class QuitKey final : public QObject {
public:
    // Watches the keys of every object of `app` for as long as this lives; `quit` runs once for each
    // press of Ctrl+Q, which then goes no further (no shortcut, no widget acts on it).
    QuitKey(QCoreApplication& app, std::function<void()> quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> quit_;
};

}  // namespace corvane
