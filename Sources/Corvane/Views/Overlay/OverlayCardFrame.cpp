/*
 * Paints a card or popover surface behind one content widget, which a margin-free layout stretches
 * over the whole frame.
 */
#include "Corvane/Views/Overlay/OverlayCardFrame.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/OverlayButton.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"

namespace corvane {

OverlayCardFrame::OverlayCardFrame(QWidget* content, double radius, Style style, QWidget* parent)
    : QWidget(parent), content_(content), radius_(radius), style_(style) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // Adding it to the layout makes the content a child of this frame, so it is deleted with the
    // frame. Null content leaves an empty card.
    if (content) box->addWidget(content);
}

void OverlayCardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (style_ == Style::card) {
        paintOverlayCard(p, QRectF(rect()), radius_, themeOf(this), appearanceOf(this), false);
    } else {
        // The radius is not passed on here; it only shapes the card style.
        paintPopoverCard(p, QRectF(rect()), themeOf(this), appearanceOf(this));
    }
}

}  // namespace corvane
