/*
 * Replaces the painting of scroll bars with a single rounded knob and leaves other controls to the
 * Fusion style. Installing first looks for a scroller the bar already has and re-tints it, and
 * creates one only when there is none. At paint time the style turns Qt's slider rectangle into
 * the knob's, then fills it with the tint or with a colour that suits the appearance.
 */
#include "Corvane/Views/Components/ThemedScroller.h"

#include "CorvaneTheme/Appearance.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <algorithm>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace corvane {

// The proxy style takes ownership of the Fusion style passed to it.
ThemedScroller::ThemedScroller(std::optional<QColor> tint)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), tint_(tint) {}

// The style does not repaint a bar itself; the caller does so when this returns true.
bool ThemedScroller::setTint(const std::optional<QColor>& tint) {
    if (tint == tint_) return false;
    tint_ = tint;
    return true;
}

QColor ThemedScroller::ink(const QWidget* bar) const {
    if (tint_) return *tint_;
    return appearanceOf(bar) == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
}

// A slider part 100 high from the top of a bar 14 wide gives, while hovering, a knob 8 wide at x =
// 14 - 8 - 3 = 3, from y = 3 and 94 high. At a height of 10 without hovering, 10 - 6 = 4 is raised
// to 5.5, which makes a circle.
QRectF ThemedScroller::knob(const QRectF& k, double barRight, bool hovering) {
    if (k.height() <= 0) return {};
    double w = hovering ? 8 : 5.5;
    return QRectF(barRight - w - 3, k.top() + 3, w, std::max(w, k.height() - 6));
}

QRectF ThemedScroller::horizontalKnob(const QRectF& k, double barBottom, bool hovering) {
    if (k.width() <= 0) return {};
    double h = hovering ? 8 : 5.5;
    return QRectF(k.left() + 3, barBottom - h - 3, std::max(h, k.width() - 6), h);
}

int ThemedScroller::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // The extent of 14 holds the widest knob, 8, with 3 to spare on either side.
    if (metric == PM_ScrollBarExtent) return 14;
    if (metric == PM_ScrollBarSliderMin) return 20;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ThemedScroller::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
    if (control != CC_ScrollBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!bar) return;
    // No track and no arrows: only the knob.
    QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    bool hovering = bar->state & State_MouseOver;
    // QRect::right() is one less than left plus width, while QRectF::right() is the true edge.
    // Converting first keeps the knob's inset exact.
    const QRectF whole(bar->rect);
    QRectF k = bar->orientation == Qt::Horizontal ? horizontalKnob(QRectF(slider), whole.bottom(), hovering)
                                                  : knob(QRectF(slider), whole.right(), hovering);
    if (k.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor c = ink(widget);
    // This replaces the alpha a tint may carry, so only the knob's alpha counts.
    c.setAlphaF(float(knobAlpha(hovering)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(c);
    // Half the shorter side makes the ends full half circles in both orientations.
    const double r = std::min(k.width(), k.height()) / 2;
    painter->drawRoundedRect(k, r, r);
    painter->restore();
}

ThemedScroller* themedScrollerOf(const QScrollBar* bar) {
    if (!bar) return nullptr;
    if (auto* direct = dynamic_cast<ThemedScroller*>(bar->style())) return direct;
    // A style sheet above the bar wraps its style; the scroller stays the bar's child.
    for (QObject* child : bar->children())
        if (auto* s = dynamic_cast<ThemedScroller*>(child)) return s;
    return nullptr;
}

ThemedScroller* installThemedScroller(QScrollBar* bar, const std::optional<QColor>& tint) {
    if (!bar) return nullptr;
    if (auto* existing = themedScrollerOf(bar)) {
        if (existing->setTint(tint)) bar->update();
        return existing;
    }
    auto* style = new ThemedScroller(tint);
    // setStyle does not take ownership, so the bar is made the parent and deletes the style with
    // itself. themedScrollerOf also relies on this when it searches the bar's children.
    style->setParent(bar);
    bar->setStyle(style);
    // Hover tracking makes the bar repaint as the pointer comes and goes, which the wider knob
    // depends on.
    bar->setAttribute(Qt::WA_Hover);
    // Only the knob is painted, so the bar must not claim to fill its whole rectangle; what lies
    // behind it has to be drawn first.
    bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    return style;
}

ThemedScroller* installThemedScroller(QAbstractScrollArea* area, const std::optional<QColor>& tint) {
    if (!area) return nullptr;
    installThemedScroller(area->horizontalScrollBar(), tint);
    return installThemedScroller(area->verticalScrollBar(), tint);
}

}  // namespace corvane
