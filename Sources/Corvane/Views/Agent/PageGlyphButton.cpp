#include "Corvane/Views/Agent/PageGlyphButton.h"

#include <QPainter>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

PageGlyphButton::PageGlyphButton(std::string symbol, const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), look_(look) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    setCursor(look == Look::mark ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QSize PageGlyphButton::sizeHint() const {
    if (look_ == Look::quiet) return {26, 24};
    if (look_ == Look::mark) return {14, 14};
    const QFont f = font();
    const double w = Paint::textWidth(text(), f) + (look_ == Look::back ? 11 + 5 + 16 : 11 + 4);
    return {int(std::ceil(w)), look_ == Look::back ? 26 : 15};
}

QFont PageGlyphButton::font() const { return look_ == Look::back ? Fonts::font(Metrics::Type::label, Weight::semibold) : Fonts::font(Metrics::Type::footnote); }

void PageGlyphButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void PageGlyphButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void PageGlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    QRectF r(rect());
    switch (look_) {
        case Look::quiet:
            if (hover_) p.fillPath(Paint::rounded(r, 6), t.inset.in(a));
            if (isDown()) p.setOpacity(0.7);
            Symbols::draw(p, r, symbol_, 12, Weight::semibold, hover_ ? t.text.in(a) : t.text2.in(a));
            break;
        case Look::mark:
            Symbols::draw(p, r, symbol_, 11, Weight::regular, t.muted.in(a));
            break;
        case Look::link: {
            const QColor ink = isEnabled() ? t.text2.in(a) : t.muted.in(a);
            Symbols::draw(p, QRectF(0, (r.height() - 11) / 2, 11, 11), symbol_, 11, Weight::regular, ink);
            Paint::text(p, r.adjusted(15, 0, 0, 0), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter, true);
            break;
        }
        case Look::back: {
            if (hover_) p.fillPath(Paint::rounded(r, 7), t.inset.in(a));
            const QColor ink = hover_ ? t.accent.in(a) : t.text2.in(a);
            Symbols::draw(p, QRectF(8, (r.height() - 11) / 2, 11, 11), symbol_, 11, Weight::bold, ink);
            Paint::text(p, r.adjusted(8 + 11 + 5, 0, -8, 0), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
    }
}

}  // namespace corvane
