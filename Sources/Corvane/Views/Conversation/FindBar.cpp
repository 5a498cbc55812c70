/*
 * Draws a fixed-size search capsule by hand around one real child, the line edit, and turns
 * typing, Return and clicks into signals. The icons, counter and buttons are not widgets:
 * paintEvent draws them and mouseReleaseEvent hit-tests the same buttonRect rectangles. The owner
 * answers the signals by passing the counter text and step state to setCounter, which schedules a
 * repaint. Positions are summed left to right from the style in sizeHint, resizeEvent, buttonRect
 * and paintEvent, so a layout change must reach all four.
 */
#include "Corvane/Views/Conversation/FindBar.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/GlassField.h"

namespace corvane {

FindBar::FindBar(QWidget* parent, FindBarStyle style)
    : QWidget(parent), style_(std::move(style)), field_(new QLineEdit(this)) {
    field_->setPlaceholderText(QStringLiteral("Find in conversation"));
    field_->setFrame(false);
    field_->setFont(style_.fieldFont);
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &FindBar::queryChanged);
    // Return emits next without looking at steps_, so a receiver must expect it with no matches
    // too.
    connect(field_, &QLineEdit::returnPressed, this, &FindBar::next);
    setFixedSize(sizeHint());
}

// matchIndex counts from 0 and is capped at the last match, so an index left over from a longer
// result still reads sensibly: index 4 of 3 matches gives "3/3".
QString FindBar::counter(int matchIndex, int matchCount, const QString& query) {
    if (matchCount > 0) return QStringLiteral("%1/%2").arg(std::min(matchIndex, matchCount - 1) + 1).arg(matchCount);
    return query.isEmpty() ? QString() : QStringLiteral("0/0");
}

// With the default style the contents take 392 and the padding 28, giving 420 by 64.
QSize FindBar::sizeHint() const {
    const FindBarStyle& s = style_;
    const int w = s.inner + s.glassWidth + s.gap + s.fieldWidth + s.gap + s.counterWidth + s.gap + 3 * s.buttonSize +
                  2 * s.gap + s.inner;
    return {w + 2 * s.pad, s.barHeight + 2 * s.pad};
}

void FindBar::setCounter(const QString& text, bool stepsEnabled) {
    if (text == counter_ && stepsEnabled == steps_) return;
    counter_ = text;
    steps_ = stepsEnabled;
    update();
}

void FindBar::resizeEvent(QResizeEvent*) {
    const FindBarStyle& s = style_;
    field_->setGeometry(s.pad + s.inner + s.glassWidth + s.gap, s.pad + (s.barHeight - s.fieldHeight) / 2, s.fieldWidth,
                        s.fieldHeight);
}

// By default x0 is 322, so the buttons start at 322, 348 and 374; the last ends at 392, one inner
// margin before the capsule's edge at 406.
QRectF FindBar::buttonRect(int which) const {
    const FindBarStyle& s = style_;
    const double x0 = s.pad + s.inner + s.glassWidth + s.gap + s.fieldWidth + s.gap + s.counterWidth + s.gap;
    return {x0 + which * (s.buttonSize + s.gap), s.pad + (s.barHeight - s.buttonSize) / 2.0, double(s.buttonSize),
            double(s.buttonSize)};
}

// The glass is painted according to the field's focus, but a focus change repaints only the field,
// so the bar must be updated here as well.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void FindBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (steps_ && buttonRect(0).contains(at)) Q_EMIT previous();
    else if (steps_ && buttonRect(1).contains(at)) Q_EMIT next();
    else if (buttonRect(2).contains(at)) Q_EMIT closeRequested();
}

void FindBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const FindBarStyle& s = style_;
    const QRectF capsule(s.pad, s.pad, width() - 2 * s.pad, s.barHeight);
    Paint::shadow(p, capsule, s.barHeight / 2.0, s.shadowBlur, QPointF(0, s.shadowDrop), s.shadowOpacity);
    GlassChrome::paint(p, capsule, GlassChrome::Shape::capsule, field_->hasFocus(), t.accent.in(a), a);
    const QColor muted = t.muted.in(a);
    Symbols::draw(p,
                  QRectF(capsule.left() + s.inner, capsule.top() + (s.barHeight - s.glassWidth) / 2.0, s.glassWidth,
                         s.glassWidth),
                  "magnifyingglass", s.glassSymbol, Weight::regular, muted);
    p.setFont(s.counterFont);
    p.setPen(muted);
    const double cx = s.pad + s.inner + s.glassWidth + s.gap + s.fieldWidth + s.gap;
    p.drawText(QRectF(cx, capsule.top(), s.counterWidth, s.barHeight), Qt::AlignVCenter | Qt::AlignRight, counter_);
    // Fading follows the same flag that blocks the clicks; close stays available throughout.
    QColor stepColour = t.text.in(a);
    if (!steps_) stepColour.setAlphaF(s.disabledStep);
    Symbols::draw(p, buttonRect(0), "chevron.up", s.stepSymbol, Weight::semibold, stepColour);
    Symbols::draw(p, buttonRect(1), "chevron.down", s.stepSymbol, Weight::semibold, stepColour);
    Symbols::draw(p, buttonRect(2), "xmark.circle.fill", s.closeSymbol, Weight::regular, muted);
}

}  // namespace corvane
