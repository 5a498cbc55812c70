/*
 * Draws an agent's button as a capsule that is wider when selected. The constructor places the
 * mark as a child at fixed offsets, sizeHint() reserves room for it and, when selected, for the
 * name, and paintEvent() fills the capsule and writes the name into that room. The enter and leave
 * events keep the flag that picks the wash of an unselected chip.
 */
#include "Corvane/Views/MenuBar/AgentChip.h"

#include <QPainter>

#include "Corvane/Store/MenuBarLabel.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

AgentChip::AgentChip(ludrel::AgentID agent, const QString& name, bool selected, QWidget* parent, AgentChipStyle style)
    : QAbstractButton(parent), style_(style), agent_(agent), name_(name), selected_(selected) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    auto* glyph = new AgentGlyphView(agent, style_.glyph, this);
    // Lets clicks and hover on the mark reach the button beneath it.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setGeometry(int(style_.lead), int(style_.top), int(style_.glyph), int(style_.glyph));
    if (!selected) tip(this, name);
}

QFont AgentChip::nameFont() const { return Fonts::font(style_.nameSize, Weight::semibold); }

QSize AgentChip::sizeHint() const {
    const double trailing = selected_ ? style_.nameTrailing : style_.trailing;
    // With the default style an unselected chip is 5 + 18 + 5 = 28 wide and 18 + 2 * 4 = 26 high;
    // a selected name counts for at most 200.
    double w = style_.lead + style_.glyph + trailing;
    if (selected_) w += style_.nameGap + std::min(style_.nameMaxWidth, Paint::textWidth(name_, nameFont()));
    return QSize(int(std::ceil(w)), int(style_.glyph + 2 * style_.top));
}

QColor AgentChip::selectionColor() const {
    // The chip's own agent decides this theme, whereas the unselected wash takes its colour from
    // themeOf(this).
    const AgentTheme& theme = Themes::of(agent_);
    const Appearance appearance = appearanceOf(this);
    return MenuBarLabel::chipColor(theme.brand, theme.accent.in(appearance), appearance == Appearance::dark);
}

void AgentChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(this);
    const QRectF r = QRectF(rect());
    const QColor fill = selected_ ? selectionColor()
                                  : Paint::alpha(themeOf(this).text.in(appearance), hover_ ? style_.hoverWash : style_.restWash);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (selected_) {
        // The same offsets as in sizeHint(); change both together, or the name no longer fits its
        // room.
        const double left = style_.lead + style_.glyph + style_.nameGap;
        const QRectF text(left, 0, r.width() - left - style_.nameTrailing, r.height());
        Paint::text(p, text, name_, nameFont(), Qt::white);
    }
}

void AgentChip::enterEvent(QEnterEvent* e) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void AgentChip::leaveEvent(QEvent* e) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

}  // namespace corvane
