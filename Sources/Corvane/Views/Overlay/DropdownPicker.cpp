/*
 * Draws a chip button and opens a popup menu from it. The title and the entries come from the
 * virtual currentTitle() and items(), which are asked again for each measure, paint or click, so
 * the subclass holds the state and nothing is cached here. sizeHint() and paintEvent() walk the
 * same run of padding, icon, gap, title, gap and chevron, so a change to one has to be made in the
 * other.
 */
#include "Corvane/Views/Overlay/DropdownPicker.h"

#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Overlay/AnchorBox.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

DropdownPickerBase::DropdownPickerBase(std::optional<QString> icon, QWidget* parent, DropdownPickerStyle style)
    : QAbstractButton(parent), icon_(std::move(icon)), style_(std::move(style)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Recorded and built at the click, so the menu opens where the chip is now and checks the
        // value held now.
        AnchorBox box;
        box.record(this);
        PopupMenu::show(items(), box.rect, &themeOf(this), 0, std::nullopt, window());
    });
}

QSize DropdownPickerBase::sizeHint() const {
    const DropdownPickerStyle& s = style_;
    double w = s.padX + s.padX;
    if (icon_) w += s.iconSize + s.gap;
    w += QFontMetricsF(s.label).horizontalAdvance(currentTitle()) + s.gap + s.chevronSize;
    return {int(std::ceil(w)), s.height};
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
    const DropdownPickerStyle& s = style_;
    // The pen is centred on the outline: half its width, 0.35 for the default 0.7, is taken off
    // each side to keep the border inside.
    const double half = s.borderWidth / 2;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(QPen(t.border.in(a), s.borderWidth));
    p.setBrush(hover_ ? t.elevated.in(a) : t.surface.in(a));
    p.drawRoundedRect(r, s.radius, s.radius);
    double x = s.padX;
    if (icon_) {
        Symbols::draw(p, QRectF(x, 0, s.iconSize, height()), icon_->toStdString(), s.iconSize, Weight::semibold, t.muted.in(a));
        x += s.iconSize + s.gap;
    }
    const double tw = QFontMetricsF(s.label).horizontalAdvance(currentTitle());
    p.setFont(s.label);
    p.setPen(t.text.in(a));
    // The spare pixel guards the last glyph against rounding; x moves on by tw alone.
    p.drawText(QRectF(x, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, currentTitle());
    x += tw + s.gap;
    Symbols::draw(p, QRectF(x, 0, s.chevronSize, height()), "chevron.up.chevron.down", s.chevronSize, Weight::bold,
                  t.muted.in(a));
}

}  // namespace corvane
