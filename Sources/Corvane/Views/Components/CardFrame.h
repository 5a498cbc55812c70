#pragma once
// The framed panel of the conversation: tool cards, code blocks, tables, image thumbnails and the
// turn plates draw the same rounded fill, the same bands along their top and bottom edges (a header
// strip, a footer row) and the same hairline border inside the edge.
//
// CardFrame is a painter, like GlassCard: each widget calls it from its own paintEvent, and the
// widget's children draw only their texts and symbols over it. Bands and the caller's `inside`
// drawing are clipped to the rounded shape, so nothing square pokes out of a rounded corner.

#include <QColor>
#include <QRectF>
#include <functional>

class QPainter;

namespace corvane {

struct CardFrameStyle {
    double radius = 10;
    QColor fill;  // invalid or transparent: no fill
    QColor border;
    double borderWidth = 0;  // 0: no border
    // A band of `headerFill` across the top `headerHeight` points, and of `footerFill` across the
    // bottom `footerHeight` points.
    double headerHeight = 0;
    QColor headerFill;
    double footerHeight = 0;
    QColor footerFill;
};

namespace CardFrame {
// Fill, bands, `inside` (clipped to the shape) and border of a panel occupying `rect`. A panel at
// whole pixels under a painter that only moves them, with nothing drawn inside, is copied from a
// cached strip of its height (its two ends and one middle column); any other is drawn directly.
void paint(QPainter& p, const QRectF& rect, const CardFrameStyle& style,
           const std::function<void(QPainter&)>& inside = {});
// The same drawn directly from the rounded shape, as the strips are made.
void paintDirect(QPainter& p, const QRectF& rect, const CardFrameStyle& style,
                 const std::function<void(QPainter&)>& inside = {});
// Whether `paint` copies this panel from a strip.
bool drawsFromStrip(const QPainter& p, const QRectF& rect, const CardFrameStyle& style);
}  // namespace CardFrame

}  // namespace corvane
