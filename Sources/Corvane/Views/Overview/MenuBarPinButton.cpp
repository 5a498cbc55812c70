/*
 * Paints a pin icon whose look follows a given state and the pointer, and runs the callback on a
 * left release inside its bounds. The state is taken at construction and has no setter, so showing
 * a changed pin takes a new button.
 */
#include "Corvane/Views/Overview/MenuBarPinButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/LucideIcon.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ScrollActivity.h"

namespace corvane {

MenuBarPinButton::MenuBarPinButton(PinState state, std::function<void()> pick, QWidget* parent)
    : QWidget(parent), state_(state), pick_(std::move(pick)) {
    setFixedSize(24, 22);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    tip(this, MenuBarPin::tooltip(state_.twoLimits, state_.on));
    ScrollActivity::hoverHighlight(this, [this](bool on) {
        if (hover_ == on) return;
        hover_ = on;
        update();
    });
}

QColor MenuBarPinButton::iconColor() const {
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // The order matters: a pin that is on keeps the accent colour under the pointer too, in step
    // with paintEvent(), which then draws no circle.
    if (state_.on) return t.accent.in(a);
    if (hover_) return t.text2.in(a);
    return Paint::alpha(t.muted.in(a), 0.7);
}

void MenuBarPinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover_ && !state_.on) {
        const double d = 22;
        p.setPen(Qt::NoPen);
        p.setBrush(Paint::alpha(themeOf(this).text.in(appearanceOf(this)), 0.08));
        p.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
    }
    const double size = 13;
    LucideIcon::paint(p, QPointF((width() - size) / 2, (height() - size) / 2), LucideIcon::pin, size, state_.on,
                      iconColor());
}

// Accepting the press keeps Qt from passing it on to the parent widget, which would otherwise see
// a press meant for the pin.
void MenuBarPinButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MenuBarPinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && pick_) pick_();
}

}  // namespace corvane
