/*
 * Draws a round button from a small stored state: symbol, tint, lit flag and hover. The setters
 * and hover events change that state and ask for a repaint, and paintEvent works out the look
 * afresh from it, the enabled flag and the current appearance. Pressing, clicking and key handling
 * stay with QAbstractButton.
 */
#include "Corvane/Views/Shell/CircleButton.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Switches.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/KeyHint.h"
#include "Corvane/Views/Shell/RootToolbar.h"

namespace corvane {

CircleButton::CircleButton(QWidget* parent, CircleButtonStyle style) : QAbstractButton(parent), style_(style) {
    setFixedSize(style_.diameter, style_.diameter);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // Half the diameter, so 18 for the default 36, which makes the radius follow the circle's
    // edge.
    setProperty("corvFocusRadius", style_.diameter / 2.0);
}

void CircleButton::setSymbol(const QString& symbol) {
    if (symbol_ == symbol) return;
    symbol_ = symbol;
    update();
}

void CircleButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void CircleButton::setLit(bool lit) {
    lit_ = lit;
    update();
}

void CircleButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CircleButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CircleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CircleButtonStyle& s = style_;
    // Set before anything is drawn, so it fades circle and symbol alike.
    p.setOpacity(isEnabled() ? 1.0 : s.disabledOpacity);
    const Appearance a = appearanceOf(this);
    const QColor primary = primaryColor(a);
    // The half-point inset keeps the outline inside the widget: at 36 points the circle runs from
    // 0.5 to 35.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The pre-glass chrome: a translucent fill with a hairline.
    if (PerfFlags::noGlass()) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(primary, s.plainFill));
    } else {
        p.setPen(QPen(alpha(primary, s.border), s.borderWidth));
        p.setBrush(a == Appearance::dark ? s.glassDark : s.glassLight);
    }
    p.drawEllipse(r);
    // Hover brings out the tint only while the button is enabled, but a lit button keeps its tint
    // when disabled, just dimmed by the opacity above.
    const QColor fg = (lit_ || (hover_ && isEnabled())) ? tint_ : alpha(primary, s.ink);
    Symbols::draw(p, r, symbol_.toStdString(), s.symbolSize, Weight::semibold, fg);
}

}  // namespace corvane
