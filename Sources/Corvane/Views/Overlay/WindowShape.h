#pragma once
// Rounded top-level panels (tooltips, menus) are translucent windows. A compositor blends their clear
// corners with what lies behind; X11 without one paints those corners black. There the window is cut to
// its rounded rectangle with a mask instead (hard edges, no black squares).

#include <optional>

class QWidget;

namespace corvane::WindowShape {

// Whether translucent windows are blended: always off X11 (Wayland composites, offscreen draws into
// images), and on X11 when a compositing manager owns the screen's _NET_WM_CM_S selection.
bool compositing();
// Tests force the answer (none: ask the display).
void setCompositingForTesting(std::optional<bool> compositing);

// Masks `window` to its rounded rectangle of `radius` when nothing composites, and clears the mask
// otherwise. Call it after every resize.
void fitRounded(QWidget* window, double radius);

}  // namespace corvane::WindowShape
