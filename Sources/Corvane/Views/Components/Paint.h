#pragma once
// Small painting helpers shared by the components: rounded shapes with strokes kept inside their edge,
// alpha-adjusted colours, cached soft shadows and one-line text.

#include "Theme/Fonts.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace corvane::Paint {

QColor alpha(QColor c, double opacity);  // the colour with its alpha multiplied by opacity
QPainterPath rounded(const QRectF& rect, double radius);
// Strokes the rounded rectangle inside its edge (inset by half the width), as the border of a shape.
void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush);
// A soft black shadow of a rounded rectangle, drawn at `opacity` with Gaussian-like `blur` (points)
// and `offset`. Shadows are rendered once per (size, radius, blur, scale) and reused.
void shadow(QPainter& p, const QRectF& rect, double radius, double blur, QPointF offset, double opacity);
// One line of text at the left of `rect`, vertically centred; elided at the right when `elide`.
void text(QPainter& p, const QRectF& rect, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool elide = true);
// Width of a line of text in points, rounded up.
double textWidth(const QString& s, const QFont& font);
// Line height (ascent + descent + leading), rounded up.
double lineHeight(const QFont& font);

}  // namespace corvane::Paint
