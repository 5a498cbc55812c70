/*
 * Paints a rounded square in a thin tint of the accent with a symbol in full accent on top,
 * scaling corner and symbol with the tile's size.
 */
#include "Corvane/Views/Agent/PageIconTile.h"

#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

PageIconTile::PageIconTile(std::string symbol, double size, QWidget* parent, PageIconTileStyle style)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), style_(style) {
    // A fractional size gets a widget rounded up to whole pixels, while the painting keeps the
    // exact size.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

void PageIconTile::setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    update();
}

void PageIconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF r(0, 0, size_, size_);
    // With the default shares a tile of 32 gets a corner radius of 8.96 and a symbol of 14.08.
    p.fillPath(Paint::rounded(r, style_.radiusShare * size_), Paint::alpha(t.accent.in(a), style_.fillShare));
    Symbols::draw(p, r, symbol_, style_.symbolShare * size_, Weight::semibold, t.accent.in(a));
}

}  // namespace corvane
