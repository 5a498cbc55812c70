#include "Corvane/Views/Shell/KeyHint.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/Preferences.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/PerfFlags.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/KeyHints.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/RootToolbar.h"

namespace corvane {

KeyHint::KeyHint(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize KeyHint::sizeHint() const {
    const QFont f = Fonts::font(Metrics::Type::caption, Weight::semibold, FontDesign::rounded);
    return {int(std::ceil(QFontMetricsF(f).horizontalAdvance(text_) + 12)), int(std::ceil(QFontMetricsF(f).height() + 5))};
}

void KeyHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = primaryColor(appearanceOf(this));
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(alpha(primary, 0.1), 0.5));
    p.setBrush(alpha(primary, 0.07));
    p.drawRoundedRect(r, 5, 5);
    p.setPen(alpha(primary, 0.55));
    p.setFont(Fonts::font(Metrics::Type::caption, Weight::semibold, FontDesign::rounded));
    p.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace corvane
