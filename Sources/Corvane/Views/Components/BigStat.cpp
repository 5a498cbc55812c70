#include "Corvane/Views/Components/BigStat.h"

#include <QPainter>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
constexpr double kStatPad = 16, kStatRadius = 16, kStatIcon = 13, kStatGap = 6;
QFont statTitleFont() { return Fonts::font(12, Weight::medium); }
QFont statValueFont() { return Fonts::font(26, Weight::bold, FontDesign::rounded); }
QFont statSubFont() { return Fonts::font(11.5); }
}  // namespace

BigStat::BigStat(QString title, std::string icon, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), icon_(std::move(icon)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BigStat::setValue(const QString& value, const QString& sub) {
    if (value == value_ && sub == sub_) return;
    value_ = value;
    sub_ = sub;
    update();
}

QSize BigStat::sizeHint() const {
    const double h = kStatPad * 2 + Paint::lineHeight(statTitleFont()) + kStatGap + Paint::lineHeight(statValueFont()) + kStatGap / 2 +
                     Paint::lineHeight(statSubFont());
    return QSize(220, int(std::ceil(h)));
}

QSize BigStat::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void BigStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    GlassCard::paintFlat(p, QRectF(rect()), t, a, kStatRadius);
    const double w = width() - kStatPad * 2;
    double y = kStatPad;
    const double th = Paint::lineHeight(statTitleFont());
    Symbols::draw(p, QRectF(kStatPad, y, kStatIcon, th), icon_, kStatIcon, Weight::semibold, t.accent.in(a));
    Paint::text(p, QRectF(kStatPad + kStatIcon + 6, y, w - kStatIcon - 6, th), title_, statTitleFont(), t.muted.in(a));
    y += th + kStatGap;
    const double vh = Paint::lineHeight(statValueFont());
    Paint::text(p, QRectF(kStatPad, y, w, vh), value_, statValueFont(), t.text.in(a));
    y += vh + kStatGap / 2;
    Paint::text(p, QRectF(kStatPad, y, w, Paint::lineHeight(statSubFont())), sub_, statSubFont(), t.muted.in(a));
}

}  // namespace corvane
