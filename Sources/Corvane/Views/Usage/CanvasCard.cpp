/*
 * Stacks a header, a gap, a canvas and the subclass's `below()` room, and derives sizes, painting
 * and pointing from that one stack so they agree. The header is placed during painting, then the
 * subclass draws with the same painter. Pointer moves reach `pointAt` relative to the canvas's top
 * left corner, and leaving sends none.
 */
#include "Corvane/Views/Usage/CanvasCard.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/SectionHeader.h"

namespace corvane {

CanvasCard::CanvasCard(QString title, std::string icon, int preferredWidth, QWidget* parent)
    : QWidget(parent), header_(new SectionHeader(std::move(title), std::move(icon), QString(), this)),
      preferredWidth_(preferredWidth) {
    // Without tracking, Qt sends move events only while a button is held, so plain pointing would
    // do nothing.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRectF CanvasCard::canvasRect() const {
    return QRectF(0, header_->sizeHint().height() + gap, width(), canvasHeightFor(width()));
}

int CanvasCard::heightForWidth(int w) const {
    // Rounded up so that a fractional canvas height is not cut off at the bottom.
    return int(std::ceil(header_->sizeHint().height() + gap + canvasHeightFor(w) + below()));
}

QSize CanvasCard::sizeHint() const { return QSize(preferredWidth_, heightForWidth(preferredWidth_)); }

void CanvasCard::syncHeader() { header_->setTrailing(caption()); }

void CanvasCard::paintEvent(QPaintEvent*) {
    header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCanvas(p, canvasRect(), themeOf(this), appearanceOf(this));
}

void CanvasCard::mouseMoveEvent(QMouseEvent* e) { pointAt(e->position() - canvasRect().topLeft()); }

void CanvasCard::leaveEvent(QEvent*) { pointAt(std::nullopt); }

}  // namespace corvane
