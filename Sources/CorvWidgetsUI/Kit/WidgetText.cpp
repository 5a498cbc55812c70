/*
 * Breaks text into lines for a font and width, then draws them one below the other. Painting goes
 * through the same wrapping, so the drawn lines are the ones that wrapping returns.
 */
#include "CorvWidgetsUI/Kit/WidgetText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace corvwidgets::WidgetText {

QStringList wrapped(const QString& text, const QFont& font, double width, int limit) {
    QStringList out;
    if (limit <= 0 || text.isEmpty()) return out;
    const double w = std::max(1.0, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    for (size_t i = 0; i < spans.size() && out.size() < limit; ++i) {
        // With limit 2 and three laid-out lines, the second is cut; with exactly two it stays
        // whole, as nothing follows it.
        const bool last = out.size() + 1 == limit && i + 1 < spans.size();
        if (!last) {
            out << text.mid(spans[i].first, spans[i].second).trimmed();
            continue;
        }
        // The rest of the text on the last line the limit allows, cut with an ellipsis.
        QString rest = text.mid(spans[i].first).simplified();
        out << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, w);
    }
    return out;
}

// Only the top, left and width of the rectangle count. Lines past its bottom are still drawn, so a
// caller that needs a hard edge sets a clip first.
void paint(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, int limit) {
    const QFontMetricsF m(font);
    painter.setFont(font);
    double y = rect.top();
    for (const QString& line : wrapped(text, font, rect.width(), limit)) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), m.lineSpacing()), Qt::AlignLeft | Qt::AlignTop, line);
        y += m.lineSpacing();
    }
}

}  // namespace corvwidgets::WidgetText
