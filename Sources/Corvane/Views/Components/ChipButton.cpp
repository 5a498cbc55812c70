/*
 * Draws a push button whose tint or active flag decides its wash and label colour. The label
 * colour is worked out against the background actually shown, so ink() depends on ground(), which
 * in turn depends on hover. When enabled, the base class does the painting; when disabled, the
 * button lays itself out on an image and fades that as a whole.
 */
#include "Corvane/Views/Components/ChipButton.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/Contrast.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

ChipButton::ChipButton(QString title, std::optional<std::string> icon, bool active, std::optional<QColor> tint,
                       QWidget* parent)
    : ChipControl(parent), title_(std::move(title)), icon_(std::move(icon)), active_(active), tint_(tint) {}

void ChipButton::setActive(bool active) {
    active_ = active;
    // A repaint is enough, since the flag changes colours but not the symbol, text or fonts that
    // set the width.
    update();
}

QColor ChipButton::ground() const {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // The wash is translucent, so it is laid over the theme's background to get the colour the eye
    // sees, which is what contrast must be measured against. A tint counts as active even when the
    // flag is off.
    return Contrast::over(ChipBackground::fill(t, a, hover_ && isEnabled(), active_ || tint_, tint_), t.bg.in(a));
}

QColor ChipButton::ink() const {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    if (!tint_ && !active_) return t.text.in(a);
    // An accent or a warning hue on its own pale wash reads at about 2.5:1.
    return Contrast::readable(tint_ ? *tint_ : t.accent.in(a), ground());
}

std::vector<ChipControl::Part> ChipButton::parts() const {
    QColor ink = this->ink();
    std::vector<Part> out;
    if (icon_) out.push_back({icon_, {}, {}, style_.iconSize, Weight::semibold, ink});
    out.push_back({std::nullopt, title_, style_.strongLabel, 0, Weight::regular, ink});
    return out;
}

void ChipButton::paintBackground(QPainter& p, const QRectF& r) {
    ChipBackground::paint(p, r, themeOf(this), appearanceOf(this), hover_ && isEnabled(), active_ || tint_, tint_, style_.radius);
}

void ChipButton::paintEvent(QPaintEvent* e) {
    if (isEnabled()) {
        ChipControl::paintEvent(e);
        return;
    }
    // Disabled: the whole control at 45 %, drawn through a layer so that overlaps do not add up.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    // Lets the layer's painter use logical units, so the offsets below hold at any scale.
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the layer is drawn to the widget.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        QRectF r(rect());
        ChipBackground::paint(lp, r, themeOf(this), appearanceOf(this), false, active_ || tint_, tint_, style_.radius);
        // Starts 11 from the left and leaves 6 between parts: after a symbol 14 wide the title
        // begins at 11 + 14 + 6 = 31.
        double x = 11;
        for (const Part& part : parts()) {
            double w = part.symbol ? Symbols::width(*part.symbol, part.symbolSize) : Paint::textWidth(part.text, part.font);
            if (part.symbol) Symbols::draw(lp, QRectF(x, 0, w, r.height()), *part.symbol, part.symbolSize, part.symbolWeight, part.color);
            else Paint::text(lp, QRectF(x, 0, w + 1, r.height()), part.text, part.font, part.color, Qt::AlignLeft | Qt::AlignVCenter, false);
            x += w + 6;
        }
    }
    QPainter p(this);
    // Fading once keeps the fill from showing through the label; two opaque shapes each drawn at
    // 0.45 would cover 1 - 0.55 * 0.55, about 0.70, where they overlap.
    p.setOpacity(0.45);
    p.drawImage(0, 0, layer);
}

}  // namespace corvane
