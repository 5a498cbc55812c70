#include "Corvane/Views/Components/StripKit.h"

#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/SpriteCache.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QThread>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace corvane {

namespace {
std::mutex& lineLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<TextKey, Ink::Line, TextKeyHash>& lineCache() {
    static std::unordered_map<TextKey, Ink::Line, TextKeyHash> m;
    return m;
}

QStaticText shaped(const QString& text, const QFont& font) {
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.setPerformanceHint(QStaticText::AggressiveCaching);
    t.prepare(QTransform(), font);
    return t;
}
}  // namespace

QImage Ink::symbol(const std::string& name, double size, Weight weight, double scale) {
    return Symbols::mask(name, size, weight, scale);
}

Ink::Line Ink::line(const QString& text, double size, Weight weight, bool mono, const QColor& color) {
    TextKey k{text, int(std::lround(size * 100)), int(weight), mono, color.rgba()};
    auto& m = lineCache();
    {
        std::lock_guard<std::mutex> lock(lineLock());
        if (auto it = m.find(k); it != m.end()) return it->second;
    }
    Line l;
    l.font = textFont(size, weight, mono);
    l.color = color;
    l.text = shaped(text, l.font);
    QFontMetricsF fm(l.font);
    l.ascent = fm.ascent();
    l.descent = fm.descent();
    // Glyphs may reach past their advances (overhangs, accents) and their ink past its outline
    // (antialiasing): the line's picture takes all of it and a margin.
    const double margin = 2;
    l.ink = QRectF(0, -l.ascent, fm.horizontalAdvance(text), l.ascent + l.descent)
                .united(fm.boundingRect(text))
                .united(fm.tightBoundingRect(text))
                .adjusted(-margin, -margin, margin, margin);
    static quint64 serial = 0;
    std::lock_guard<std::mutex> lock(lineLock());
    if (auto it = m.find(k); it != m.end()) return it->second;  // shaped meanwhile on another thread
    if (m.size() > 6000) m.clear();
    l.id = ++serial;
    return m.emplace(k, std::move(l)).first->second;
}

size_t Ink::lineCount() {
    std::lock_guard<std::mutex> lock(lineLock());
    return lineCache().size();
}

void Ink::stencil(QPainter& p, const QImage& mask, QPointF at, const QColor& color) {
    if (mask.isNull()) return;
    // Cached per (mask, colour): strips draw the same few symbols in the same few colours.
    static std::mutex lock;
    static std::unordered_map<qint64, std::unordered_map<QRgb, QImage>> tinted;
    std::lock_guard<std::mutex> held(lock);
    auto& perMask = tinted[mask.cacheKey()];
    auto it = perMask.find(color.rgba());
    if (it == perMask.end()) {
        if (tinted.size() > 512) tinted.clear();
        QImage t(mask.size(), QImage::Format_ARGB32_Premultiplied);
        t.fill(color);
        QPainter tp(&t);
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QImage plain = mask;
        plain.setDevicePixelRatio(1);
        tp.drawImage(0, 0, plain);
        tp.end();
        t.setDevicePixelRatio(mask.devicePixelRatio());
        it = tinted[mask.cacheKey()].emplace(color.rgba(), t).first;
    }
    p.drawImage(at, it->second);
}

void Ink::draw(QPainter& p, const Line& line, double x, double baseline) {
    struct Hash {
        size_t operator()(quint64 id) const { return std::hash<quint64>{}(id); }
    };
    // A card grid draws a few thousand lines a frame, most of them the same from frame to frame.
    static SpriteCache<quint64, Hash> pictures(16 << 20);
    pictures.draw(p, line.ink.translated(x, baseline), line.id, [&](QPainter& q) { drawGlyphs(q, line, x, baseline); });
}

void Ink::drawGlyphs(QPainter& p, const Line& line, double x, double baseline) {
    p.setFont(line.font);
    p.setPen(line.color);
    // Drawing a shaped text lays it out again, in place, for a thread whose font cache it was not laid
    // out with: another thread draws a copy of its own, shaped alike.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        p.drawStaticText(QPointF(x, baseline - line.ascent), line.text);
    else
        p.drawStaticText(QPointF(x, baseline - line.ascent), shaped(line.text.text(), line.font));
}

std::vector<QRectF> WrapGeometry::wrap(const std::vector<QSizeF>& sizes, double W, double spacing, double lineSpacing) {
    std::vector<QRectF> out;
    out.reserve(sizes.size());
    double x = 0, y = 0, H = 0;
    for (const QSizeF& s : sizes) {
        if (x > 0 && x + s.width() > W) {  // false for a NaN width: never wraps
            y += H + lineSpacing;
            H = 0;
            x = 0;
        }
        out.emplace_back(x, y, s.width(), s.height());
        H = std::max(H, s.height());
        x += s.width() + spacing;
    }
    return out;
}

QSizeF WrapGeometry::bounds(const std::vector<QRectF>& rects) {
    double w = 0, h = 0;
    for (const QRectF& r : rects) {
        w = std::max(w, r.right());
        h = std::max(h, r.bottom());
    }
    return {w, h};
}

}  // namespace corvane
