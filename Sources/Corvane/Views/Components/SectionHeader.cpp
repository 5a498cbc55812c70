/*
 * Measures and paints a fixed-height row whose caption keeps its full width while the title takes
 * what is left. The setters compare first, so repeating a value costs nothing; a real change
 * triggers both a new layout pass and a repaint. sizeHint() and paintEvent() add up the same icon,
 * gap and text widths and have to be changed together.
 */
#include "Corvane/Views/Components/SectionHeader.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

SectionHeader::SectionHeader(QString title, std::optional<std::string> icon, std::optional<QString> trailing,
                             QWidget* parent, SectionHeaderStyle style)
    : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), trailing_(std::move(trailing)),
      style_(std::move(style)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionHeader::setTrailing(std::optional<QString> trailing) {
    // No caption and an empty caption are different values: the empty one still reserves the gap
    // before it.
    if (trailing == trailing_) return;
    trailing_ = std::move(trailing);
    updateGeometry();
    update();
}

void SectionHeader::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    updateGeometry();
    update();
}

QSize SectionHeader::sizeHint() const {
    const SectionHeaderStyle& s = style_;
    double w = Paint::textWidth(title_, s.title);
    if (icon_) w += s.iconSize + s.gap;
    if (trailing_) w += s.gap + Paint::textWidth(*trailing_, s.trailing);
    // The title's line and the icon size alone set the height; the caption isn't counted. The icon
    // size counts even without an icon, so rows of one style are equally high.
    double h = std::max(Paint::lineHeight(s.title), s.iconSize);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    const SectionHeaderStyle& s = style_;
    double x = 0;
    QRectF r(rect());
    if (icon_) {
        Symbols::draw(p, QRectF(x, r.top(), s.iconSize, r.height()), *icon_, s.iconSize, Weight::semibold, t.accent.in(a));
        x += s.iconSize + s.gap;
    }
    double trailingW = trailing_ ? Paint::textWidth(*trailing_, s.trailing) : 0;
    // In a row 300 wide with a caption of 40 and the gap of 7, the title must end at 253.
    double titleRight = r.right() - (trailing_ ? trailingW + s.gap : 0);
    // In a very narrow row the space left can fall below zero, so the width is held at 0.
    Paint::text(p, QRectF(x, r.top(), std::max(0.0, titleRight - x), r.height()), title_, s.title, t.text.in(a));
    if (trailing_)
        Paint::text(p, QRectF(r.right() - trailingW, r.top(), trailingW, r.height()), *trailing_, s.trailing,
                    t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
}

}  // namespace corvane
