/*
 * Measures and draws controls made of a row of symbols and texts. Subclasses supply the row
 * through parts() and the backdrop through paintBackground(). sizeHint() and paintEvent() both
 * walk that row with the same padding, gap and width functions, so a change to one needs the same
 * change in the other. Hover only stores a flag and repaints, while a new style also asks for a
 * new layout.
 */
#include "Corvane/Views/Components/ChipControl.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

QColor ChipBackground::fill(const AgentTheme& t, Appearance a, bool hover, bool active, std::optional<QColor> tint) {
    // The tint counts only here; an inactive chip ignores it and takes its fill from the theme.
    if (active) return Paint::alpha(tint.value_or(t.accent.in(a)), hover ? 0.24 : 0.17);
    return hover ? t.elevated.in(a) : t.surface.in(a);
}

void ChipBackground::paint(QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a, bool hover, bool active,
                           std::optional<QColor> tint, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::rounded(r, radius), fill(t, a, hover, active, tint));
    if (!active) Paint::strokeInside(p, r, radius, 0.7, t.border.in(a));
    p.restore();
}

ChipControl::ChipControl(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void ChipControl::setChipStyle(const ChipStyle& style) {
    style_ = style;
    // The size policy is Fixed, so a new height or padding takes effect only once the layout asks
    // sizeHint() again.
    updateGeometry();
    update();
}

QSize ChipControl::sizeHint() const {
    double w = 2 * style_.padding;
    auto ps = parts();
    for (size_t i = 0; i < ps.size(); ++i) {
        w += i ? style_.gap : 0;
        w += ps[i].symbol ? Symbols::width(*ps[i].symbol, ps[i].symbolSize) : Paint::textWidth(ps[i].text, ps[i].font);
    }
    // Rounded up so that the last part is not cut: one text 40.3 wide with 11 padding per side
    // gives 62.3, so 63.
    return QSize(int(std::ceil(w)), int(std::ceil(style_.height)));
}

void ChipControl::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}
void ChipControl::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void ChipControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    paintBackground(p, r);
    double x = style_.padding;
    for (const Part& part : parts()) {
        if (part.symbol) {
            double w = Symbols::width(*part.symbol, part.symbolSize);
            Symbols::draw(p, QRectF(x, 0, w, r.height()), *part.symbol, part.symbolSize, part.symbolWeight, part.color);
            x += w + style_.gap;
        } else {
            double w = Paint::textWidth(part.text, part.font);
            Paint::text(p, QRectF(x, 0, w + 1, r.height()), part.text, part.font, part.color,
                        Qt::AlignLeft | Qt::AlignVCenter, false);
            x += w + style_.gap;
        }
    }
}

}  // namespace corvane
