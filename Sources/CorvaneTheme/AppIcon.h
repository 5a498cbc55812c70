#pragma once
// Tovarin's own icon (Resources/tovarin.svg): the windows' icon, the update sheet's mark and the
// icon-theme file the desktop entry's Icon=tovarin names. Rasters are drawn from the SVG at exact
// device pixel sizes, so no icon-engine plugin is needed.
//
// Main thread only (one SVG renderer is shared).

#include <QByteArray>
#include <QIcon>
#include <QPixmap>

namespace corvane::AppIcon {

// The SVG as it is written into the icon theme.
QByteArray svg();
// The icon in a square of `side` logical pixels at `dpr` device pixels each; null when side <= 0.
QPixmap pixmap(int side, qreal dpr = 1.0);
// The window icon, drawn at each size asked for.
QIcon icon();

}  // namespace corvane::AppIcon
