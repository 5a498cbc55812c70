/*
 * Draws a rounded accent button made of a symbol, a word, a count in a capsule and a chevron, and
 * animates its press. The press is a single number from 0 to 1: the button's pressed and released
 * signals drive it through an animation, and painting turns it into scale and opacity. The count's
 * text lives in a separate object that paints it, and both the preferred width and the capsule are
 * measured from that text. The parts' widths and gaps are added up once for the size and again
 * while painting, so the two sums must agree.
 */
#include "Corvane/Views/Agent/PublishedButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Motion.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RollingText.h"

namespace corvane {

namespace {
// One string serves as the accessible name, the measured width and the painted word.
const QString kWord = QStringLiteral("Published");
}

PublishedButton::PublishedButton(QWidget* parent, PublishedButtonStyle style)
    : QAbstractButton(parent), style_(std::move(style)), countText_(new RollingText(this)), press_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("publishedButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(kWord);
    press_->setDuration(style_.pressMs);
    press_->setEasingCurve(Motion::easeOut());
    connect(press_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pressed_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { pressTo(1); });
    connect(this, &QAbstractButton::released, this, [this] { pressTo(0); });
    setCount(0);
}

// An unchanged count returns early, so repeated refreshes neither set the text again nor trigger a
// new layout. A changed one needs updateGeometry() because the preferred width depends on the
// digits.
void PublishedButton::setCount(int64_t count) {
    if (count == count_) return;
    count_ = count;
    countText_->set(QString::number(count));
    setAccessibleDescription(QString::number(count) + QStringLiteral(" pages"));
    updateGeometry();
    update();
}

void PublishedButton::setHoveredForTesting(bool on) {
    hover_ = on;
    update();
}

// Starts from the value reached so far: a release when the press stands at 0.4 runs from 0.4 back
// to 0 without a jump. With reduced motion, or while the button is hidden, the target is taken at
// once.
void PublishedButton::pressTo(double target) {
    press_->stop();
    if (ReduceMotion::enabled() || !isVisible()) {
        pressed_ = target;
        update();
        return;
    }
    press_->setStartValue(pressed_);
    press_->setEndValue(target);
    press_->start();
}

QSize PublishedButton::sizeHint() const {
    const PublishedButtonStyle& s = style_;
    const double countW = Paint::textWidth(countText_->text(), s.count) + 2 * s.countPadX;
    const double w = s.padLeft + s.symbolSize + s.gap + Paint::textWidth(kWord, s.word) + s.gap + countW + s.gap + s.chevronSize +
                     s.padRight;
    return QSize(int(std::ceil(w)), int(std::ceil(s.labelHeight + 2 * s.padY)));
}

// Leaves the corners outside the rounded shape unclickable. The test uses the full rectangle, not
// the shrunken one, so the press animation cannot slip the edge out from under the pointer.
bool PublishedButton::hitButton(const QPoint& pos) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style_.radius, style_.radius);
    return shape.contains(QPointF(pos));
}

void PublishedButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void PublishedButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void PublishedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const PublishedButtonStyle& s = style_;
    // Pressed, the whole button shrinks about its centre and fades a little.
    const double scale = 1 - (1 - s.pressedScale) * pressed_;
    const QPointF c = QRectF(rect()).center();
    // Moves the centre to the origin, scales, then moves back; scaling alone would pull the button
    // towards its top left corner.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.setOpacity(1 - (1 - s.pressedOpacity) * pressed_);
    Paint::fillRounded(p, QRectF(rect()), s.radius, Paint::alpha(t.accent.in(a), hover_ ? s.hoverFill : s.fill));
    const QColor ink = t.onAccent.in(a);
    const QRectF row(s.padLeft, s.padY, width() - s.padLeft - s.padRight, s.labelHeight);
    double x = row.left();
    Symbols::draw(p, QRectF(x, row.top(), s.symbolSize, row.height()), "arrow.up.right.square", s.symbolSize, Weight::semibold, ink);
    x += s.symbolSize + s.gap;
    const double wordW = Paint::textWidth(kWord, s.word);
    Paint::text(p, QRectF(x, row.top(), wordW, row.height()), kWord, s.word, ink, Qt::AlignLeft | Qt::AlignVCenter, false);
    x += wordW + s.gap;
    const double countW = Paint::textWidth(countText_->text(), s.count) + 2 * s.countPadX;
    const double countH = Paint::lineHeight(s.count) + 2 * s.countPadY;
    const QRectF capsule(x, row.center().y() - countH / 2, countW, countH);
    // A radius of half the height gives the capsule fully round ends for any font size.
    Paint::fillRounded(p, capsule, countH / 2, Paint::alpha(ink, s.countShare));
    countText_->paint(p, capsule.adjusted(s.countPadX, 0, -s.countPadX, 0), s.count, ink);
    x += countW + s.gap;
    const double base = p.opacity();
    // setOpacity() replaces the painter's opacity instead of multiplying it, so the press fade is
    // multiplied in by hand; otherwise the chevron would not fade with the rest.
    p.setOpacity(base * s.chevronOpacity);
    Symbols::draw(p, QRectF(x, row.top(), s.chevronSize, row.height()), "chevron.right", s.chevronSize, Weight::bold, ink);
    p.setOpacity(base);
}

}  // namespace corvane
