#include "Corvane/Views/Components/CardFrame.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {

bool paints(const QColor& c) { return c.isValid() && c.alpha() > 0; }

// Frames taller than this are drawn directly: their strips would cost more memory than they save.
constexpr double maxStripHeight = 4096;
// The strip memo is emptied whole when a new strip arrives while it holds this many.
constexpr std::size_t maxStrips = 96;

struct StripKey {
    int height;
    double radius, borderWidth, headerHeight, footerHeight;
    QRgb fill, border, headerFill, footerFill;
    bool operator==(const StripKey&) const = default;
};

struct StripKeyHash {
    std::size_t operator()(const StripKey& k) const {
        std::size_t h = std::hash<int>{}(k.height);
        for (double d : {k.radius, k.borderWidth, k.headerHeight, k.footerHeight})
            h = h * 1000003u ^ std::hash<double>{}(d);
        for (QRgb c : {k.fill, k.border, k.headerFill, k.footerFill}) h = h * 1000003u ^ std::hash<QRgb>{}(c);
        return h;
    }
};

QRgb rgbaOf(const QColor& c) { return c.isValid() ? c.rgba() : 0; }

// The columns a corner takes: the radius rounded up, plus one for the anti-aliased edge.
int cornerColumns(double radius) { return int(std::ceil(std::max(0.0, radius))) + 1; }

// The frame `rect` would show, at whole pixels under a painter that only moves them: the frame's
// left and right ends and one column of its straight middle, which repeats across any width.
QImage strip(const CardFrameStyle& s, int height) {
    static std::mutex lock;
    static std::unordered_map<StripKey, QImage, StripKeyHash> strips;
    const StripKey key{height,          s.radius,          s.borderWidth,         s.headerHeight, s.footerHeight,
                       rgbaOf(s.fill),  rgbaOf(s.border), rgbaOf(s.headerFill), rgbaOf(s.footerFill)};
    std::lock_guard guard(lock);
    auto it = strips.find(key);
    if (it != strips.end()) return it->second;
    if (strips.size() >= maxStrips) strips.clear();
    const int c = cornerColumns(s.radius);
    QImage image(2 * c + 1, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing);
        CardFrame::paintDirect(q, QRectF(image.rect()), s);
    }
    return strips.emplace(key, std::move(image)).first->second;
}

}  // namespace

void CardFrame::paintDirect(QPainter& p, const QRectF& rect, const CardFrameStyle& s,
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

bool CardFrame::drawsFromStrip(const QPainter& p, const QRectF& rect, const CardFrameStyle& s) {
    const QTransform t = p.deviceTransform();
    const QRect whole = rect.toRect();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) &&
           QRectF(whole) == rect && whole.width() > 2 * cornerColumns(s.radius) + 1 && rect.height() <= maxStripHeight;
}

void CardFrame::paint(QPainter& p, const QRectF& rect, const CardFrameStyle& s,
                      const std::function<void(QPainter&)>& inside) {
    // Scrolling repaints every frame on screen, and a rounded path costs time in each pixel row it
    // spans; a frame at whole pixels is copied from its strip instead: its ends as they are, its
    // middle column stretched across.
    if (inside || rect.isEmpty() || !drawsFromStrip(p, rect, s)) {
        paintDirect(p, rect, s, inside);
        return;
    }
    const QRect r = rect.toRect();
    const QImage image = strip(s, r.height());
    const int c = cornerColumns(s.radius);
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // the middle column repeats, unblended
    p.drawImage(QRect(r.left(), r.top(), c, r.height()), image, QRect(0, 0, c, r.height()));
    p.drawImage(QRect(r.left() + c, r.top(), r.width() - 2 * c, r.height()), image, QRect(c, 0, 1, r.height()));
    p.drawImage(QRect(r.right() - c + 1, r.top(), c, r.height()), image, QRect(c + 1, 0, c, r.height()));
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace corvane
