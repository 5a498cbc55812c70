#include "Corvane/Views/Components/Paint.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace corvane::Paint {

QColor alpha(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QRect paintedBounds(const QImage& img) {
    const QImage argb = img.format() == QImage::Format_ARGB32_Premultiplied || img.format() == QImage::Format_ARGB32
                            ? img
                            : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto clear = [&](int x, int y) { return qAlpha(reinterpret_cast<const QRgb*>(argb.constScanLine(y))[x]) == 0; };
    auto rowClear = [&](int y) {
        for (int x = 0; x < argb.width(); ++x)
            if (!clear(x, y)) return false;
        return true;
    };
    // From each side inwards, stopping at the first row or column with paint: pictures are painted
    // inside and clear only around the edges, so a scan reads a few lines, not the whole image.
    int top = 0, bottom = argb.height() - 1;
    while (top <= bottom && rowClear(top)) ++top;
    if (top > bottom) return {};
    while (rowClear(bottom)) --bottom;
    auto columnClear = [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (!clear(x, y)) return false;
        return true;
    };
    int left = 0, right = argb.width() - 1;
    while (columnClear(left)) ++left;
    while (columnClear(right)) --right;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void drawPainted(QPainter& p, QPointF topLeft, const QImage& image, const QRect& used) {
    if (p.testRenderHint(QPainter::SmoothPixmapTransform)) {
        p.drawImage(topLeft, image);
        return;
    }
    if (used.isEmpty()) return;
    const double scale = image.devicePixelRatio();
    p.drawImage(QRectF(topLeft + QPointF(used.topLeft()) / scale, QSizeF(used.size()) / scale), image, QRectF(used));
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    if (r <= 0) path.addRect(rect);
    else path.addRoundedRect(rect, r, r);
    return path;
}

void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush) {
    if (width <= 0) return;
    double h = width / 2;
    QRectF r = rect.adjusted(h, h, -h, -h);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(brush, width));
    p.drawPath(rounded(r, std::max(0.0, radius - h)));
    p.restore();
}

namespace {

// Three box blurs of the alpha channel approximate a Gaussian.
void boxBlur(std::vector<float>& a, int w, int h, int r) {
    if (r < 1) return;
    std::vector<float> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            float sum = 0;
            for (int x = -r; x <= r; ++x) sum += a[size_t(y * w + std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                tmp[size_t(y * w + x)] = sum / float(2 * r + 1);
                sum += a[size_t(y * w + std::min(x + r + 1, w - 1))] - a[size_t(y * w + std::max(x - r, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int y = -r; y <= r; ++y) sum += tmp[size_t(std::clamp(y, 0, h - 1) * w + x)];
            for (int y = 0; y < h; ++y) {
                a[size_t(y * w + x)] = sum / float(2 * r + 1);
                sum += tmp[size_t(std::min(y + r + 1, h - 1) * w + x)] - tmp[size_t(std::max(y - r, 0) * w + x)];
            }
        }
    }
}

QImage renderShadow(QSizeF size, double radius, double blur, double scale) {
    int pad = int(std::ceil(blur * 2 * scale));
    int w = int(std::ceil(size.width() * scale)) + 2 * pad, h = int(std::ceil(size.height() * scale)) + 2 * pad;
    QImage shape(w, h, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(pad, pad, size.width() * scale, size.height() * scale), radius * scale), Qt::black);
    }
    std::vector<float> a(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* line = shape.constScanLine(y);
        for (int x = 0; x < w; ++x) a[size_t(y * w + x)] = line[x] / 255.0f;
    }
    // Box radius for a Gaussian of sigma = blur / 2 over three passes.
    int r = int(std::lround(blur * scale / 2 * std::sqrt(3.0) / std::sqrt(3.0)));
    boxBlur(a, w, h, std::max(1, r));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, int(std::lround(std::clamp(a[size_t(y * w + x)], 0.f, 1.f) * 255)));
    }
    out.setDevicePixelRatio(scale);
    return out;
}

}  // namespace

