/*
 * Paints one symbol in a fixed square, upside down while turned, in a colour settled at each
 * paint.
 */
#include "Corvane/Views/Components/SymbolMark.h"

#include <QPainter>

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Symbols.h"

namespace corvane {

SymbolMark::SymbolMark(std::string symbol, double size, Weight weight, Ink ink, int side, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), weight_(weight), ink_(ink) {
    setFixedSize(side, side);
}

void SymbolMark::setTurned(bool turned) {
    if (turned_ == turned) return;
    turned_ = turned;
    update();
}

void SymbolMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (turned_) {
        // Rotation works about the origin, so the centre is moved there and back; otherwise the
        // symbol would land outside the widget.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(180);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    // A fixed colour is used as it is; a role goes through the current theme.
    const QColor color = std::holds_alternative<QColor>(ink_)
                             ? std::get<QColor>(ink_)
                             : (themeOf(this).*std::get<AdaptiveColor AgentTheme::*>(ink_)).in(appearanceOf(this));
    Symbols::draw(p, QRectF(rect()), symbol_, size_, weight_, color);
}

}  // namespace corvane
