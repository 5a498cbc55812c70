/*
 * Paints a card of three stacked rows: symbol with title, large figure, and a smaller line. The
 * figure's text lives only in the `RollingText` child, which `setValue` feeds and `value` reads
 * back; `paintEvent` has it draw through the card's own painter in the font `valueFont` picks.
 * `sizeHint` and `paintEvent` add up the same paddings, line heights and gaps, so a change to one
 * must be made in the other.
 */
#include "Corvane/Views/Components/BigStat.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Probe/DevProbe.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RollingText.h"

namespace corvane {

BigStat::BigStat(QString title, std::string icon, QWidget* parent, BigStatStyle style)
    : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)), style_(std::move(style)), value_(new RollingText(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BigStat::setValue(const QString& value, const QString& sub) {
    // Setting the same pair again neither touches the figure nor repaints.
    if (value == value_->text() && sub == sub_) return;
    value_->set(value);
    sub_ = sub;
    update();
}

const QString& BigStat::value() const { return value_->text(); }

bool BigStat::rolling() const { return value_->rolling(); }

QFont BigStat::valueFont(double width) const {
    QFont font = style_.value;
    const double natural = Paint::textWidth(value_->text(), font);
    // The zero test also keeps an empty figure from causing a division by zero below.
    if (natural <= width || natural <= 0) return font;
    // A figure 400 wide in 300 is scaled by 0.75; in 200 it would need 0.5 but stops at the
    // default limit of 0.6. The style's font must be sized in points, as Qt reports -1 for one set
    // in pixels.
    font.setPointSizeF(font.pointSizeF() * std::max(style_.minScale, width / natural));
    return font;
}

QSize BigStat::sizeHint() const {
    const BigStatStyle& s = style_;
    const double h = s.pad * 2 + Paint::lineHeight(s.title) + s.gap + Paint::lineHeight(s.value) + s.gap + Paint::lineHeight(s.sub);
    return QSize(220, int(std::ceil(h)));
}

QSize BigStat::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void BigStat::paintEvent(QPaintEvent*) {
    HangDetector::count("BigStat.body");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const BigStatStyle& s = style_;
    // A pixel in from the edge: the shadow reaches past the card and the widget clips it.
    GlassCard::paint(p, QRectF(rect()).adjusted(1, 1, -1, -1), t, a, {s.radius, false, false, true});
    const double w = width() - s.pad * 2;
    double y = s.pad;
    const double th = Paint::lineHeight(s.title);
    const double icon = s.title.pointSizeF();
    const QColor muted = t.muted.in(a);
    Symbols::draw(p, QRectF(s.pad, y, icon, th), icon_, icon, Weight::medium, muted);
    Paint::text(p, QRectF(s.pad + icon + s.iconGap, y, w - icon - s.iconGap, th), title_, s.title, muted);
    y += th + s.gap;
    const double vh = Paint::lineHeight(s.value);
    // The row keeps the full-size line height even when the font shrinks, so the line below stays
    // put.
    value_->paint(p, QRectF(s.pad, y, w, vh), valueFont(w), t.text.in(a));
    y += vh + s.gap;
    Paint::text(p, QRectF(s.pad, y, w, Paint::lineHeight(s.sub)), sub_, s.sub, t.text2.in(a));
}

}  // namespace corvane
