/*
 * Draws rounded shapes, shadows and text, and keeps rendered images so that repeated drawing
 * becomes an image copy. shadow and fillRounded look in a process-wide cache under a mutex, render
 * outside the lock on a miss and then store the result. CachedPicture keeps a single picture per
 * object without a lock: draw asks stale, calls render when needed, and drawRendered passes the
 * image and its painted bounds to drawPainted. Sizes come in as points and images are made in
 * device pixels, so the device pixel ratio takes part in each cache test.
 */
#include "Corvane/Views/Components/Paint.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <mutex>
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
    const uchar* bits = argb.constBits();
    const qsizetype stride = argb.bytesPerLine();
    const int width = argb.width();
    auto row = [&](int y) { return reinterpret_cast<const QRgb*>(bits + y * stride); };
    auto rowClear = [&](int y) {
        // Every pixel's alpha at once, with no early exit, so that the loop runs in vector registers.
        const QRgb* line = row(y);
        QRgb alphas = 0;
        for (int x = 0; x < width; ++x) alphas |= line[x];
        return (alphas & 0xff000000u) == 0;
    };
    // From the top and the bottom inwards, stopping at the first row with paint: pictures are painted
    // inside and clear only around the edges, so a scan reads a few rows, not the whole image.
    int top = 0, bottom = argb.height() - 1;
    while (top <= bottom && rowClear(top)) ++top;
    // Past this point some row holds paint, so the upward scan below needs no bounds check and the
    // side scan is sure to set left and right.
    if (top > bottom) return {};
    while (rowClear(bottom)) --bottom;
    // The sides row by row, each row read only outside the columns already known to hold paint: along
    // the rows the pixels are adjacent in memory, where a column's are a row apart.
    int left = width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const QRgb* line = row(y);
        int x = 0;
        while (x < left && qAlpha(line[x]) == 0) ++x;
        if (x < left) left = x;
        int r = width - 1;
        while (r > right && qAlpha(line[r]) == 0) --r;
        if (r > right) right = r;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void drawPainted(QPainter& p, QPointF topLeft, const QImage& image, const QRect& used) {
    if (p.testRenderHint(QPainter::SmoothPixmapTransform)) {
        p.drawImage(topLeft, image);
        return;
    }
    if (used.isEmpty()) return;
    // used counts device pixels while the target is in points: at ratio 2, a part starting at
    // pixel (10, 20) lands 5 and 10 points from topLeft.
    const double scale = image.devicePixelRatio();
    p.drawImage(QRectF(topLeft + QPointF(used.topLeft()) / scale, QSizeF(used.size()) / scale), image, QRectF(used));
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    // Capped at half the shorter side so that neighbouring corners can't overlap, and at zero from
    // below: a 20 by 8 rectangle with radius 10 gets 4.
    double r = std::max(0.0, std::min(radius, std::min(rect.width(), rect.height()) / 2));
    if (r <= 0) path.addRect(rect);
    else path.addRoundedRect(rect, r, r);
    return path;
}

void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush) {
    if (width <= 0) return;
    double h = width / 2;
    // A pen straddles its path, so moving the path in by half the width puts the outer edge of the
    // stroke on rect; the radius shrinks by the same amount to keep the corners concentric.
    QRectF r = rect.adjusted(h, h, -h, -h);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(brush, width));
    p.drawPath(rounded(r, std::max(0.0, radius - h)));
    p.restore();
}

namespace {

// Three box blurs of radius `r` across, then three down, approximate a Gaussian. The sums are exact
// integers, left unscaled (255 (2r + 1)^6 at most), so a pixel's value depends only on the shape
// around it, wherever in the image that lies.
void boxBlur(std::vector<int64_t>& a, int w, int h, int r) {
    // Holds the values of a row or column from before the pass, which overwrites a while the
    // window still needs them.
    std::vector<int64_t> line(size_t(std::max(w, h)));
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < length; ++k) line[size_t(k)] = a[at(i, k)];
            int64_t sum = 0;
            // The first window is centred on element 0, with edge values repeated beyond the ends.
            // For 1, 2, 3 and r = 1 it is 1 + 1 + 2 = 4; sliding then adds 3 and drops 1 to give
            // 6.
            for (int k = -r; k <= r; ++k) sum += line[size_t(std::clamp(k, 0, length - 1))];
            for (int k = 0; k < length; ++k) {
                a[at(i, k)] = sum;
                sum += line[size_t(std::min(k + r + 1, length - 1))] - line[size_t(std::max(k - r, 0))];
            }
        }
    };
    for (int n = 0; n < 3; ++n) pass(h, w, [w](int y, int x) { return size_t(y) * size_t(w) + size_t(x); });
    for (int n = 0; n < 3; ++n) pass(w, h, [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); });
}

}  // namespace

