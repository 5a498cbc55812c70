/*
 * Paints a short text centred in a rounded, bordered cap. The size is fixed once in the
 * constructor from the font and padding, which holds because text and style have no setters.
 */
#include "Corvane/Views/Shell/KeyHint.h"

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
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/RootToolbar.h"

namespace corvane {

KeyHint::KeyHint(QString text, QWidget* parent, KeyHintStyle style)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)) {
    // Clicks on the cap reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize KeyHint::sizeHint() const {
    const QFontMetricsF fm(style_.font);
    // Rounded up so a fraction is not clipped: a text 38.3 wide with 6 on each side gives 51.
    return {int(std::ceil(fm.horizontalAdvance(text_) + 2 * style_.padX)), int(std::ceil(fm.height() + 2 * style_.padY))};
}

void KeyHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = primaryColor(appearanceOf(this));
    // The inset is half the default 0.5 border, so the stroke's outer edge lies on the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const KeyHintStyle& s = style_;
    p.setPen(QPen(alpha(primary, s.border), s.borderWidth));
    p.setBrush(alpha(primary, s.fill));
    p.drawRoundedRect(r, s.radius, s.radius);
    p.setPen(alpha(primary, s.ink));
    p.setFont(s.font);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace corvane
