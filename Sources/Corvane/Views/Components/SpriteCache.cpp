#include "Corvane/Views/Components/SpriteCache.h"

#include <QPaintDevice>
#include <QPaintEngine>

namespace corvane {

namespace {
// Larger boxes are painted directly: a picture of them would cost more to keep than to draw.
constexpr double kMaxPixels = 250'000;
}  // namespace

SpritePlacement SpritePlacement::of(const QPainter& p, const QRectF& box) {
    SpritePlacement at;
    if (!p.isActive() || !(box.width() > 0) || !(box.height() > 0)) return at;
    // A printer, a vector file or a recorded picture keeps the parts as they are, not as pixels.
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster) return at;
    if (p.opacity() < 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return at;
    const double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The combined transform carries the display scale: anything beyond it and a translation rules out a
    // picture made on the pixel grid.
    const QTransform t = p.combinedTransform();
    if (t.type() > QTransform::TxScale || t.m11() != scale || t.m22() != scale) return at;
    const QPointF device = t.map(box.topLeft());
    if (!std::isfinite(device.x()) || !std::isfinite(device.y())) return at;
    double ox = std::floor(device.x()), oy = std::floor(device.y());
    int fx = int(std::lround((device.x() - ox) * 64)), fy = int(std::lround((device.y() - oy) * 64));
    // An offset that rounds up to a whole pixel starts on the next one.
    if (fx == 64) fx = 0, ox += 1;
    if (fy == 64) fy = 0, oy += 1;
    const double w = std::ceil(box.width() * scale + fx / 64.0), h = std::ceil(box.height() * scale + fy / 64.0);
    if (!(w * h <= kMaxPixels)) return at;
    at.cacheable = true;
    at.pixels = QSize(int(w), int(h));
    at.phase = QPoint(fx, fy);
    at.scale = scale;
    at.origin = QPointF((ox - t.dx()) / scale, (oy - t.dy()) / scale);
    auto within = [](double v) { return int(std::lround((v - std::floor(v)) * 64)) % 64; };
    at.offset = QPoint(within(box.left()), within(box.top()));
    return at;
}

void SpritePlacement::blit(QPainter& p, const SpritePlacement& at, const QImage& picture) {
    // Pixel for pixel: smoothing would only send the draw down the slower filtered path.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(at.origin, picture);
    if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

}  // namespace corvane
