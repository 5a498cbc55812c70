#pragma once
// The look the host's own windows (the gallery, Edit Widget…) share with the app: the app's theme,
// palette and type, in the appearance the placed widgets are drawn in rather than the desktop style's.

class QWidget;

namespace corvwidgets::host {

// Gives `window` and its children the app's theme, palette, filled ground and 13 pt type in the light
// or dark appearance. Called again, it switches the appearance.
void wearAppLook(QWidget* window, bool dark);

}  // namespace corvwidgets::host
