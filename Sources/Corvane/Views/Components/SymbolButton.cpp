/*
 * Draws one symbol centred in a button of fixed size, in a theme role chosen by whether the
 * pointer is over it. No hover state is stored: the paint asks underMouse(), and the enter and
 * leave events only request that paint.
 */
#include "Corvane/Views/Components/SymbolButton.h"

#include <QPainter>

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"

namespace corvane {

SymbolButton::SymbolButton(std::string symbol, const QString& name, QWidget* parent, SymbolButtonLook look)
    : QAbstractButton(parent), symbol_(std::move(symbol)), look_(look) {
    setFixedSize(look_.size);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const bool hover = underMouse();
    if (hover && look_.wash) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.elevated.in(a));
        p.drawRoundedRect(QRectF(rect()), Metrics::Radius::wash, Metrics::Radius::wash);
    }
    // The look holds pointers to members of AgentTheme, so the role is picked first and then
    // resolved against the current theme and appearance.
    Symbols::draw(p, QRectF(rect()), symbol_, look_.symbol, look_.weight, (t.*(hover ? look_.hover : look_.rest)).in(a));
}

void SymbolButton::enterEvent(QEnterEvent* event) {
    // Without this the old ink would stay until something else caused a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace corvane
