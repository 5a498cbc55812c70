/*
 * Measures and paints a string in a font fixed at construction, on one line or word-wrapped. The
 * setters store a change and ask for a repaint; the colour is looked up from the theme at paint
 * time and isn't kept. Measuring and painting must use the same font and wrap flag, or the height
 * given to a layout won't fit the lines drawn.
 */
#include "Corvane/Views/Components/RoleLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

RoleLabel::RoleLabel(QString text, QFont font, Role role, bool wrap, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), role_(role), wrap_(wrap) {
    QSizePolicy policy(QSizePolicy::Preferred, wrap_ ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap_);
    setSizePolicy(policy);
}

void RoleLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // A new text can change sizeHint(), so the layout has to ask again; setRole() skips this
    // because colour doesn't affect size.
    updateGeometry();
    update();
}

void RoleLabel::setRole(Role role) {
    if (role == role_) return;
    role_ = role;
    update();
}

QSize RoleLabel::sizeHint() const {
    const int w = int(Paint::textWidth(text_, font_));
    return QSize(w, wrap_ ? heightForWidth(std::max(w, 1)) : int(Paint::lineHeight(font_)));
}

// Zero width lets a layout squeeze the label instead of being held open by a long text.
QSize RoleLabel::minimumSizeHint() const { return QSize(0, int(Paint::lineHeight(font_))); }

int RoleLabel::heightForWidth(int width) const {
    if (!wrap_) return int(Paint::lineHeight(font_));
    // The 1e6 height leaves room for any realistic number of lines, so only the width limits the
    // wrap. The maximum below keeps an empty text one line high.
    const QRectF r = QFontMetricsF(font_).boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), Qt::TextWordWrap, text_);
    return int(std::ceil(std::max(r.height(), Paint::lineHeight(font_))));
}

void RoleLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // A new Role needs its own case here: without one the colour stays an invalid QColor.
    QColor color;
    switch (role_) {
        case Role::text: color = t.text.in(a); break;
        case Role::text2: color = t.text2.in(a); break;
        case Role::muted: color = t.muted.in(a); break;
        case Role::warning: color = t.warning.in(a); break;
        case Role::danger: color = t.danger.in(a); break;
        case Role::success: color = t.success.in(a); break;
        case Role::accent: color = t.accent.in(a); break;
    }
    if (!wrap_) {
        Paint::text(p, QRectF(rect()), text_, font_, color);
        return;
    }
    p.setFont(font_);
    p.setPen(color);
    p.drawText(QRectF(rect()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

}  // namespace corvane