QImage shadowPicture(QSizeF size, double radius, double blur, double scale, bool whole) {
    // With blur 8 at scale 2 the margin is 32 pixels and the box radius 8, so the three passes
    // reach 24 pixels and end inside the margin.
    const int pad = int(std::ceil(blur * 2 * scale));
    // Box radius for a Gaussian of sigma = blur / 2 over three passes.
    const int r = std::max(1, int(std::lround(blur * scale / 2)));
    const double width = size.width() * scale, height = size.height() * scale;
    const int w = int(std::ceil(width)) + 2 * pad, h = int(std::ceil(height)) + 2 * pad;
    // Pixels this far inside the picture from an edge, or farther, see only the shape's straight sides
    // within the blur's reach: along a side every such column (or row) is the same. So the shape is
    // blurred shortened to a single such column and row, and those are repeated.
    const double corner = std::max(0.0, std::min(radius * scale, std::min(width, height) / 2));
    // Distance from the image's edge that covers the margin, the corner and the reach of three
    // boxes (3r), plus 2 pixels.
    const int inner = pad + int(std::ceil(corner)) + 3 * r + 2;
    // Whole pixels are dropped, so the fractional part of the length, and with it the antialiasing
    // of the far edge, stays the same. If inner - pad is 40, a length of 200.5 drops 119 and keeps
    // 81.5.
    auto dropped = [&](double length) { return whole ? 0 : std::max(0, int(std::floor(length)) - 2 * (inner - pad) - 1); };
    const int dropX = dropped(width), dropY = dropped(height);
    const int sw = w - dropX, sh = h - dropY;

    QImage shape(sw, sh, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(rounded(QRectF(pad, pad, width - dropX, height - dropY), radius * scale), Qt::black);
    }
    std::vector<int64_t> a(size_t(sw) * size_t(sh));
    for (int y = 0; y < sh; ++y) {
        const uchar* line = shape.constScanLine(y);
        for (int x = 0; x < sw; ++x) a[size_t(y) * size_t(sw) + size_t(x)] = line[x];
    }
    boxBlur(a, sw, sh, r);
    // Six passes each multiply the sum by 2r + 1, so dividing by this product brings it back to
    // 0..255: for r = 1 it is 3^6 = 729.
    int64_t scaleDown = 1;
    for (int n = 0; n < 6; ++n) scaleDown *= 2 * r + 1;

    // Maps a full-size index to the shortened picture: the two ends keep their pixels and the
    // middle repeats index keep. With length 100, drop 40 and keep 20, index 10 stays 10, 50
    // becomes 20 and 90 becomes 50.
    auto from = [](int i, int length, int drop, int keep) { return drop == 0 || i < keep ? i : i >= length - keep ? i - drop : keep; };
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> row(static_cast<size_t>(sw));
    for (int y = 0; y < h; ++y) {
        const size_t sy = size_t(from(y, h, dropY, inner));
        for (int x = 0; x < sw; ++x) {
            const int64_t v = a[sy * size_t(sw) + size_t(x)];
            row[size_t(x)] = qRgba(0, 0, 0, int(std::min<int64_t>(255, (v + scaleDown / 2) / scaleDown)));
        }
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = row[size_t(from(x, w, dropX, inner))];
    }
    out.setDevicePixelRatio(scale);
    return out;
}

