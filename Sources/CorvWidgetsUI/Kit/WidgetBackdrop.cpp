/*
 * Fills the widget with its base colour and, when a palette is given, blends a corner-to-corner
 * gradient over it, so the base has to go down first.
 */
#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"

#include "CorvaneTheme/HexColor.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"

#include <QLinearGradient>
#include <QPainter>

namespace corvwidgets::WidgetBackdrop {

QColor base(bool dark) { return corvane::hexColor(dark ? "#0E0E10" : "#F6F6F8"); }

void paint(QPainter& painter, const QRectF& rect, const std::optional<WidgetSnapshot::Palette>& palette, bool dark) {
    painter.fillRect(rect, base(dark));
    if (!palette) return;
    const auto colours = gradient(*palette, dark);
    // gradient returns at least one colour, so both reads are valid; with a single colour the two
    // corners share it.
    QColor first = colours.front(), last = colours.back();
    first.setAlphaF(float(first.alphaF() * (dark ? 0.16 : 0.2)));
    last.setAlphaF(float(last.alphaF() * (dark ? 0.1 : 0.14)));
    QLinearGradient wash(rect.topLeft(), rect.bottomRight());
    wash.setColorAt(0, first);
    // Fully transparent at the centre, so the plain base shows between the two corners.
    wash.setColorAt(0.5, QColor(0, 0, 0, 0));
    wash.setColorAt(1, last);
    painter.fillRect(rect, wash);
}

}  // namespace corvwidgets::WidgetBackdrop
