#include "Corvane/Views/Components/GlassCard.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Switches.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

QColor GlassCard::fill(const AgentTheme& theme, Appearance a, bool hover) {
    if (PerfFlags::opaqueCards()) {
        double level = a == Appearance::dark ? 0.12 : 0.98;
        return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
    }
    return hover ? theme.elevated.in(a) : theme.surface.in(a);
}

namespace {

// Draws the card's chrome: shadow, fill, wash, borders and the edge band.
void paintChrome(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance a, const GlassCardStyle& s) {
    bool dark = a == Appearance::dark;
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape = Paint::rounded(rect, s.radius);
    if (s.shadow && !PerfFlags::noShadow()) {
        double opacity = dark ? (s.hover ? 0.34 : 0.22) : (s.hover ? 0.12 : 0.06);
        double blur = s.hover ? 14 : 8;
        double dy = s.hover ? 6 : 3;
        Paint::shadow(p, rect, s.radius, blur, QPointF(0, dy), opacity);
    }
    p.fillPath(shape, GlassCard::fill(theme, a, s.hover));
    QLinearGradient wash(rect.topLeft(), rect.bottomRight());
    double washAlpha = dark ? (s.hover ? 0.14 : 0.09) : (s.hover ? 0.08 : 0.05);
    QColor accent = theme.accent.in(a);
    wash.setColorAt(0, Paint::alpha(accent, washAlpha));
    wash.setColorAt(1, Paint::alpha(accent, 0));
    p.fillPath(shape, wash);
    if (s.selected) {
        Paint::strokeInside(p, rect, s.radius, 1.5, accent);
    } else {
        QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
        double top = dark ? (s.hover ? 0.22 : 0.15) : 0.95;
        double bottom = dark ? 0.03 : 0.35;
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, float(top)));
        sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, float(bottom)));
        Paint::strokeInside(p, rect, s.radius, 0.7, sheen);
        double borderAlpha = s.hover ? 1.0 : (dark ? 0.35 : 0.7);
        Paint::strokeInside(p, rect, s.radius, 0.5, Paint::alpha(theme.border.in(a), borderAlpha));
    }
    // Over the border, which it replaces along the left edge.
    if (s.edge != GlassCardStyle::Edge::none) {
        const QRectF band(rect.left(), rect.top(), 3, rect.height());
        p.save();
        p.setClipRect(band);
        if (s.edge == GlassCardStyle::Edge::gradient) p.fillPath(shape, theme.gradient(band, a));
        else p.fillPath(shape, Paint::alpha(accent, 0.35));
        p.restore();
    }
}

// Cards of one size, theme and state look alike: their chrome is drawn once into an image (with room
// for the shadow) and blitted, so a grid of hundreds of cards costs one image draw per card, of the part
// of the image the shadow and card reach.
struct Chrome {
    QImage image;
    QRect used;  // the pixels of the image that are not clear
};
struct ChromeKey {
    QString theme;
    int w, h, radius, scale;
    bool dark, hover, selected, shadow;
    GlassCardStyle::Edge edge;
    bool operator==(const ChromeKey&) const = default;
};
size_t qHash(const ChromeKey& k, size_t seed = 0) {
    return ::qHash(k.theme, seed) ^ size_t(k.w * 31 + k.h * 131 + k.radius * 7 + k.scale) ^
           (size_t(k.dark) << 1 | size_t(k.hover) << 2 | size_t(k.selected) << 3 | size_t(k.shadow) << 4 |
            size_t(k.edge) << 5);
}

}  // namespace

void GlassCard::paint(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance a, const GlassCardStyle& s) {
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    bool cacheable = rect.width() > 0 && rect.height() > 0 && rect.width() * rect.height() < 600'000 &&
                     rect.width() == std::round(rect.width()) && rect.height() == std::round(rect.height());
    if (!cacheable) {
        p.save();
        paintChrome(p, rect, theme, a, s);
        p.restore();
        return;
    }
    // Cards of one frame may be drawn on several threads at once.
    static std::mutex lock;
    static QHash<ChromeKey, Chrome> cache;
    ChromeKey key{QString::fromStdString(theme.id), int(rect.width()), int(rect.height()), int(std::lround(s.radius * 100)),
                  int(std::lround(scale * 100)), a == Appearance::dark, s.hover, s.selected, s.shadow, s.edge};
    // Room for the shadow only: it spreads twice its blur, shifted down by its offset.
    const double blur = s.shadow && !PerfFlags::noShadow() ? (s.hover ? 14 : 8) : 0;
    const double dy = s.shadow && !PerfFlags::noShadow() ? (s.hover ? 6 : 3) : 0;
    const double side = std::ceil(blur * 2), top = std::max(0.0, side - dy), bottom = side + dy;
    Chrome chrome;
    {
        std::lock_guard<std::mutex> held(lock);
        chrome = cache.value(key);
    }
    if (chrome.image.isNull()) {
        QSize px(int(std::ceil((rect.width() + 2 * side) * scale)), int(std::ceil((rect.height() + top + bottom) * scale)));
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        paintChrome(ip, QRectF(side, top, rect.width(), rect.height()), theme, a, s);
        ip.end();
        chrome = Chrome{img, Paint::paintedBounds(img)};
        std::lock_guard<std::mutex> held(lock);
        if (cache.size() > 256) cache.clear();
        cache.insert(key, chrome);
    }
    Paint::drawPainted(p, QPointF(rect.left() - side, rect.top() - top), chrome.image, chrome.used);
}

void GlassCard::paintFlat(QPainter& p, const QRectF& rect, const AgentTheme& theme, Appearance appearance,
                          double radius) {
    GlassCardStyle style;
    style.radius = radius;
    style.shadow = false;
    paint(p, rect, theme, appearance, style);
}

}  // namespace corvane
