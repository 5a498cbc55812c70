#include "Corvane/Views/Agent/PageIconTile.h"

#include <QPainter>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

PageIconTile::PageIconTile(std::string symbol, double size, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)), size_(size) {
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
    p.fillPath(Paint::rounded(r, 0.28 * size_), Paint::alpha(t.accent.in(a), 0.17));
    Symbols::draw(p, r, symbol_, 0.44 * size_, Weight::semibold, t.accent.in(a));
}

}  // namespace corvane
