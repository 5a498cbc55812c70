#pragma once
// Right-click menus: the application's own popup menus opened at the pointer. Qt already routes a
// context-menu event to the innermost widget under the pointer; a widget with a menu attached opens it
// there when it is live, and otherwise lets the event go on to the enclosing widget.
//
// A target is live when its subtree is not suspended (a hidden list kept under an opened session), its
// kept screen is on view, its window's overlay center shows no dialog, sheet or popover, and the command
// palette is closed. A live target whose entries are empty opens nothing and does not fall back to an
// enclosing target. With CORVANE_BENCH_NOCTX in the environment nothing is attached.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "Corvane/Views/Overlay/PopupMenu.h"

class QLineEdit;
class QWidget;

namespace corvane {

class OverlayCenter;

namespace ContextMenus {

bool benchOff();
// Whether the palette is open (the shell installs the probe; none: closed).
void setPaletteOpenProbe(std::function<bool()> probe);
// The overlay center of a window (secondary windows set their own; the main one is the default).
void setWindowCenter(QWidget* window, OverlayCenter* center);
OverlayCenter& centerFor(const QWidget* widget);
// Switches the menus of a subtree off or on.
void setSuspended(QWidget* subtree, bool suspended);
bool live(const QWidget* widget);

// Attaches a menu; `items` runs each time the menu is about to open; `theme` none: the widget's theme.
void attach(QWidget* widget, std::function<std::vector<PopupItem>()> items, const AgentTheme* theme = nullptr);
// Opens a widget's attached menu at the centre of its visible part (the keyboard's menu key).
bool open(QWidget* widget);
// Opens a menu for `widget` at a global point, as a right click does: false when not live or no items.
bool openAt(QWidget* widget, const std::vector<PopupItem>& items, const AgentTheme* theme, const QPoint& globalPos);

// "Copy Selection" (when the focused text view or label has selected text) and the whole-text entry
// titled `title`, which copies `text` and shows the toast "Copied".
std::vector<PopupItem> copyItems(const QString& title, const QString& text);

// The targets on view in `window` (none: no lines), one line each, sorted: the target's frame in the
// window's coordinates, whether it is live and the title of its menu's first entry ("-" for none), as
// "(x, y, w, h) live=yes Copy Reply". For the scripted run's log.
QStringList debugTargets(const QWidget* window);

// Undo, Redo, Cut, Copy, Paste, Delete and Select All of a line field, enabled as the field allows.
std::vector<PopupItem> editItems(QLineEdit* field);
// Gives a line field the application's edit menu in place of Qt's stock one.
void attachEditMenu(QLineEdit* field);

}  // namespace ContextMenus
}  // namespace corvane
