#include "Corvane/Views/Components/BandedPaint.h"

#include <QPaintEngine>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/Switches.h"
#include "Ludrel/Index/WorkerPool.h"

namespace corvane {

namespace {

// Rows a band holds at least: fewer and each band's painter costs more than its rows' pixels.
constexpr int kMinBandRows = 32;
// Bands a worker has on average, so that one band of dense rows does not hold the frame up.
constexpr size_t kBandsPerThread = 4;

}  // namespace

BandedPaint::BandedPaint(QPainter& p) {
    QPaintEngine* engine = p.isActive() && !PerfFlags::noBands() ? p.paintEngine() : nullptr;
    if (!engine || engine->type() != QPaintEngine::Raster) return;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    if (p.hasClipping() || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return;
    auto* image = static_cast<QImage*>(device);
    // The painter's own scale: that of the image it paints, at least 1.
    const double scale = std::max(1.0, image->devicePixelRatio());
    // A widget's painter is moved by whole points to the widget's place in its backing store; anything
    // else (a rotation, a fractional move) is left to the caller.
    const QTransform m = p.deviceTransform();
    const QPoint offset(int(std::lround(m.dx() / scale)), int(std::lround(m.dy() / scale)));
    const QTransform expected = QTransform::fromTranslate(offset.x(), offset.y()) * QTransform::fromScale(scale, scale);
    if (m.m11() != expected.m11() || m.m12() != 0 || m.m13() != 0 || m.m21() != 0 || m.m22() != expected.m22() ||
        m.m23() != 0 || m.dx() != expected.dx() || m.dy() != expected.dy() || m.m33() != 1)
        return;
    target_ = image;
    offset_ = offset;
    scale_ = scale;
    clip_ = engine->systemClip();
    hints_ = p.renderHints();
    pen_ = p.pen();
    brush_ = p.brush();
    font_ = p.font();
}

bool BandedPaint::add(const QRectF& bounds, std::function<void(QPainter&)> paint, QPoint origin, QRect clip) {
    if (!active()) return false;
    const QTransform toDevice = QTransform::fromTranslate(offset_.x(), offset_.y()) * QTransform::fromScale(scale_, scale_);
    // A pixel of room on each side: antialiased edges reach the pixel a bound's fraction falls in.
    const QRect device = toDevice.mapRect(bounds).toAlignedRect().adjusted(-1, -1, 1, 1) & target_->rect();
    if (device.isEmpty()) return false;
    items_.push_back({device, origin, clip, std::move(paint)});
    return true;
}

void BandedPaint::run(bool alone) {
    QRect reach;
    for (const Item& item : items_) reach |= item.device;
    if (!clip_.isEmpty()) reach &= clip_.boundingRect();
    if (reach.isEmpty()) {
        items_.clear();
        return;
    }
    const size_t threads = ludrel::WorkerPool::activeProcessorCount();
    const size_t count = alone ? 1 : std::clamp<size_t>(size_t(reach.height() / kMinBandRows), 1, threads * kBandsPerThread);
    std::vector<QRect> bands;
    for (size_t i = 0; i < count; ++i) {
        const int top = reach.top() + int(size_t(reach.height()) * i / count);
        const int bottom = reach.top() + int(size_t(reach.height()) * (i + 1) / count);
        bands.emplace_back(0, top, target_->width(), bottom - top);
    }
    const auto paint = [&](size_t i) { paintBand(bands[i]); };
    if (bands.size() == 1) paint(0);
    else ludrel::WorkerPool::forEachIndex(bands.size(), 1, paint, ludrel::WorkerPool::foreground());
    items_.clear();
}

void BandedPaint::paintBand(const QRect& band) const {
    const QRegion rows = clip_.isEmpty() ? QRegion(band) : clip_ & band;
    if (rows.isEmpty()) return;
    // The frame's own pixels, not a copy: the frame's painter holds the image open for writing.
    QImage frame(const_cast<uchar*>(target_->constBits()), target_->width(), target_->height(), target_->bytesPerLine(),
                 target_->format());
    frame.setDevicePixelRatio(target_->devicePixelRatio());
    // Set before the painter begins, as a widget's part of its backing store is.
    frame.paintEngine()->setSystemClip(rows);
    QPainter p(&frame);
    p.setRenderHints(hints_);
    p.setPen(pen_);
    p.setBrush(brush_);
    p.setFont(font_);
    for (const Item& item : items_) {
        if (!item.device.intersects(band)) continue;
        p.save();
        p.setWorldTransform(QTransform::fromTranslate(offset_.x() + item.origin.x(), offset_.y() + item.origin.y()));
        if (!item.clip.isEmpty()) p.setClipRect(item.clip);
        item.paint(p);
        p.restore();
    }
}

}  // namespace corvane
