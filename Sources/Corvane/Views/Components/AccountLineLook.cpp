/*
 * Measures and paints one account line from left to right: dot, semibold name, then a detail 1.5
 * points smaller. Both methods work out the dot's diameter, the fonts and the gaps for themselves,
 * so a change to one needs the same change in the other.
 */
#include "Corvane/Views/Components/AccountLineLook.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AccountDot.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
constexpr double kPartGap = 6;
}

QSizeF AccountLineLook::size(double size) const {
    const QFont nameFont = Fonts::font(size, Weight::semibold), detailFont = Fonts::font(size - 1.5);
    return {size * 0.6 + kPartGap + Paint::textWidth(name, nameFont) + kPartGap + Paint::textWidth(detail, detailFont),
            Paint::lineHeight(nameFont)};
}

void AccountLineLook::paint(QPainter& p, const QRectF& rect, double size, const AgentTheme& t, Appearance a) const {
    const QFont nameFont = Fonts::font(size, Weight::semibold), detailFont = Fonts::font(size - 1.5);
    const double d = size * 0.6, h = rect.height();
    AccountDot::paint(p, QRectF(rect.left(), rect.top() + (h - d) / 2, d, d), color);
    double x = d + kPartGap;
    // The name takes what it needs before the detail gets any room; the inner max keeps its width
    // from going negative in a rect narrower than dot and gap.
    const double nw = std::min(Paint::textWidth(name, nameFont), std::max(0.0, rect.width() - x));
    Paint::text(p, QRectF(rect.left() + x, rect.top(), nw, h), name, nameFont, t.text.in(a));
    x += nw + kPartGap;
    if (x >= rect.width()) return;
    const QString shown = QFontMetricsF(detailFont).elidedText(detail, Qt::ElideMiddle, rect.width() - x);
    Paint::text(p, QRectF(rect.left() + x, rect.top(), rect.width() - x, h), shown, detailFont, t.muted.in(a),
                Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace corvane
