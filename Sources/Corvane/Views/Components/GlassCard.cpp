#include "Corvane/Views/Components/GlassCard.h"

#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/PerfFlags.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace corvane {

QColor GlassCard::fill(const AgentTheme& theme, Appearance a, bool hover) {
    if (PerfFlags::opaqueCards()) {
        double level = a == Appearance::dark ? 0.12 : 0.98;
        return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
    }
    return hover ? theme.elevated.in(a) : theme.surface.in(a);
}

namespace {

// Draws the card's chrome: shadow, fill, wash and borders.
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
}

// Cards of one size, theme and state look alike: their chrome is drawn once into an image (with room
// for the shadow) and blitted, so a grid of hundreds of cards costs one image draw per card.
struct ChromeKey {
    QString theme;
    int w, h, radius, scale;
    bool dark, hover, selected, shadow;
    bool operator==(const ChromeKey&) const = default;
};
size_t qHash(const ChromeKey& k, size_t seed = 0) {
    return ::qHash(k.theme, seed) ^ size_t(k.w * 31 + k.h * 131 + k.radius * 7 + k.scale) ^
           (size_t(k.dark) << 1 | size_t(k.hover) << 2 | size_t(k.selected) << 3 | size_t(k.shadow) << 4);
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
    static QHash<ChromeKey, QImage> cache;
    ChromeKey key{QString::fromStdString(theme.id), int(rect.width()), int(rect.height()), int(std::lround(s.radius * 100)),
                  int(std::lround(scale * 100)), a == Appearance::dark, s.hover, s.selected, s.shadow};
    // Room for the shadow only: it spreads twice its blur, shifted down by its offset.
    const double blur = s.shadow && !PerfFlags::noShadow() ? (s.hover ? 14 : 8) : 0;
    const double dy = s.shadow && !PerfFlags::noShadow() ? (s.hover ? 6 : 3) : 0;
    const double side = std::ceil(blur * 2), top = std::max(0.0, side - dy), bottom = side + dy;
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear();
        QSize px(int(std::ceil((rect.width() + 2 * side) * scale)), int(std::ceil((rect.height() + top + bottom) * scale)));
        QImage img(px, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        QPainter ip(&img);
        paintChrome(ip, QRectF(side, top, rect.width(), rect.height()), theme, a, s);
        ip.end();
        it = cache.insert(key, img);
    }
    p.drawImage(QPointF(rect.left() - side, rect.top() - top), *it);
}

// ---- Surface -------------------------------------------------------------------------------------------

Surface::Surface(QWidget* content, double padding, double radius, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius) {
    auto* layout = new QVBoxLayout(this);
    int m = int(std::lround(padding));
    layout->setContentsMargins(m, m, m, m);
    if (content) layout->addWidget(content);
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    GlassCard::paint(p, QRectF(rect()), themeOf(this), appearanceOf(this), {radius_, false, false, true});
}

// ---- SectionHeader -----------------------------------------------------------------------------------------

SectionHeader::SectionHeader(QString title, std::optional<std::string> icon, std::optional<QString> trailing,
                             QWidget* parent)
    : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), trailing_(std::move(trailing)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SectionHeader::sizeHint() const {
    double w = Paint::textWidth(title_, Fonts::font(13, Weight::semibold));
    if (icon_) w += 12 + 7;
    if (trailing_) w += 7 + Paint::textWidth(*trailing_, Fonts::font(11));
    double h = std::max(Paint::lineHeight(Fonts::font(13, Weight::semibold)), 12.0);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    double x = 0;
    QRectF r(rect());
    if (icon_) {
        Symbols::draw(p, QRectF(x, r.top(), 12, r.height()), *icon_, 12, Weight::semibold, t.accent.in(a));
        x += 12 + 7;
    }
    double trailingW = trailing_ ? Paint::textWidth(*trailing_, Fonts::font(11)) : 0;
    double titleRight = r.right() - (trailing_ ? trailingW + 7 : 0);
    Paint::text(p, QRectF(x, r.top(), std::max(0.0, titleRight - x), r.height()), title_,
                Fonts::font(13, Weight::semibold), t.text.in(a));
    if (trailing_)
        Paint::text(p, QRectF(r.right() - trailingW, r.top(), trailingW, r.height()), *trailing_, Fonts::font(11),
                    t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
}

// ---- EmptyState ------------------------------------------------------------------------------------------------

EmptyState::EmptyState(std::string icon, QString title, QString message, std::optional<ludrel::AgentID> agent,
                       QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), title_(std::move(title)), message_(std::move(message)), agent_(agent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

namespace {
QRectF messageBox(const QString& message, double width) {
    QFontMetricsF m(Fonts::font(12.5));
    double w = std::min(380.0, std::max(0.0, width - 80));
    return m.boundingRect(QRectF(0, 0, w, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, message);
}
}  // namespace

double EmptyState::contentHeight(double width) const {
    double top = agent_ ? 48 + 4 : Paint::lineHeight(Fonts::font(34, Weight::light));
    double title = Paint::lineHeight(Fonts::font(16, Weight::semibold));
    double msg = std::ceil(messageBox(message_, width).height());
    return top + 10 + title + 10 + msg;
}

QSize EmptyState::sizeHint() const { return QSize(460, heightForWidth(460)); }

int EmptyState::heightForWidth(int width) const { return int(std::ceil(contentHeight(width) + 80)); }

void EmptyState::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    double w = width();
    double y = std::max(40.0, (height() - contentHeight(w)) / 2);
    if (agent_) {
        AgentGlyph::paint(p, QRectF(w / 2 - 24, y, 48, 48), *agent_, a);
        y += 48 + 4;
    } else {
        double h = Paint::lineHeight(Fonts::font(34, Weight::light));
        Symbols::draw(p, QRectF(0, y, w, h), icon_, 34, Weight::light, t.muted.in(a));
        y += h;
    }
    y += 10;
    double th = Paint::lineHeight(Fonts::font(16, Weight::semibold));
    Paint::text(p, QRectF(40, y, std::max(0.0, w - 80), th), title_, Fonts::font(16, Weight::semibold), t.text.in(a),
                Qt::AlignHCenter | Qt::AlignVCenter);
    y += th + 10;
    QRectF box = messageBox(message_, w);
    p.setFont(Fonts::font(12.5));
    p.setPen(t.muted.in(a));
    p.drawText(QRectF((w - box.width()) / 2, y, box.width(), box.height() + 1), Qt::AlignHCenter | Qt::TextWordWrap,
               message_);
}

// ---- AgentGlyphView ----------------------------------------------------------------------------------------------

AgentGlyphView::AgentGlyphView(ludrel::AgentID agent, double size, QWidget* parent)
    : QWidget(parent), agent_(agent), size_(size) {
    setFixedSize(sizeHint());
    setAccessibleName(AgentGlyph::accessibleName(agent));
}

QSize AgentGlyphView::sizeHint() const {
    int s = int(std::ceil(size_));
    return QSize(s, s);
}

void AgentGlyphView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    AgentGlyph::paint(p, QRectF(0, 0, size_, size_), agent_, appearanceOf(this));
}

}  // namespace corvane
