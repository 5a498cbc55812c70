#include "Corvane/Views/Components/QuietButton.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

QuietButton::QuietButton(const QString& text, bool destructive, QWidget* parent)
    : QAbstractButton(parent), destructive_(destructive) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize QuietButton::sizeHint() const {
    QFont f = Fonts::font(Metrics::Type::subheadline, Weight::medium);
    return QSize(int(std::ceil(Paint::textWidth(text(), f) + 14)), int(std::ceil(Paint::lineHeight(f) + 8)));
}

void QuietButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void QuietButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void QuietButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    if (isDown()) p.setOpacity(0.7);
    QRectF r(rect());
    if (hover_) p.fillPath(Paint::rounded(r, 6), t.inset.in(a));
    QColor ink = destructive_ ? t.danger.in(a) : hover_ ? t.text.in(a) : t.muted.in(a);
    Paint::text(p, r, text(), Fonts::font(Metrics::Type::subheadline, Weight::medium), ink, Qt::AlignCenter, false);
}

}  // namespace corvane
