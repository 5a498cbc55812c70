#include "Corvane/Views/Onboarding/IntroTitle.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Onboarding/WipeReveal.h"

namespace corvane {

namespace {

bool& playedFlag() {
    static bool played = false;
    return played;
}

// The standard ease-out: quick at first, settling softly.
double easeOut(double t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

const QString kName = QStringLiteral("Tovarin");
const QString kBy = QStringLiteral("by ");
const QString kMaker = QStringLiteral("Quenmoor");

QFont nameFont() { return Fonts::font(30, Weight::bold, FontDesign::rounded); }
QFont byFont() { return Fonts::font(12.5, Weight::regular); }
QFont makerFont() {
    // The maker's name in Martian Mono Medium (its package names the one weight as a family of its own).
    QFont f = Fonts::mono(12.5, Weight::medium);
    f.setFamilies({QStringLiteral("Martian Mono Medium"), QStringLiteral("JetBrains Mono")});
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
    return f;
}

constexpr double kBylineGap = 3;
constexpr double kRise = 6;       // the name starts this far below its place
constexpr double kBylineDrop = 4;  // and the byline this far
constexpr double kBlur = 5;

}  // namespace

IntroTitle::Frame IntroTitle::at(double seconds) {
    Frame f;
    f.name = easeOut((seconds - nameDelay) / nameDuration);
    f.byline = easeOut((seconds - nameDelay - bylineDelay) / bylineDuration);
    return f;
}

QString IntroTitle::name() { return kName; }
bool IntroTitle::played() { return playedFlag(); }
void IntroTitle::setPlayed(bool played) { playedFlag() = played; }

IntroTitle::IntroTitle(bool animate, QWidget* parent) : QWidget(parent), animate_(animate) {
    setAccessibleName(kName + QStringLiteral(", ") + kBy + kMaker);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_ = new QTimer(this);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, &IntroTitle::tick);
    // Complete until shown: only a title that comes into view may play.
    frame_ = {1, 1};
}

bool IntroTitle::playing() const { return timer_->isActive(); }

void IntroTitle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animate_ || playedFlag() || ReduceMotion::enabled()) return;
    playedFlag() = true;
    frame_ = at(0);
    clock_.start();
    timer_->start();
    update();
}

void IntroTitle::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (playing()) finish();
}

void IntroTitle::tick() {
    const double seconds = double(clock_.nsecsElapsed()) / 1e9;
    if (seconds >= length || ReduceMotion::enabled()) return finish();
    const Frame next = at(seconds);
    if (next == frame_) return;
    frame_ = next;
    update();
}

void IntroTitle::finish() {
    timer_->stop();
    frame_ = {1, 1};
    update();
}

QSize IntroTitle::sizeHint() const {
    const QFontMetricsF name(nameFont()), by(byFont()), maker(makerFont());
    const double width = std::max(name.horizontalAdvance(kName), by.horizontalAdvance(kBy) + maker.horizontalAdvance(kMaker));
    const double height = name.height() + kBylineGap + std::max(by.height(), maker.height());
    return QSize(int(std::ceil(width + 2 * kBlur)), int(std::ceil(height + kRise)));
}

void IntroTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AgentTheme& theme = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QFontMetricsF nameMetrics(nameFont());
    // Less motion asked for mid-sequence shows the end at once, before the next tick stops it.
    const Frame frame = ReduceMotion::enabled() ? Frame{1, 1} : frame_;

    // The name, risen by its progress.
    const double nameWidth = nameMetrics.horizontalAdvance(kName);
    const QRectF nameBox((width() - nameWidth) / 2, (1 - frame.name) * kRise, nameWidth, nameMetrics.height());
    WipeReveal::paint(p, nameBox, frame.name, [&](QPainter& q) {
        q.setFont(nameFont());
        q.setPen(theme.text.in(a));
        q.drawText(nameBox, Qt::AlignCenter, kName);
    });

    // The byline: "by " and the maker's name as one line, in focus at the end.
    if (frame.byline <= 0) return;
    const QFontMetricsF by(byFont()), maker(makerFont());
    const double byWidth = by.horizontalAdvance(kBy);
    const double lineWidth = byWidth + maker.horizontalAdvance(kMaker);
    const double lineHeight = std::max(by.height(), maker.height());
    const double top = nameMetrics.height() + kBylineGap + (1 - frame.byline) * kBylineDrop;
    const double left = (width() - lineWidth) / 2;
    auto drawLine = [&](QPainter& q, QPointF offset) {
        q.setPen(theme.text2.in(a));
        q.setFont(byFont());
        q.drawText(QRectF(left + offset.x(), top + offset.y(), byWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, kBy);
        q.setFont(makerFont());
        q.drawText(QRectF(left + byWidth + offset.x(), top + offset.y(), lineWidth - byWidth + kBlur, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, kMaker);
    };
    const double blur = (1 - frame.byline) * kBlur;
    p.setOpacity(frame.byline);
    if (blur < 0.5) return drawLine(p, {});
    // Out of focus: the line spread over a ring of copies as wide as the blur, each faint.
    constexpr int copies = 8;
    p.setOpacity(frame.byline / 3);
    drawLine(p, {});
    for (int i = 0; i < copies; ++i) {
        const double angle = 2 * std::numbers::pi * i / copies;
        p.setOpacity(frame.byline / copies);
        drawLine(p, {blur * std::cos(angle), blur * std::sin(angle)});
    }
}

}  // namespace corvane
