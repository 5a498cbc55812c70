/*
 * Paints the surfaces that float over the app: a soft shadow, then the card's fills, then two thin
 * rims, all built from the same rounded path. The card painters choose separate alphas for dark
 * and light and restore the painter state they change. The remaining helpers derive a highlight
 * colour, lay a sheen over a shape and weigh a colour's brightness.
 */
#include "Corvane/Views/Overlay/OverlayPaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "CorvaneTheme/Switches.h"

namespace corvane {

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintShadow(QPainter& p, const QRectF& rect, double cornerRadius, const QColor& color, double radius, double dy) {
    if (PerfFlags::noShadow() || color.alphaF() <= 0) return;
    // Stacked translucent rings approximate a Gaussian falloff without an offscreen blur.
    const int steps = std::max(4, int(radius / 3));
    p.save();
    p.setPen(Qt::NoPen);
    const QRectF base = rect.translated(0, dy);
    for (int i = steps; i >= 1; --i) {
        const double grow = radius * double(i) / steps * 0.6;
        // Rings are drawn from the widest inward, so their alphas build up towards the card.
        // Radius 34 gives 11 rings: the first grows 20.4 at weight 0.017, the last 1.9 at weight
        // 0.18. The weights add up to 1.1 for any number of rings, so the ring count does not
        // change the overall strength much.
        const double weight = (1.0 - double(i) / (steps + 1)) / steps * 2.2;
        p.setBrush(alpha(color, weight));
        // The top edge grows only 0.6 as far as the other sides, which weighs the shadow
        // downwards.
        p.drawPath(roundedPath(base.adjusted(-grow, -grow * 0.6, grow, grow), cornerRadius + grow));
    }
    p.restore();
}

void paintOverlayCard(QPainter& p, const QRectF& rect, double radius, const AgentTheme& theme, Appearance a,
                      bool shadow) {
    const bool dark = a == Appearance::dark;
    const QPainterPath shape = roundedPath(rect, radius);
    if (shadow) paintShadow(p, rect, radius, QColor(0, 0, 0, 255 * (dark ? 0.5 : 0.2)), 34, 16);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(theme.bg.in(a));
    p.drawPath(shape);
    if (!PerfFlags::flatBackdrop()) {
        // A faint wash of the theme gradient, like the window backdrop.
        QLinearGradient g = theme.gradient(rect, a);
        QGradientStops stops = g.stops();
        // alpha() multiplies, so a stop that is already translucent gets fainter still: 0.5
        // becomes 0.05 in dark.
        for (auto& s : stops) s.second = alpha(s.second, dark ? 0.10 : 0.07);
        g.setStops(stops);
        p.setBrush(g);
        p.drawPath(shape);
    }
    QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
    rim.setColorAt(0, QColor(255, 255, 255, int(255 * (dark ? 0.22 : 0.95))));
    rim.setColorAt(1, QColor(255, 255, 255, int(255 * (dark ? 0.04 : 0.4))));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 0.8));
    // A stroke is centred on its path, so an inset of half the 0.8 pen keeps its outer edge on
    // rect; the radius shrinks equally to keep the corners concentric.
    p.drawPath(roundedPath(rect.adjusted(0.4, 0.4, -0.4, -0.4), radius - 0.4));
    p.setPen(QPen(alpha(theme.border.in(a), dark ? 0.5 : 0.8), 0.5));
    p.drawPath(roundedPath(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25));
    p.restore();
}

void paintPopoverCard(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance a) {
    const bool dark = a == Appearance::dark;
    const double radius = 14;
    const QPainterPath shape = roundedPath(rect, radius);
    paintShadow(p, rect, radius, QColor(0, 0, 0, int(255 * (dark ? 0.4 : 0.16))), 18, 8);
    p.save();
    p.setPen(Qt::NoPen);
    // The surface role is translucent (cards let the backdrop through); a popover over cards and text
    // is opaque, its surface laid on the theme's ground.
    p.setBrush(theme.bg.in(a));
    p.drawPath(shape);
    p.setBrush(theme.surface.in(a));
    p.drawPath(shape);
    QLinearGradient tint(rect.topLeft(), rect.bottomRight());
    tint.setColorAt(0, alpha(theme.accent.in(a), dark ? 0.16 : 0.1));
    tint.setColorAt(1, alpha(theme.elevated.in(a), 0.4));
    p.setBrush(tint);
    p.drawPath(shape);
    QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
    rim.setColorAt(0, QColor(255, 255, 255, int(255 * (dark ? 0.22 : 0.9))));
    rim.setColorAt(1, QColor(255, 255, 255, int(255 * (dark ? 0.04 : 0.35))));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 0.7));
    p.drawPath(roundedPath(rect.adjusted(0.35, 0.35, -0.35, -0.35), radius - 0.35));
    p.setPen(QPen(alpha(theme.border.in(a), 0.6), 0.5));
    p.drawPath(roundedPath(rect.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25));
    p.restore();
}

QColor selectionShade(const QColor& color) {
    const QColor rgb = color.toRgb();
    float h, s, v, a;
    rgb.getHsvF(&h, &s, &v, &a);
    // Qt reports hue -1 for greys; their saturation is 0, so hue 0 gives the same grey.
    if (h < 0) h = 0;  // achromatic
    return QColor::fromHsvF(h, std::min(1.0f, s * 1.08f), std::min(0.45f, v), 1.0f);
}

// Sets pen and brush without saving the painter, so the caller gets it back with no pen and the
// sheen as brush. The sheen runs over bounds, not over the shape's own extent.
void paintGlossyFill(QPainter& p, const QPainterPath& shape, const QRectF& bounds, const QColor& fill, int sheenAlpha) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shape);
    QLinearGradient sheen(bounds.topLeft(), bounds.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, sheenAlpha));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawPath(shape);
}

// Weights the channel values as they are, without linearising them, and ignores alpha: white gives
// 1, pure green 0.7152.
double luminance(const QColor& color) {
    const QColor c = color.toRgb();
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

QColor primaryColor(Appearance a) { return a == Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0); }

}  // namespace corvane