void shadow(QPainter& p, const QRectF& rect, double radius, double blur, QPointF offset, double opacity) {
    if (opacity <= 0 || rect.isEmpty()) return;
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static std::mutex lock;
    static QHash<QString, QImage> cache;
    // Offset and opacity are left out of the key because they are applied when drawing, so one
    // picture serves them all. Values are matched to two decimals.
    QString key = QStringLiteral("%1:%2:%3:%4:%5")
                      .arg(rect.width(), 0, 'f', 2)
                      .arg(rect.height(), 0, 'f', 2)
                      .arg(radius, 0, 'f', 2)
                      .arg(blur, 0, 'f', 2)
                      .arg(scale, 0, 'f', 2);
    QImage picture;
    {
        std::lock_guard<std::mutex> held(lock);
        picture = cache.value(key);
    }
    if (picture.isNull()) {
        // Rendered without the lock, so a slow blur doesn't hold up other threads; two threads
        // missing the same key both render it and the later insert replaces the earlier one.
        picture = shadowPicture(rect.size(), radius, blur, scale);
        std::lock_guard<std::mutex> held(lock);
        if (cache.size() > 256) cache.clear();
        cache.insert(key, picture);
    }
    // Must match the margin in shadowPicture, converted back to points, or the shadow shifts
    // against its shape.
    double pad = std::ceil(blur * 2 * scale) / scale;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(QPointF(rect.left() - pad + offset.x(), rect.top() - pad + offset.y()), picture);
    p.restore();
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
                 double borderWidth, double borderInset, double borderRadius) {
    if (rect.isEmpty()) return;
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Shapes are cached when their size is a whole number of device pixels and their area is under
    // 40,000 square points; 200 by 200 is drawn directly. A fractional size would be rounded in
    // the image and lose its exact far edge.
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
    static std::mutex lock;
    static std::unordered_map<Key, QImage, KeyHash> cache;
    auto c = [](double v) { return int(std::lround(v * 100)); };
    Key key{c(rect.width()), c(rect.height()), c(radius), c(borderWidth), c(borderInset), c(borderRadius), c(scale),
            fill.rgba(), border.isValid() ? border.rgba() : 0u};
    QImage picture;
    {
        std::lock_guard<std::mutex> held(lock);
        if (auto it = cache.find(key); it != cache.end()) picture = it->second;
    }
    if (picture.isNull()) {
        picture = QImage(int(std::lround(rect.width() * scale)), int(std::lround(rect.height() * scale)), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter ip(&picture);
        draw(ip, QRectF(0, 0, rect.width(), rect.height()));
        ip.end();
        std::lock_guard<std::mutex> held(lock);
        if (cache.size() > 4000) cache.clear();
        cache.emplace(key, picture);
    }
    p.drawImage(rect.topLeft(), picture);
}

void text(QPainter& p, const QRectF& rect, const QString& s, const QFont& font, const QColor& color,
          Qt::Alignment align, bool elide) {
    p.save();
    p.setFont(font);
    p.setPen(color);
    QString shown = s;
    // Half a point of slack keeps text that measures a hair wider than rect from being elided.
    if (elide) shown = QFontMetricsF(font).elidedText(s, Qt::ElideRight, rect.width() + 0.5);
    p.drawText(rect, int(align) | Qt::TextSingleLine, shown);
    p.restore();
}

void CachedPicture::draw(QPainter& p, QPointF topLeft, QSizeF size, size_t key, const std::function<void(QPainter&)>& paint,
                         double bleed) {
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (stale(size, key, scale, bleed)) render(size, key, scale, paint, bleed);
    drawRendered(p, topLeft);
}

void CachedPicture::drawRendered(QPainter& p, QPointF topLeft) const {
    if (!image_.isNull()) drawPainted(p, topLeft - QPointF(bleed_, bleed_), image_, used_);
}

bool CachedPicture::stale(QSizeF size, size_t key, double scale, double bleed) const {
    return image_.isNull() || key != key_ || size != size_ || bleed != bleed_ || image_.devicePixelRatio() != scale;
}

void CachedPicture::render(QSizeF size, size_t key, double scale, const std::function<void(QPainter&)>& paint, double bleed) {
    // A 100 by 40 size with bleed 10 at scale 2 gives 240 by 120 pixels, rounded up below so that
    // fractional sizes aren't cut off.
    QSizeF full(size.width() + 2 * bleed, size.height() + 2 * bleed);
    const QSize pixels(int(std::ceil(full.width() * scale)), int(std::ceil(full.height() * scale)));
    // A new look of the same size (a theme, an appearance, the hover) paints over the old picture's
    // pixels: a card's picture is a few hundred kilobytes, and each new one costs its pages' faults.
    if (image_.size() != pixels || image_.devicePixelRatio() != scale) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(scale);
    }
    // Needed on both paths: a new QImage has uninitialised pixels and a reused one holds the
    // previous picture.
    image_.fill(Qt::transparent);
    QPainter ip(&image_);
    // Puts the origin at the corner of the size without its bleed, so paint reaches the left and
    // top bleed with negative coordinates.
    ip.translate(bleed, bleed);
    paint(ip);
    ip.end();
    key_ = key;
    size_ = size;
    bleed_ = bleed;
    used_ = paintedBounds(image_);
}

double textWidth(const QString& s, const QFont& font) {
    // The tiny subtraction absorbs floating-point noise: a width of 12.0000000001 gives 12 and not
    // 13.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(s) - 1e-9);
}

double lineHeight(const QFont& font) {
    QFontMetricsF m(font);
    return std::ceil(m.ascent() + m.descent() + m.leading() - 1e-9);
}

QStringList wrapLines(const QString& s, const QFont& font, double width, bool anywhere) {
    QTextLayout layout(s, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one point wide, so a zero or negative width still yields lines.
        line.setLineWidth(std::max(1.0, width));
        lines << s.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.isEmpty()) lines << QString();
    return lines;
}

}  // namespace corvane::Paint
