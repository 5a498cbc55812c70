/*
 * Turns a progress value into the wipe's edges and opacity, then paints caller-drawn content
 * either straight through or, mid-wipe, by way of a masked offscreen image.
 */
#include "Corvane/Views/Onboarding/WipeReveal.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvane {

WipeReveal WipeReveal::at(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    // The edge runs on to 1.25 so that its soft quarter has left the area at the end: p = 0.5
    // gives solid to 0.375, clear from 0.625 and opacity 0.8. The 0.0001 floor keeps the two
    // gradient stops apart at p = 0.
    const double edge = p * 1.25;
    return {std::max(0.0, edge - 0.25), std::min(1.0, std::max(0.0001, edge)), std::min(1.0, p * 1.6)};
}

void WipeReveal::paint(QPainter& painter, const QRectF& area, double progress,
                       const std::function<void(QPainter&)>& content) {
    const WipeReveal w = at(progress);
    if (w.opacity <= 0 || area.isEmpty()) return;
    if (w.solidTo >= 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * w.opacity);
        content(painter);
        painter.restore();
        return;
    }
    // The content is drawn apart, then the gradient keeps only what the wipe has uncovered.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRect pixels = area.toAlignedRect();
    QImage layer(pixels.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.translate(-pixels.topLeft());
        content(lp);
        // DestinationIn multiplies the drawn layer by the mask's alpha and ignores its colour.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(area.left(), 0, area.right(), 0);
        mask.setColorAt(w.solidTo, Qt::black);
        mask.setColorAt(w.clearFrom, Qt::transparent);
        lp.fillRect(area, mask);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * w.opacity);
    painter.drawImage(QPointF(pixels.topLeft()), layer);
    painter.restore();
}

}  // namespace corvane
