#pragma once
// Rounded top-level panels (tooltips, menus) are translucent windows. A compositor blends their clear
// corners with what lies behind; X11 without one paints every clear pixel black. There a panel draws as
// a square painted edge to edge instead (no black corners, no jagged mask).

#include <optional>

namespace corvane::WindowShape {

// Whether translucent windows are blended: always off X11 (Wayland composites, offscreen draws into
// images), and on X11 when a compositing manager owns the screen's _NET_WM_CM_S selection.
bool compositing();
// Tests force the answer (none: ask the display).
void setCompositingForTesting(std::optional<bool> compositing);

// The corner radius a top-level panel draws with: `radius` when translucent windows are blended, else 0.
double cornerRadius(double radius);

}  // namespace corvane::WindowShape
