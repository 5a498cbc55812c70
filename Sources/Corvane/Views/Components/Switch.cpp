/*
 * Paints a checkable button as a track and a knob. Whether it is on lives in QAbstractButton's
 * checked state, which each paint reads; only the hover flag is kept here, set by the enter and
 * leave events, which ask for a repaint.
 */
#include "Corvane/Views/Components/Switch.h"

#include <QPainter>
#include <QPainterPath>

#include "CorvaneTheme/AgentTheme.h"

namespace corvane {

Switch::Switch(bool on, QWidget* parent, SwitchStyle style) : QAbstractButton(parent), style_(style) {
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Leaves one point around the track for its outline and the focus ring: the default 32 x 18 gives
// 34 x 20.
QSize Switch::sizeHint() const { return QSize(int(style_.width) + 2, int(style_.height) + 2); }

void Switch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF track(1, (height() - style_.height) / 2, style_.width, style_.height);
    const double r = style_.height / 2;
    QColor fill = isChecked() ? t.accent.in(a) : t.inset.in(a);
    // Hovering changes the off track only; an on track keeps the accent.
    if (hover_ && !isChecked()) fill = t.elevated.in(a);
    QColor border = t.borderStrong.in(a);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.45);
        border.setAlphaF(border.alphaF() * 0.45);
    }
    p.setPen(isChecked() ? Qt::NoPen : QPen(border, 0.8));
    p.setBrush(fill);
    p.drawRoundedRect(track, r, r);
    // With the default style the knob is 18 - 2 * 2 = 14 across. The track runs from 1 to 33, so
    // the knob's left edge is at 3 when off and at 33 - 2 - 14 = 17 when on.
    const double knob = style_.height - 2 * style_.knobInset;
    const double x = isChecked() ? track.right() - style_.knobInset - knob : track.left() + style_.knobInset;
    QColor knobColor = isChecked() ? t.onAccent.in(a) : QColor(Qt::white);
    if (!isEnabled()) knobColor.setAlphaF(0.7);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.6));
    p.setBrush(knobColor);
    p.drawEllipse(QRectF(x, track.top() + style_.knobInset, knob, knob));
    if (hasFocus()) {
        p.setPen(QPen(t.accent.in(a), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), r + 0.5, r + 0.5);
    }
}

void Switch::enterEvent(QEnterEvent* e) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void Switch::leaveEvent(QEvent* e) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

}  // namespace corvane
