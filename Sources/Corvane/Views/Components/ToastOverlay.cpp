/*
 * Shows the toaster's current message as a capsule that slides in from above the host's top edge
 * and fades as it moves. Each change of the toaster runs sync(), which copies the toast and
 * animates presence_ towards 1 or 0; each step of the animation moves the widget and repaints it.
 * The widget is larger than the capsule by a margin for the shadow, and the geometry, painting and
 * hit-testing share the same fixed insets, so these must be changed together. The toaster is held
 * by reference and has to outlive the overlay.
 */
#include "Corvane/Views/Components/ToastOverlay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "CorvaneTheme/Motion.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/Toaster.h"

namespace corvane {

namespace {
QFont messageFont() { return Fonts::font(Metrics::Type::label, Weight::medium); }
QFont actionFont() { return Fonts::font(Metrics::Type::label, Weight::semibold); }
constexpr double kToastSymbol = 15;

const char* symbolOf(Toaster::Kind k) {
    switch (k) {
    case Toaster::Kind::success: return "checkmark.circle.fill";
    case Toaster::Kind::warning: return "exclamationmark.triangle.fill";
    case Toaster::Kind::error: return "xmark.octagon.fill";
    }
    return "checkmark.circle.fill";
}
}  // namespace

ToastOverlay::ToastOverlay(Toaster& toaster, QWidget* host) : QWidget(host), toaster_(toaster), host_(host) {
    // The overlay is not in a layout, so it watches the host's resizes to stay centred.
    host_->installEventFilter(this);
    anim_ = new QVariantAnimation(this);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        presence_ = v.toDouble();
        relayout();
        update();
    });
    connect(anim_, &QVariantAnimation::finished, this, [this] {
        // The animation also finishes after sliding in, when the widget has to stay visible.
        if (presence_ <= 0) QWidget::hide();
    });
    connect(&toaster_, &Toaster::changed, this, [this] { sync(); });
    QWidget::hide();
    // Picks up a toast that was already showing before the connection was made.
    sync();
}

void ToastOverlay::sync() {
    bool shown = toaster_.message().has_value();
    // The copies are replaced only by a new toast. When the message is cleared the old text, kind
    // and action stay, so the capsule still has something to draw while it slides out.
    if (shown) {
        shownMessage_ = *toaster_.message();
        shownKind_ = toaster_.kind();
        shownAction_ = toaster_.action() ? std::optional<QString>(toaster_.action()->title) : std::nullopt;
    }
    // Clicks reach the widgets below unless a live toast has an action; during the slide out they
    // pass through even though the action is still drawn.
    setAttribute(Qt::WA_TransparentForMouseEvents, !(shown && shownAction_));
    double target = shown ? 1 : 0;
    const Spring& spring = shown ? Motion::snappy() : Motion::smooth();
    anim_->stop();
    // With the host hidden there is nothing to animate, so the end state is taken at once.
    if (!host_->isVisible()) {
        presence_ = target;
    } else if (presence_ != target) {
        anim_->setDuration(spring.durationMs());
        anim_->setEasingCurve(spring.curve());
        // Starting from the present value lets a toast that is interrupted halfway turn round
        // without a jump.
        anim_->setStartValue(presence_);
        anim_->setEndValue(target);
        anim_->start();
    }
    // A cleared toast stays visible until its slide out ends; the finished handler then hides it.
    if (shown || presence_ > 0) {
        QWidget::show();
        raise();
    } else {
        QWidget::hide();
    }
    relayout();
    update();
}

// In a host 400 wide the capsule may be 400 - 48 = 352. Without an action, the paddings, symbol
// and gap take 14 + 15 + 8 + 14 = 51, which leaves 301 for text.
QRect ToastOverlay::capsuleGeometry() const {
    if (!toaster_.message() && presence_ <= 0) return {};
    double maxW = std::min(560.0, std::max(0.0, host_->width() - 48.0));
    double actionW = shownAction_ ? 4 + 8 + Paint::textWidth(*shownAction_, actionFont()) : 0;
    double fixed = 14 + kToastSymbol + 8 + actionW + 14;
    double textMax = std::max(0.0, maxW - fixed);
    QFontMetricsF m(messageFont());
    double textW = std::min(textMax, Paint::textWidth(shownMessage_, messageFont()));
    // The great height lets the text wrap freely, so that the box shows how many lines it needs;
    // the count is then held between one and two.
    QRectF box = m.boundingRect(QRectF(0, 0, std::max(1.0, textMax), 1e4), Qt::TextWordWrap, shownMessage_);
    double lines = std::min(2.0, std::max(1.0, std::round(box.height() / m.lineSpacing())));
    double textH = std::ceil(lines * m.lineSpacing());
    // An empty message takes back the gap of 8 between symbol and text.
    double w = std::ceil(fixed + (shownMessage_.isEmpty() ? -8 : textW));
    double h = std::ceil(std::max(textH, kToastSymbol) + 18);
    // For a height of 40, presence 1 gives y = 12, presence 0.5 gives 12 - 26 = -14 and presence 0
    // gives -40, just above the host.
    double y = 12 - (1 - presence_) * (h + 12);
    return QRect(int(std::lround((host_->width() - w) / 2)), int(std::lround(y)), int(w), int(h));
}

