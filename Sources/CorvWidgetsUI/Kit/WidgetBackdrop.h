#pragma once
// A widget's background: the appearance's base colour and, with a palette, a faint diagonal wash of
// the palette's first and last gradient colours.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace corvwidgets::WidgetBackdrop {

QColor base(bool dark);
void paint(QPainter& painter, const QRectF& rect, const std::optional<WidgetSnapshot::Palette>& palette, bool dark);

}  // namespace corvwidgets::WidgetBackdrop
