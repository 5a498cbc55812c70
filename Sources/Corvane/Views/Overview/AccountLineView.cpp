#include "Corvane/Views/Overview/AccountLineView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Views/Components/AccountDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

namespace {
constexpr double kGap = 6;
}

AccountLineView::AccountLineView(AccountLineInfo info, double size, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), size_(size) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tip(this, info_.tooltip);
}

QSize AccountLineView::sizeHint() const {
    const QFont name = Fonts::font(size_, Weight::semibold), detail = Fonts::font(size_ - 1.5);
    const double w = size_ * 0.6 + kGap + Paint::textWidth(info_.name, name) + kGap + Paint::textWidth(info_.detail, detail);
    return QSize(int(std::ceil(w)), int(Paint::lineHeight(name)));
}

QSize AccountLineView::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void AccountLineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QFont name = Fonts::font(size_, Weight::semibold), detail = Fonts::font(size_ - 1.5);
    const double d = size_ * 0.6, h = height();
    AccountDot::paint(p, QRectF(0, (h - d) / 2, d, d), info_.color);
    double x = d + kGap;
    const double nw = std::min(Paint::textWidth(info_.name, name), std::max(0.0, width() - x));
    Paint::text(p, QRectF(x, 0, nw, h), info_.name, name, t.text.in(a));
    x += nw + kGap;
    if (x >= width()) return;
    const QString shown = QFontMetricsF(detail).elidedText(info_.detail, Qt::ElideMiddle, width() - x);
    Paint::text(p, QRectF(x, 0, width() - x, h), shown, detail, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false);
}

}  // namespace corvane