// Paints and hit tests undo these margins: 14 at the left, top and right, and 18 at the bottom,
// where the shadow is offset downwards.
void ToastOverlay::relayout() {
    QRect r = capsuleGeometry();
    // Room for the shadow around the capsule.
    if (!r.isEmpty()) setGeometry(r.adjusted(-14, -14, 14, 18));
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) relayout();
    return false;
}

QRectF ToastOverlay::actionRect() const {
    if (!shownAction_) return {};
    double w = Paint::textWidth(*shownAction_, actionFont());
    // One 14 is the shadow margin, the other the capsule's padding. In a widget 300 wide, an
    // action 40 wide spans 232 to 272, and the capsule ends at 286.
    return QRectF(width() - 14 - 14 - w, 14, w, height() - 32);
}

void ToastOverlay::paintEvent(QPaintEvent*) {
    if (presence_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(presence_, 0.0, 1.0));
    const AgentTheme& t = themeOf(host_);
    Appearance a = appearanceOf(host_);
    bool dark = a == Appearance::dark;
    QRectF cap(14, 14, width() - 28, height() - 32);
    double radius = cap.height() / 2;
    Paint::shadow(p, cap, radius, 12, QPointF(0, 4), 0.2);
    p.fillPath(Paint::rounded(cap, radius), dark ? QColor::fromRgbF(0.13f, 0.13f, 0.13f) : QColor(Qt::white));
    Paint::strokeInside(p, cap, radius, 0.6, dark ? QColor::fromRgbF(1, 1, 1, 0.14f) : QColor::fromRgbF(0, 0, 0, 0.10f));
    QColor iconColour = shownKind_ == Toaster::Kind::success ? t.success.in(a)
                        : shownKind_ == Toaster::Kind::warning ? t.warning.in(a) : t.danger.in(a);
    double x = cap.left() + 14;
    Symbols::draw(p, QRectF(x, cap.top(), kToastSymbol, cap.height()), symbolOf(shownKind_), kToastSymbol, Weight::regular, iconColour);
    x += kToastSymbol + 8;
    QRectF act = actionRect();
    double right = shownAction_ ? act.left() - 4 - 8 : cap.right() - 14;
    QRectF textRect(x, cap.top() + 9, std::max(0.0, right - x), cap.height() - 18);
    p.setFont(messageFont());
    p.setPen(t.text.in(a));
    QFontMetricsF m(messageFont());
    // At most two lines; the second ends in an ellipsis when the message is longer.
    QString s = shownMessage_;
    QRectF full = m.boundingRect(QRectF(0, 0, std::max(1.0, textRect.width()), 1e4), Qt::TextWordWrap, s);
    // Two lines measure about 2 line heights and three about 3, so 2.5 separates them despite
    // rounding.
    if (full.height() > m.lineSpacing() * 2.5) {
        QString first;
        int cut = 0;
        // Finds the last word end that fits the first line. If "Saved to di" is all that fits of
        // "Saved to disk", cut moves from 5 to 8 and stays there, and the rest starts at "disk"
        // once trimmed.
        for (int i = 1; i <= s.size(); ++i) {
            if (m.horizontalAdvance(s.left(i)) > textRect.width()) break;
            if (i == s.size() || s.at(i).isSpace()) cut = i;
        }
        if (cut == 0) cut = 1;
        first = s.left(cut);
        QString second = m.elidedText(s.mid(cut).trimmed(), Qt::ElideRight, textRect.width());
        s = first + '\n' + second;
    }
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, s);
    if (shownAction_) Paint::text(p, act, *shownAction_, actionFont(), t.accent.in(a), Qt::AlignCenter, false);
}

void ToastOverlay::mousePressEvent(QMouseEvent* e) {
    // The target reaches 4 points beyond the action's text on each side.
    if (shownAction_ && actionRect().adjusted(-4, -4, 4, 4).contains(e->position())) toaster_.runAction();
}

}  // namespace corvane
