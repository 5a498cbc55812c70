#pragma once
// An agent's icon in a widget: the glyph image the app writes into the widgets' folder for the
// appearance ("glyph-<agent>-dark.png" / "-light.png"), read each time it is drawn; without that file,
// a rounded tile in the palette's brand colour with the name's first letter in white.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QRectF>
#include <string_view>

class QPainter;

namespace corvwidgets::WidgetGlyph {

// Draws into the square `size` × `size` at `topLeft`. Returns whether the image file was used.
bool paint(QPainter& painter, QPointF topLeft, double size, std::string_view agent, std::string_view name,
           const WidgetSnapshot::Palette& palette, bool dark);

}  // namespace corvwidgets::WidgetGlyph
