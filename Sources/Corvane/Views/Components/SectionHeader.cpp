#include "Corvane/Views/Components/SectionHeader.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/PerfFlags.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

SectionHeader::SectionHeader(QString title, std::optional<std::string> icon, std::optional<QString> trailing,
                             QWidget* parent)
    : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), trailing_(std::move(trailing)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize SectionHeader::sizeHint() const {
    double w = Paint::textWidth(title_, Fonts::font(Metrics::Type::body, Weight::semibold));
    if (icon_) w += 12 + 7;
    if (trailing_) w += 7 + Paint::textWidth(*trailing_, Fonts::font(Metrics::Type::footnote));
    double h = std::max(Paint::lineHeight(Fonts::font(Metrics::Type::body, Weight::semibold)), 12.0);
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
    double trailingW = trailing_ ? Paint::textWidth(*trailing_, Fonts::font(Metrics::Type::footnote)) : 0;
    double titleRight = r.right() - (trailing_ ? trailingW + 7 : 0);
    Paint::text(p, QRectF(x, r.top(), std::max(0.0, titleRight - x), r.height()), title_,
                Fonts::font(Metrics::Type::body, Weight::semibold), t.text.in(a));
    if (trailing_)
        Paint::text(p, QRectF(r.right() - trailingW, r.top(), trailingW, r.height()), *trailing_, Fonts::font(Metrics::Type::footnote),
                    t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
}

}  // namespace corvane
