#pragma once
// Small painting helpers shared by the components: rounded shapes with strokes kept inside their edge,
// alpha-adjusted colours, cached soft shadows and one-line text.

#include "CorvaneTheme/Fonts.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

#include <QImage>
#include <functional>

namespace corvane::Paint {

// A widget's own cached picture of its static layer (a card's chrome, texts, chips and bars), redrawn
// only when its key changes: repainting a grid then costs one image draw per card, of the part of the
// picture that is not clear (the room left for a shadow is mostly clear, and blending a clear pixel costs
// as much as any other). The key is the caller's digest of everything the picture shows (data, size,
// theme, appearance, hover).
class CachedPicture {
public:
    // Draws the picture at `topLeft` (points), first rendering it when the key or size changed. `bleed`
    // is room around the size for things drawn outside it (shadows).
    void draw(QPainter& p, QPointF topLeft, QSizeF size, size_t key, const std::function<void(QPainter&)>& paint,
              double bleed = 0);
    // Whether `draw` with these would render the picture first, at the display scale `scale`.
    bool stale(QSizeF size, size_t key, double scale, double bleed = 0) const;
    // Renders the picture as `draw` would, without drawing it: on any thread, while nothing else uses this
    // picture (`PictureBatch` renders a frame's missing pictures at once).
    void render(QSizeF size, size_t key, double scale, const std::function<void(QPainter&)>& paint, double bleed = 0);
    // Draws the picture as last rendered (nothing before the first), never rendering it: what several
    // threads may do at once.
    void drawRendered(QPainter& p, QPointF topLeft) const;
    void invalidate() { image_ = QImage(); }
    bool valid() const { return !image_.isNull(); }

private:
    QImage image_;
    QRect used_;  // the pixels of the picture that are not clear
    size_t key_ = 0;
    QSizeF size_;
    double bleed_ = 0;
};

QColor alpha(QColor c, double opacity);  // the colour with its alpha multiplied by opacity
// The smallest rectangle of the image's pixels that holds every pixel not fully clear; empty for none.
QRect paintedBounds(const QImage& image);
// Draws the `used` pixels of a picture whose top-left pixel lands at `topLeft`, as drawing all of it there
// would: the whole of it under a filtered (smooth) draw, which samples across the edge of a part.
void drawPainted(QPainter& p, QPointF topLeft, const QImage& image, const QRect& used);
QPainterPath rounded(const QRectF& rect, double radius);
// Strokes the rounded rectangle inside its edge (inset by half the width), as the border of a shape.
void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush);
// A soft black shadow of a rounded rectangle, drawn at `opacity` with Gaussian-like `blur` (points)
// and `offset`. Shadows are rendered once per (size, radius, blur, scale) and reused.
void shadow(QPainter& p, const QRectF& rect, double radius, double blur, QPointF offset, double opacity);
// The picture `shadow` draws: black, its alpha the shape of `size` blurred, twice the blur clear
// around it, in device pixels at `scale`. The blur of a shape longer than its corners and the blur's
// reach costs that of its shortest such length (the middle of a side repeats); `whole` blurs every
// pixel of it (the same picture, for tests).
QImage shadowPicture(QSizeF size, double radius, double blur, double scale, bool whole = false);
// Fills a rounded rectangle (optionally with a hairline border of `border` colour and width, drawn
// along the rectangle inset by `borderInset`) from a cache of small images keyed by size, radius and
// colours: chips and action buttons repeat the same few shapes hundreds of times on a grid.
void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& fill, const QColor& border = QColor(),
                 double borderWidth = 0, double borderInset = 0, double borderRadius = -1);
// One line of text at the left of `rect`, vertically centred; elided at the right when `elide`.
void text(QPainter& p, const QRectF& rect, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, bool elide = true);
// Width of a line of text in points, rounded up.
double textWidth(const QString& s, const QFont& font);
// Line height (ascent + descent + leading), rounded up.
double lineHeight(const QFont& font);
// `s` broken into lines of at most `width` (at word boundaries where it can, or anywhere with
// `anywhere`), each line's text in order; one empty line for an empty text.
QStringList wrapLines(const QString& s, const QFont& font, double width, bool anywhere = false);

}  // namespace corvane::Paint
