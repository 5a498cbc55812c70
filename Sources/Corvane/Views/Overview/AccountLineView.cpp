/*
 * Draws and measures through a short-lived AccountLineLook built from the stored info and font
 * size, so the size hint and the painting follow the same look.
 */
#include "Corvane/Views/Overview/AccountLineView.h"

#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/AccountLineLook.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

AccountLineView::AccountLineView(AccountLineInfo info, double size, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), size_(size) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    tip(this, info_.tooltip);
}

QSize AccountLineView::sizeHint() const {
    const QSizeF s = AccountLineLook{info_.color, info_.name, info_.detail}.size(size_);
    // The width is rounded up, so a text 80.2 wide gets 81 and loses no fraction of a pixel.
    return QSize(int(std::ceil(s.width())), int(s.height()));
}

// Zero width lets a layout squeeze the line below its hint.
QSize AccountLineView::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void AccountLineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AccountLineLook{info_.color, info_.name, info_.detail}.paint(p, QRectF(rect()), size_, themeOf(this), appearanceOf(this));
}

}  // namespace corvane
