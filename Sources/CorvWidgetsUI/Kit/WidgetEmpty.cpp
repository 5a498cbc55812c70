/*
 * Draws a symbol and a wrapped sentence as one block centred in the given rectangle.
 */
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"

#include "CorvaneTheme/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

namespace corvwidgets::WidgetEmpty {

void paint(QPainter& painter, const QRectF& rect, std::string_view icon, const QString& text, const WidgetInk& ink) {
    constexpr double iconSize = 20, spacing = 8;
    const QFont font = WidgetInk::font(11);
    const QFontMetricsF metrics(font);
    const double width = std::max(0.0, rect.width() - 24);
    // Measured with the same width and flags as the drawing below, so the line breaks agree; the
    // height of 1e6 leaves room for however many lines the text needs.
    const QRectF textBox = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const double height = iconSize + spacing + textBox.height();
    // A sentence 28 high in a box of 142 makes a block of 56 that starts 43 down; a block taller
    // than the box starts above its top.
    const double top = rect.top() + (rect.height() - height) / 2;
    painter.save();
    corvane::Symbols::draw(painter, QRectF(rect.center().x() - iconSize / 2, top, iconSize, iconSize), icon, iconSize,
                           corvane::Weight::semibold, ink.secondary());
    painter.setFont(font);
    painter.setPen(ink.secondary());
    painter.drawText(QRectF(rect.left() + (rect.width() - width) / 2, top + iconSize + spacing, width, textBox.height()),
                     Qt::AlignHCenter | Qt::TextWordWrap, text);
    painter.restore();
}

}  // namespace corvwidgets::WidgetEmpty
