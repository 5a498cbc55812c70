#pragma once
// Every menu of the application: a list of PopupItems shown in the application's own borderless panel
// (MenuPanel), never a stock menu. Groups are flattened into titled, indented rows between single rules.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Corvane/Views/Overlay/MenuModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"

class QWidget;

namespace corvane {

class AgentTheme;
class MenuPanel;

namespace PopupMenu {

struct NextAnchor {
    QRectF rect;
    QPointer<QWidget> window;
    double time = 0;
};

std::vector<MenuRow> flatten(const std::vector<PopupItem>& items);

// Opens a menu. `anchor`: the opening control's frame in the window's content coordinates; `at`: a
// point in global screen coordinates (menus at the mouse); neither: `nextAnchor` (when stored for the
// same window less than 0.5 s ago) or the mouse position. `window`: the window to attach to (else the
// active window, else the first visible top-level window). The menu is at least `minWidth` wide (and at
// least as wide as an anchor), themed `theme` or the theme of the current selection.
void show(const std::vector<PopupItem>& items, std::optional<QRectF> anchor = std::nullopt,
          const AgentTheme* theme = nullptr, double minWidth = 0, std::optional<QPointF> at = std::nullopt,
          QWidget* window = nullptr);

MenuPanel* current();
std::optional<NextAnchor>& nextAnchor();
// Stores the tapped element's frame just before a control runs an action that may open a menu, so that
// the menu opens under it: a widget, or a rectangle in `window`'s content coordinates (origin top left)
// for an element drawn inside a larger widget.
void noteAnchor(const QWidget* element);
void noteAnchor(const QRectF& rect, QWidget* window);
// The theme of menus that get none (the shell makes it follow the selection).
void setThemeFallback(std::function<const AgentTheme*()> fallback);

}  // namespace PopupMenu

}  // namespace corvane
