#include "Corvane/Views/Components/Chip.h"

#include <QPainter>
#include <cmath>

#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
QFont chipFont(bool mono) { return Fonts::font(Metrics::Type::footnote, Weight::medium, mono ? FontDesign::monospaced : FontDesign::standard); }
}  // namespace

QSizeF ChipLook::size(const ChipSpec& c) {
    QFont f = chipFont(c.mono);
    double w = Paint::textWidth(c.text, f);
    if (c.icon) w += Symbols::width(*c.icon, 9.5) + Paint::textWidth(QStringLiteral(" "), f);
    return {std::ceil(w + 14), std::ceil(Paint::lineHeight(f) + 7)};
}

void ChipLook::paint(QPainter& p, const QRectF& r, const ChipSpec& c, const AgentTheme& t, Appearance a) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = c.filled ? Paint::alpha(c.tint.value_or(t.accent.in(a)), 0.17) : Paint::alpha(t.inset.in(a), 0.85);
    p.fillPath(Paint::rounded(r, 5), fill);
    QColor ink = c.tint.value_or(t.text2.in(a));
    QFont f = chipFont(c.mono);
    double x = r.left() + 7;
    if (c.icon) {
        double sw = Symbols::width(*c.icon, 9.5);
        Symbols::draw(p, QRectF(x, r.top(), sw, r.height()), *c.icon, 9.5, Weight::semibold, ink);
        x += sw + Paint::textWidth(QStringLiteral(" "), f);
    }
    Paint::text(p, QRectF(x, r.top(), std::max(0.0, r.right() - 7 - x + 1), r.height()), c.text, f, ink);
    p.restore();
}

Chip::Chip(ChipSpec look, QWidget* parent) : QWidget(parent), spec_(std::move(look)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const { return ChipLook::size(spec_).toSize(); }

void Chip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ChipLook::paint(p, QRectF(rect()), spec_, themeOf(this), appearanceOf(this));
}


}  // namespace corvane
