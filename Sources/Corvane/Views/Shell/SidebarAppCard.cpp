/*
 * Paints the maker's card with a looping product mark beside three lines of text, and cross-fades
 * to the maker's own animation when the name is clicked or the accessibility action runs. The gate
 * starts and stops a repaint timer, while the position in the loop comes from a separate elapsed
 * clock. Two further animations hold the maker's playback position and the blend between the
 * marks; each change they make only requests a repaint, and the paint handler reads their current
 * values. When motion is off, a plain icon replaces both marks.
 */
#include "Corvane/Views/Shell/SidebarAppCard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "Corvane/Store/AppVersion.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/AppIcon.h"
#include "CorvaneTheme/MarkMotion.h"
#include "CorvaneTheme/Switches.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

namespace {
QString version() { return appVersion(); }
const QString kPlayAction = QStringLiteral("Play the Quenmoor animation");
}  // namespace

SidebarAppCard::SidebarAppCard(QWidget* parent, SidebarAppCardStyle style) : QWidget(parent), style_(std::move(style)) {
    setFixedHeight(style_.height);
    setMouseTracking(true);
    setObjectName("SidebarAppCard");
    AccessibleActions::install();  // before anything asks for the card's interface, which Qt then keeps
    setAccessibleName(accessibilityText(version()));
    Tooltips::attach(this, QStringLiteral("Quenmoor"));
    frames_ = new QTimer(this);
    frames_->setInterval(33);
    connect(frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    markPlay_ = new QVariantAnimation(this);
    markPlay_->setStartValue(0.0);
    markPlay_->setEndValue(MarkMotion::makerLength);
    // The value runs linearly from 0 to the length over that many seconds, so it is itself the
    // playback time: a length of 2 gives 2000 ms, and 0.5 after 500 ms.
    markPlay_->setDuration(int(MarkMotion::makerLength * 1000));
    connect(markPlay_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // Uses crossFade_, which is created below; this holds because playback cannot finish before
    // playMark has started it. The end value stays current, so the maker's last frame is what
    // fades out.
    connect(markPlay_, &QVariantAnimation::finished, this, [this] {
        playing_ = false;
        crossFade_->setDirection(QAbstractAnimation::Backward);
        crossFade_->start();
    });
    crossFade_ = new QVariantAnimation(this);
    crossFade_->setStartValue(0.0);
    crossFade_->setEndValue(1.0);
    crossFade_->setDuration(style_.crossFadeMs);
    crossFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(crossFade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // frames_ must exist by now, since setLooping reads and drives it.
    gate_ = new AnimationGate(this, [this](bool open) { setLooping(open); });
}

SidebarAppCard::~SidebarAppCard() = default;

QString SidebarAppCard::accessibilityText(const QString& v) {
    return QStringList{QStringLiteral("Tovarin"), QStringLiteral("version ") + v, QStringLiteral("by Quenmoor")}.join(
        QStringLiteral(", "));
}

bool SidebarAppCard::still() const { return ReduceMotion::enabled() || Switches::current().scripted(); }

bool SidebarAppCard::looping() const { return frames_->isActive(); }

void SidebarAppCard::setLooping(bool on) {
    // With motion off, a request to start becomes a stop, so a running timer is halted too.
    on = on && !still();
    if (on == looping()) return;
    if (on) {
        // Started once and not reset on a pause, so the loop resumes where it would have been had
        // it kept running.
        if (!clock_.isValid()) clock_.start();
        frames_->start();
    } else {
        frames_->stop();
    }
    update();
}

void SidebarAppCard::playMark() {
    if (still() || playing_) return;
    playing_ = true;
    // Kept for the whole playback, so a switch of appearance midway recolours the text but not the
    // maker's mark.
    playedIn_ = appearanceOf(this);
    markPlay_->stop();
    markPlay_->start();
    crossFade_->setDirection(QAbstractAnimation::Forward);
    // A click while the previous fade-out is still running only turns the blend round, so it
    // continues from its present value instead of jumping to 0.
    if (crossFade_->state() != QAbstractAnimation::Running) crossFade_->start();
}

std::vector<AccessibleActions::Entry> SidebarAppCard::accessibleActions() const { return {{kPlayAction, kPlayAction}}; }

bool SidebarAppCard::performAccessibleAction(const QString& id) {
    // True means the id was recognised; playMark may still ignore the request.
    if (id != kPlayAction) return false;
    playMark();
    return true;
}

QRectF SidebarAppCard::nameRect() const {
    return {textLeft(), style_.nameTop, QFontMetricsF(style_.nameFont).horizontalAdvance(QStringLiteral("Quenmoor")) + 2,
            style_.nameHeight};
}

void SidebarAppCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const SidebarAppCardStyle& s = style_;
    // The mark's content is larger than its square and centred on it, unclipped.
    const double inner = s.markSize / s.markShare;
    // For example, a mark size of 30 with a share of 0.75 gives an inner side of 40, so the square
    // overhangs the mark's box by 5 on every side.
    const QPointF centre(s.inset + s.markSize / 2, s.height / 2.0);
    const QRectF square(centre.x() - inner / 2, centre.y() - inner / 2, inner, inner);
    // A playback already under way when motion is switched off still runs to its end.
    if (still() && !playing_) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal dpr = devicePixelRatioF();
        p.drawPixmap(square, AppIcon::pixmap(int(std::ceil(inner)), dpr), QRectF());
    } else {
        const double mix = crossFade_->currentValue().toDouble();
        if (mix < 1) {
            p.setOpacity(1 - mix);
            // Before the loop has first started the clock is invalid, and the product mark is
            // drawn at time 0.
            MarkMotion::paintProduct(p, square, clock_.isValid() ? double(clock_.elapsed()) / 1000 : 0);
        }
        if (mix > 0) {
            p.setOpacity(mix);
            MarkMotion::paintMaker(p, square, markPlay_->currentValue().toDouble(), playedIn_);
        }
        p.setOpacity(1);
    }
    const QColor primary = primaryColor(a);
    const QColor secondary = alpha(primary, s.secondaryInk);
    const double x = textLeft();
    p.setFont(s.captionFont);
    p.setPen(secondary);
    p.drawText(QRectF(x, s.byTop, width() - x, s.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("by"));
    QFont name = s.nameFont;
    name.setLetterSpacing(QFont::AbsoluteSpacing, s.nameTracking);
    p.setFont(name);
    p.setPen(alpha(primary, s.nameInk));
    p.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quenmoor"));
    p.setFont(s.captionFont);
    p.setPen(secondary);
    p.drawText(QRectF(x, s.versionTop, width() - x, s.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("v") + version());
}

void SidebarAppCard::mouseMoveEvent(QMouseEvent* event) {
    const bool over = nameRect().contains(event->position());
    if (over == handCursor_) return;
    handCursor_ = over;
    if (over) setCursor(Qt::PointingHandCursor);
    else unsetCursor();
}

void SidebarAppCard::leaveEvent(QEvent* event) {
    // No move events arrive once the pointer is outside, so the hand cursor has to be dropped
    // here.
    if (handCursor_) {
        handCursor_ = false;
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

void SidebarAppCard::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release point counts: a press elsewhere on the card that ends on the name also
    // plays.
    if (event->button() == Qt::LeftButton && nameRect().contains(event->position())) playMark();
}

}  // namespace corvane
