#include "Corvane/Views/MenuBar/AgentChip.h"

#include <QPainter>

#include "Corvane/Store/MenuBarLabel.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Views/Components/AgentGlyphView.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

namespace {
constexpr double kGlyph = 18, kGap = 6, kLead = 5, kTop = 4;
QFont nameFont() { return Fonts::font(12, Weight::semibold); }
}  // namespace

AgentChip::AgentChip(ludrel::AgentID agent, const QString& name, bool selected, QWidget* parent)
    : QAbstractButton(parent), agent_(agent), name_(name), selected_(selected) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    auto* glyph = new AgentGlyphView(agent, kGlyph, this);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setGeometry(int(kLead), int(kTop), int(kGlyph), int(kGlyph));
    if (!selected) tip(this, name);
}

QSize AgentChip::sizeHint() const {
    const double trailing = selected_ ? 10 : 5;
    double w = kLead + kGlyph + trailing;
    if (selected_) w += kGap + std::min(200.0, Paint::textWidth(name_, nameFont()));
    return QSize(int(std::ceil(w)), int(kGlyph + 2 * kTop));
}

QColor AgentChip::selectionColor() const {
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
                                  : Paint::alpha(themeOf(this).text.in(appearance), hover_ ? 0.10 : 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (selected_) {
        const QRectF text(kLead + kGlyph + kGap, 0, r.width() - (kLead + kGlyph + kGap) - 10, r.height());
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
