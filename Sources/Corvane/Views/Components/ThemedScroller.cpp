#include "Corvane/Views/Components/ThemedScroller.h"

#include "Corvane/Views/Components/Paint.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace corvane {

ThemedScroller::ThemedScroller(QColor tint) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), tint_(tint) {}

bool ThemedScroller::setTint(const QColor& tint) {
    if (tint == tint_) return false;
    tint_ = tint;
    return true;
}

QRectF ThemedScroller::knob(const QRectF& k, double barRight, bool hovering) {
    if (k.height() <= 0) return {};
    double w = hovering ? 8 : 5.5;
    return QRectF(barRight - w - 3, k.top() + 3, w, std::max(w, k.height() - 6));
}

int ThemedScroller::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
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
    QRectF k = knob(QRectF(slider), QRectF(bar->rect).right(), hovering);
    if (k.isEmpty()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor c = tint_;
    c.setAlphaF(float(knobAlpha(hovering)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(c);
    painter->drawRoundedRect(k, k.width() / 2, k.width() / 2);
    painter->restore();
}

ThemedScroller* installThemedScroller(QAbstractScrollArea* area, const QColor& tint) {
    if (!area) return nullptr;
    QScrollBar* bar = area->verticalScrollBar();
    if (auto* existing = dynamic_cast<ThemedScroller*>(bar->style())) {
        if (existing->setTint(tint)) bar->update();
        return existing;
    }
    auto* style = new ThemedScroller(tint);
    style->setParent(bar);
    bar->setStyle(style);
    bar->setAttribute(Qt::WA_Hover);
    bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    return style;
}

}  // namespace corvane
