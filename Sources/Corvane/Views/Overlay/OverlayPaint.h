#pragma once
// Drawing shared by the overlay layer, menus and the window shell: card and popover surfaces, soft
// shadows, the selection shade, hover fills.

#include <QColor>
#include <algorithm>
#include <QPainterPath>
#include <QRectF>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"

class QPainter;
class QWidget;

namespace corvane {

inline QColor alpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0) * c.alphaF()));
    return c;
}

QPainterPath roundedPath(const QRectF& rect, double radius);

// Soft drop shadow of a rounded rectangle: `color` (with its alpha) spread over `radius`, moved by dy.
void paintShadow(QPainter& p, const QRectF& rect, double cornerRadius, const QColor& color, double radius, double dy);

// The card surface of sheets, dialogs and the what's-new card: themed backdrop clipped to the shape,
// two inner rims, a shadow (black 0.5 dark / 0.2 light, radius 34, 16 down).
void paintOverlayCard(QPainter& p, const QRectF& rect, double radius, const AgentTheme& theme, Appearance a,
                      bool shadow = true);
// The lighter popover surface (radius 14).
void paintPopoverCard(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance a);

// The highlight of the sidebar pill and menu rows: the colour's hue, saturation x1.08 (at most 1),
// brightness at most 0.45, opaque.
QColor selectionShade(const QColor& color);
// A highlight's glossy fill: `shape` filled with `fill`, then a white sheen over it, `sheenAlpha` at the
// top of `bounds` fading to none at its bottom.
void paintGlossyFill(QPainter& p, const QPainterPath& shape, const QRectF& bounds, const QColor& fill, int sheenAlpha);
// Relative luminance of the sRGB channels (0.2126 R + 0.7152 G + 0.0722 B).
double luminance(const QColor& color);
// The primary text colour of the appearance (for "primary at 0.07" fills).
QColor primaryColor(Appearance a);

}  // namespace corvane
