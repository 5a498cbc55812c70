/*
 * Draws a flat button in one of four looks, and the look given at construction decides the cursor,
 * the preferred size and the painting. Enter and leave events only flip a hover flag and ask for a
 * repaint, and the paint code reads that flag along with the button's pressed and enabled state.
 * Measuring and drawing use the same font and gaps, so a change to one has to be made in the
 * other.
 */
#include "Corvane/Views/Agent/PageGlyphButton.h"

#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

PageGlyphButton::PageGlyphButton(std::string symbol, const QString& text, Look look, QWidget* parent,
                                 PageGlyphButtonStyle style)
    : QAbstractButton(parent), symbol_(std::move(symbol)), look_(look), style_(std::move(style)) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    setCursor(look == Look::mark ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// The two bare looks have fixed sizes and ignore the text. For the back look, the default gap of 5
// and padding of 8 on each side add 21 to the symbol and text widths; the sum is rounded up so
// that a fractional width does not cut the text.
QSize PageGlyphButton::sizeHint() const {
    const PageGlyphButtonStyle& s = style_;
    if (look_ == Look::quiet) return s.quietSize;
    if (look_ == Look::mark) return s.markSize;
    const QFont f = font();
    const double w = Paint::textWidth(text(), f) +
                     (look_ == Look::back ? s.backSymbol + s.backGap + 2 * s.backPadX : s.linkSymbol + s.linkGap);
    return {int(std::ceil(w)), look_ == Look::back ? s.backHeight : s.linkHeight};
}

// Hides QWidget::font(), which is not virtual: a call through a QWidget pointer gets the widget's
// own font, not this one.
QFont PageGlyphButton::font() const { return look_ == Look::back ? style_.backFont : style_.linkFont; }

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
    const PageGlyphButtonStyle& s = style_;
    switch (look_) {
        case Look::quiet:
            if (hover_) p.fillPath(Paint::rounded(r, s.quietRadius), t.inset.in(a));
            // Set after the wash is filled, so that a press fades only the symbol.
            if (isDown()) p.setOpacity(s.pressedOpacity);
            Symbols::draw(p, r, symbol_, s.quietSymbol, Weight::semibold, hover_ ? t.text.in(a) : t.text2.in(a));
            break;
        case Look::mark:
            Symbols::draw(p, r, symbol_, s.markSymbol, Weight::regular, t.muted.in(a));
            break;
        case Look::link: {
            const QColor ink = isEnabled() ? t.text2.in(a) : t.muted.in(a);
            Symbols::draw(p, QRectF(0, (r.height() - s.linkSymbol) / 2, s.linkSymbol, s.linkSymbol), symbol_, s.linkSymbol,
                          Weight::regular, ink);
            Paint::text(p, r.adjusted(s.linkSymbol + s.linkGap, 0, 0, 0), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter, true);
            break;
        }
        case Look::back: {
            if (hover_) p.fillPath(Paint::rounded(r, s.backRadius), t.inset.in(a));
            const QColor ink = hover_ ? t.accent.in(a) : t.text2.in(a);
            Symbols::draw(p, QRectF(s.backPadX, (r.height() - s.backSymbol) / 2, s.backSymbol, s.backSymbol), symbol_,
                          s.backSymbol, Weight::bold, ink);
            Paint::text(p, r.adjusted(s.backPadX + s.backSymbol + s.backGap, 0, -s.backPadX, 0), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
    }
}

}  // namespace corvane
