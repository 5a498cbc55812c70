#include "Corvane/Views/Components/CardFrame.h"

#include <QPainter>
#include <QPainterPath>

#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
bool paints(const QColor& c) { return c.isValid() && c.alpha() > 0; }
}  // namespace

void CardFrame::paint(QPainter& p, const QRectF& rect, const CardFrameStyle& s,
                      const std::function<void(QPainter&)>& inside) {
    const QPainterPath shape = Paint::rounded(rect, s.radius);
    if (paints(s.fill)) p.fillPath(shape, s.fill);
    const bool header = s.headerHeight > 0 && paints(s.headerFill);
    const bool footer = s.footerHeight > 0 && paints(s.footerFill);
    if (header || footer || inside) {
        p.save();
        p.setClipPath(shape, Qt::IntersectClip);
        if (header) p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), s.headerHeight), s.headerFill);
        if (footer)
            p.fillRect(QRectF(rect.left(), rect.bottom() - s.footerHeight, rect.width(), s.footerHeight), s.footerFill);
        if (inside) inside(p);
        p.restore();
    }
    if (s.borderWidth > 0 && paints(s.border)) Paint::strokeInside(p, rect, s.radius, s.borderWidth, s.border);
}

}  // namespace corvane
