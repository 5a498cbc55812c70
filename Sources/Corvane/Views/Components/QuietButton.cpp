/*
 * Draws a flat button from a hover flag, an optional symbol and a style. The mouse handlers and
 * setSymbol change that state and ask for a repaint, and paintEvent picks the colours and centres
 * symbol and text as one group. sizeHint and paintEvent measure with the same font, symbol size
 * and gap, so they have to change together.
 */
#include "Corvane/Views/Components/QuietButton.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

QuietButton::QuietButton(const QString& text, bool destructive, QWidget* parent, QuietButtonStyle style)
    : QAbstractButton(parent), destructive_(destructive), style_(std::move(style)) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

namespace {
constexpr double kQuietSymbolGap = 5;
}

void QuietButton::setSymbol(const std::string& name, double size) {
    if (name == symbol_ && size == symbolSize_) return;
    symbol_ = name;
    // An empty name zeroes the size too, or sizeHint would still reserve height for it.
    symbolSize_ = name.empty() ? 0 : size;
    updateGeometry();
    update();
}

QSize QuietButton::sizeHint() const {
    double w = Paint::textWidth(text(), style_.font);
    // Text 40 wide with a symbol of 12 and padX 7 gives 40 + 12 + 5 + 14 = 71; without text the
    // gap is left out.
    if (!symbol_.empty()) w += symbolSize_ + (text().isEmpty() ? 0 : kQuietSymbolGap);
    const double h = std::max(Paint::lineHeight(style_.font), symbolSize_);
    return QSize(int(std::ceil(w + 2 * style_.padX)), int(std::ceil(h + 2 * style_.padY)));
}

void QuietButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void QuietButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void QuietButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    // Set before the wash, so background and ink fade together.
    if (isDown()) p.setOpacity(style_.pressedOpacity);
    QRectF r(rect());
    if (hover_) p.fillPath(Paint::rounded(r, style_.radius), t.inset.in(a));
    QColor ink = destructive_ ? t.danger.in(a) : hover_ ? t.text.in(a) : t.muted.in(a);
    if (symbol_.empty()) {
        Paint::text(p, r, text(), style_.font, ink, Qt::AlignCenter, false);
        return;
    }
    const double textW = text().isEmpty() ? 0 : Paint::textWidth(text(), style_.font);
    const double contentW = symbolSize_ + (text().isEmpty() ? 0 : kQuietSymbolGap + textW);
    const double x = r.center().x() - contentW / 2;
    Symbols::draw(p, QRectF(x, r.center().y() - symbolSize_ / 2, symbolSize_, symbolSize_), symbol_, symbolSize_, Weight::medium, ink);
    // The rectangle is a point wider than the measured text and eliding is off, so the label isn't
    // shortened by rounding.
    if (!text().isEmpty())
        Paint::text(p, QRectF(x + symbolSize_ + kQuietSymbolGap, r.top(), textW + 1, r.height()), text(), style_.font, ink,
                    Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace corvane