void shadow(QPainter& p, const QRectF& rect, double radius, double blur, QPointF offset, double opacity) {
    if (opacity <= 0 || rect.isEmpty()) return;
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QImage> cache;
    QString key = QStringLiteral("%1:%2:%3:%4:%5")
                      .arg(rect.width(), 0, 'f', 2)
                      .arg(rect.height(), 0, 'f', 2)
                      .arg(radius, 0, 'f', 2)
                      .arg(blur, 0, 'f', 2)
                      .arg(scale, 0, 'f', 2);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear();
        it = cache.insert(key, renderShadow(rect.size(), radius, blur, scale));
    }
    double pad = std::ceil(blur * 2 * scale) / scale;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(QPointF(rect.left() - pad + offset.x(), rect.top() - pad + offset.y()), *it);
    p.restore();
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                 double borderWidth, double borderInset, double borderRadius) {
    if (rect.isEmpty()) return;
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    bool aligned = rect.width() * scale == std::round(rect.width() * scale) &&
                   rect.height() * scale == std::round(rect.height() * scale) && rect.width() * rect.height() < 40'000;
    auto draw = [&](QPainter& q, const QRectF& r) {
        q.setRenderHint(QPainter::Antialiasing);
        if (fill.alpha() > 0) q.fillPath(rounded(r, radius), fill);
        if (borderWidth > 0 && border.alpha() > 0) {
            q.setPen(QPen(border, borderWidth));
            q.setBrush(Qt::NoBrush);
            QRectF b = r.adjusted(borderInset, borderInset, -borderInset, -borderInset);
            q.drawPath(rounded(b, borderRadius >= 0 ? borderRadius : radius));
        }
    };
    if (!aligned) {
        p.save();
        draw(p, rect);
        p.restore();
        return;
    }
    struct Key {
        int w, h, radius, bw, binset, bradius, scale;
        QRgb fill, border;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = size_t(k.w) * 73856093u ^ size_t(k.h) * 19349663u ^ size_t(k.radius) * 83492791u ^ size_t(k.scale);
            return h ^ (size_t(k.fill) * 2654435761u) ^ (size_t(k.border) << 1) ^ size_t(k.bw * 31 + k.binset * 7 + k.bradius);
        }
    };
    static std::unordered_map<Key, QImage, KeyHash> cache;
    auto c = [](double v) { return int(std::lround(v * 100)); };
    Key key{c(rect.width()), c(rect.height()), c(radius), c(borderWidth), c(borderInset), c(borderRadius), c(scale),
            fill.rgba(), border.isValid() ? border.rgba() : 0u};
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 4000) cache.clear();
        QImage img(int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale)), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        draw(ip, QRectF(0, 0, rect.width(), rect.height()));
        ip.end();
        it = cache.emplace(key, img).first;
    }
    p.drawImage(rect.topLeft(), it->second);
}

void text(QPainter& p, const QRectF& rect, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align, bool elide) {
    p.save();
    p.setFont(font);
    p.setPen(color);
    QString shown = s;
    if (elide) shown = QFontMetricsF(font).elidedText(s, Qt::ElideRight, rect.width() + 0.5);
    p.drawText(rect, int(align) | Qt::TextSingleLine, shown);
    p.restore();
}

void CachedPicture::draw(QPainter& p, QPointF topLeft, QSizeF size, size_t key, const std::function<void(QPainter&)>& paint,
                         double bleed) {
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (image_.isNull() || key != key_ || size != size_ || bleed != bleed_ || image_.devicePixelRatio() != scale) {
        QSizeF full(size.width() + 2 * bleed, size.height() + 2 * bleed);
        image_ = QImage(int(std::ceil(full.width() * scale)), int(std::ceil(full.height() * scale)),
                        QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
        image_.fill(Qt::transparent);
        QPainter ip(&image_);
        ip.translate(bleed, bleed);
        paint(ip);
        ip.end();
        key_ = key;
        size_ = size;
        bleed_ = bleed;
        used_ = paintedBounds(image_);
    }
    drawPainted(p, topLeft - QPointF(bleed, bleed), image_, used_);
}

double textWidth(const QString& s, const QFont& font) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(s) - 1e-9);
}

double lineHeight(const QFont& font) {
    QFontMetricsF m(font);
    return std::ceil(m.ascent() + m.descent() + m.leading() - 1e-9);
}

}  // namespace corvane::Paint
