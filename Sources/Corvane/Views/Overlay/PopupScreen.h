#pragma once
// Where a window of its own that opens over the app (a menu, a tooltip) may lie: inside the available
// area (less docks and panels) of the screen of the window it belongs to, in global coordinates. Menus
// and tooltips are placed through this one answer; tests give it a screen of their own.

#include <QPointF>
#include <QRectF>
#include <functional>

class QWidget;

namespace corvane::PopupScreen {

// The available area of `window`'s screen; without a window, of the screen at `at`, else the primary
// screen. An unbounded area when there is no screen at all.
QRectF available(const QWidget* window, const QPointF& at);

// Replaces how the area is found (tests); an empty function restores the screens' own.
using Provider = std::function<QRectF(const QWidget* window, const QPointF& at)>;
void setProvider(Provider provider);

}  // namespace corvane::PopupScreen
