#pragma once
// Where a placed widget lives on the desktop. Under X11 a widget window is asked to be sticky (on every
// workspace: _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY) and out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER). Qt has no window flags for these, so they are
// written on the window before it is mapped; Qt merges its own states (below other windows) with them
// when it maps the window. Elsewhere (Wayland: the compositor places windows) nothing is done.

class QWidget;

namespace corvwidgets::host::DesktopPlacement {

// Call while the window is not mapped (from its showEvent, or before the first show). Creates the native
// window when there is none yet. Does nothing outside X11.
void keepOnEveryWorkspace(QWidget& window);

}  // namespace corvwidgets::host::DesktopPlacement
