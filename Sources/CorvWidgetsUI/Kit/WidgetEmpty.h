#pragma once
// What a widget shows when it has nothing to show: a symbol over a sentence, centred.

#include "CorvWidgetsUI/Kit/WidgetInk.h"

#include <QRectF>
#include <QString>
#include <string_view>

class QPainter;

namespace corvwidgets::WidgetEmpty {

void paint(QPainter& painter, const QRectF& rect, std::string_view icon, const QString& text, const WidgetInk& ink);

}  // namespace corvwidgets::WidgetEmpty
