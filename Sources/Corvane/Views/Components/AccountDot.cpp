/*
 * Draws a colour-filled circle with a translucent white ring; the widget centres it in a fixed
 * square and goes through the same static paint that other views call directly.
 */
#include "Corvane/Views/Components/AccountDot.h"

#include <QPainter>

namespace corvane {

AccountDot::AccountDot(QColor color, double diameter, int side, QWidget* parent)
    : QWidget(parent), color_(color), diameter_(diameter) {
    setFixedSize(side, side);
}

void AccountDot::paint(QPainter& p, const QRectF& rect, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(rect);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 0.5));
    // Half the pen's 0.5 width, so the ring's outer edge meets the fill's edge instead of spilling
    // past it.
    p.drawEllipse(rect.adjusted(0.25, 0.25, -0.25, -0.25));
    p.restore();
}

void AccountDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double inset = (width() - diameter_) / 2;
    paint(p, QRectF(inset, inset, diameter_, diameter_), color_);
}

}  // namespace corvane
