#include "Corvane/Views/Overlay/DropdownPicker.h"

#include <QPainter>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Overlay/AnchorBox.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

DropdownPickerBase::DropdownPickerBase(std::optional<QString> icon, QWidget* parent)
    : QAbstractButton(parent), icon_(std::move(icon)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        AnchorBox box;
        box.record(this);
        PopupMenu::show(items(), box.rect, &themeOf(this), 0, std::nullopt, window());
    });
}

QSize DropdownPickerBase::sizeHint() const {
    double w = 11 + 11;
    if (icon_) w += 12 + 6;
    w += QFontMetricsF(Fonts::font(Metrics::Type::body, Weight::medium)).horizontalAdvance(currentTitle()) + 6 + 9.5;
    return {int(std::ceil(w)), 32};
}

void DropdownPickerBase::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DropdownPickerBase::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DropdownPickerBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF r = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    p.setPen(QPen(t.border.in(a), 0.7));
    p.setBrush(hover_ ? t.elevated.in(a) : t.surface.in(a));
    p.drawRoundedRect(r, 9, 9);
    double x = 11;
    if (icon_) {
        Symbols::draw(p, QRectF(x, 0, 12, height()), icon_->toStdString(), 12, Weight::semibold, t.muted.in(a));
        x += 12 + 6;
    }
    const QFont f = Fonts::font(Metrics::Type::body, Weight::medium);
    const double tw = QFontMetricsF(f).horizontalAdvance(currentTitle());
    p.setFont(f);
    p.setPen(t.text.in(a));
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, currentTitle());
    x += tw + 6;
    Symbols::draw(p, QRectF(x, 0, 9.5, height()), "chevron.up.chevron.down", 9.5, Weight::bold, t.muted.in(a));
}

}  // namespace corvane
