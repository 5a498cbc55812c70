/*
 * Draws a star button whose visibility follows three flags: on, shown and hover. A flag change
 * recomputes targetOpacity() and hands it to fadeTo(), which jumps there or runs the one
 * animation, and paintEvent() draws with whatever opacity_ holds. A click does not change on_
 * here; that takes a call of setOn().
 */
#include "Corvane/Views/Overlay/FavoriteStar.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Overlay/AppTooltips.h"

namespace corvane {

namespace {
const char* kStarPath =
    "M11.525 2.295a.53.53 0 0 1 .95 0l2.31 4.679a2.123 2.123 0 0 0 1.595 1.16l5.166.756a.53.53 0 0 1 .294.904l-3.736 "
    "3.638a2.123 2.123 0 0 0-.611 1.878l.882 5.14a.53.53 0 0 1-.771.56l-4.618-2.428a2.122 2.122 0 0 0-1.973 0L6.396 "
    "21.01a.53.53 0 0 1-.77-.56l.881-5.139a2.122 2.122 0 0 0-.611-1.879L2.16 9.795a.53.53 0 0 1 .294-.906l5.165-.755a2."
    "122 2.122 0 0 0 1.597-1.16z";

void drawStar(QPainter& p, const QRectF& rect, const QColor& color, bool filled) {
    const QString fill = filled ? color.name() : QStringLiteral("none");
    // The stroke scales with the star: 2 units of 24 make 1 pixel at the default size of 12.
    const QString svg = QStringLiteral(
                            "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='%1' fill='%2' "
                            "stroke='%3' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/></svg>")
                            .arg(QLatin1String(kStarPath), fill, color.name());
    QSvgRenderer renderer(svg.toUtf8());
    p.save();
    // color.name() carries no alpha, so it is applied here, on top of the fade: an opacity of 0.5
    // and a colour alpha of 0.6 draw at 0.3.
    p.setOpacity(p.opacity() * color.alphaF());
    renderer.render(&p, rect);
    p.restore();
}
}  // namespace

FavoriteStar::FavoriteStar(double size, QWidget* parent) : QAbstractButton(parent), size_(size), fade_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    fade_->setDuration(140);
    fade_->setEasingCurve(QEasingCurve::OutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
    Tooltips::attach(this, tipText());
    setAccessibleName(tipText());
    syncFocusPolicy();
}

void FavoriteStar::syncFocusPolicy() {
    // An invisible star stays out of the keyboard's way; it joins once it is on or shown.
    setFocusPolicy(on_ || shown_ ? Qt::StrongFocus : Qt::NoFocus);
}

// Leaves 3 pixels on each side, matching the offset in paintEvent(): a size of 12 gives an 18 by
// 18 button.
QSize FavoriteStar::sizeHint() const { return {int(std::ceil(size_ + 6)), int(std::ceil(size_ + 6))}; }

double FavoriteStar::targetOpacity() const { return (on_ || shown_ || hover_) ? 1.0 : 0.0; }

QString FavoriteStar::tipText() const {
    return on_ ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites");
}

void FavoriteStar::fadeTo(double target, bool animated) {
    // A fade still running would overwrite the opacity set below.
    fade_->stop();
    if (!animated) {
        opacity_ = target;
        update();
        return;
    }
    // Starting from the present opacity lets a fade turn back half-way without a jump.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(target);
    fade_->start();
}

void FavoriteStar::setOn(bool on) {
    // An unchanged value must not restart the fade.
    if (on_ == on) return;
    on_ = on;
    Tooltips::attach(this, tipText());
    setAccessibleName(tipText());
    syncFocusPolicy();
    fadeTo(targetOpacity(), true);
}

void FavoriteStar::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    syncFocusPolicy();
    fadeTo(targetOpacity(), true);
}

void FavoriteStar::enterEvent(QEnterEvent* event) {
    hover_ = true;
    fadeTo(targetOpacity(), false);  // the star snaps in under the pointer
    QAbstractButton::enterEvent(event);
}

void FavoriteStar::leaveEvent(QEvent* event) {
    hover_ = false;
    // A shown star stays at 1.0 and only turns from accent to muted; the update() in fadeTo()
    // repaints it.
    fadeTo(targetOpacity(), false);
    QAbstractButton::leaveEvent(event);
}

void FavoriteStar::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QColor c = (on_ || hover_) ? t.accent.in(a) : t.muted.in(a);
    drawStar(p, QRectF(3, 3, size_, size_), c, on_);
}

}  // namespace corvane
