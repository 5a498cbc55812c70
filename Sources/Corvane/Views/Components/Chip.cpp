/*
 * Measures and paints a small rounded tag with an optional symbol before its text. The measuring
 * and painting functions need no widget, and the widget here only hands its stored look and style
 * to them. Both must use the same style and the same spacing, or the text no longer fits its box.
 */
#include "Corvane/Views/Components/Chip.h"

#include <QPainter>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

const ChipLookStyle& ChipLookStyle::standard() {
    // Built on the first call and shared from then on, so the returned reference stays valid as a
    // default argument.
    static const ChipLookStyle style;
    return style;
}

QSizeF ChipLook::size(const ChipLookParams& c, const ChipLookStyle& style) {
    const QFont& f = style.fontFor(c);
    double w = Paint::textWidth(c.text, f);
    // The gap after the symbol is one space in the label's own font, so it grows with the text;
    // paint() advances by the same amount.
    if (c.icon) w += Symbols::width(*c.icon, style.iconSize) + Paint::textWidth(QStringLiteral(" "), f);
    return {std::ceil(w + 2 * style.padX), std::ceil(Paint::lineHeight(f) + 2 * style.padY)};
}

void ChipLook::paint(QPainter& p, const QRectF& r, const ChipLookParams& c, const AgentTheme& t, Appearance a,
                     const ChipLookStyle& style) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.filled ? Paint::alpha(c.tint.value_or(t.accent.in(a)), style.filledAlpha)
                           : Paint::alpha(t.inset.in(a), style.plainAlpha);
    p.fillPath(Paint::rounded(r, style.radius), fill);
    // A tint colours the text even when the tag is not filled, whereas the fill takes it only when
    // filled.
    QColor ink = c.tint.value_or(t.text2.in(a));
    const QFont& f = style.fontFor(c);
    double x = r.left() + style.padX;
    if (c.icon) {
        double sw = Symbols::width(*c.icon, style.iconSize);
        Symbols::draw(p, QRectF(x, r.top(), sw, r.height()), *c.icon, style.iconSize, Weight::semibold, ink);
        x += sw + Paint::textWidth(QStringLiteral(" "), f);
    }
    // One unit of slack is added to the remaining width: a text 30.2 wide gets a 45 wide tag and
    // 45 - 7 - 7 + 1 = 32 to draw in.
    Paint::text(p, QRectF(x, r.top(), std::max(0.0, r.right() - style.padX - x + 1), r.height()), c.text, f, ink);
    p.restore();
}

Chip::Chip(ChipLookParams look, QWidget* parent, ChipLookStyle style)
    : QWidget(parent), look_(std::move(look)), style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const { return ChipLook::size(look_, style_).toSize(); }

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ChipLook::paint(p, QRectF(rect()), look_, themeOf(this), appearanceOf(this), style_);
}


}  // namespace corvane
