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
constexpr double kPad = 16, kRadius = 16, kIcon = 13, kGap = 6;
QFont titleFont() { return Fonts::font(12, Weight::medium); }
QFont valueFont() { return Fonts::font(26, Weight::bold, FontDesign::rounded); }
QFont subFont() { return Fonts::font(11.5); }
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
    const double h = kPad * 2 + Paint::lineHeight(titleFont()) + kGap + Paint::lineHeight(valueFont()) + kGap / 2 +
                     Paint::lineHeight(subFont());
    return QSize(220, int(std::ceil(h)));
}

QSize BigStat::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

void BigStat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    GlassCard::paintFlat(p, QRectF(rect()), t, a, kRadius);
    const double w = width() - kPad * 2;
    double y = kPad;
    const double th = Paint::lineHeight(titleFont());
    Symbols::draw(p, QRectF(kPad, y, kIcon, th), icon_, kIcon, Weight::semibold, t.accent.in(a));
    Paint::text(p, QRectF(kPad + kIcon + 6, y, w - kIcon - 6, th), title_, titleFont(), t.muted.in(a));
    y += th + kGap;
    const double vh = Paint::lineHeight(valueFont());
    Paint::text(p, QRectF(kPad, y, w, vh), value_, valueFont(), t.text.in(a));
    y += vh + kGap / 2;
    Paint::text(p, QRectF(kPad, y, w, Paint::lineHeight(subFont())), sub_, subFont(), t.muted.in(a));
}

}  // namespace corvane
