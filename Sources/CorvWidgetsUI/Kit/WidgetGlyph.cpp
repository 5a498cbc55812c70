/*
 * Draws an agent's icon from its image file, or a lettered tile in its place. An empty agent, an
 * unreadable file, an oversized image and a failed decode all fall through to the same tile. The
 * result tells the caller which of the two was drawn, and the file is read again on each call.
 */
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace corvwidgets::WidgetGlyph {

bool paint(QPainter& painter, QPointF topLeft, double size, std::string_view agent, std::string_view name,
           const WidgetSnapshot::Palette& palette, bool dark) {
    const QRectF box(topLeft, QSizeF(size, size));
    if (!agent.empty()) {
        QImageReader reader(QString::fromStdString(WidgetStore::glyphPath(agent, dark)));
        // A glyph is a small square icon; anything huge is not one of ours.
        if (reader.size().isValid() && reader.size().width() <= 1024 && reader.size().height() <= 1024) {
            const QImage image = reader.read();
            if (!image.isNull()) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(box, image);
                painter.restore();
                return true;
            }
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(box, size * 0.24, size * 0.24);
    painter.fillPath(tile, corvane::hexColor(palette.brand));
    const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    if (!text.isEmpty()) {
        // A character outside the basic plane takes two UTF-16 units, so a leading high surrogate
        // takes its partner along; one unit alone would be half a character.
        const auto first = text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1).toUpper();
        painter.setFont(corvane::Fonts::font(size * 0.55, corvane::Weight::bold, corvane::FontDesign::rounded));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, first);
    }
    painter.restore();
    return false;
}

}  // namespace corvwidgets::WidgetGlyph
