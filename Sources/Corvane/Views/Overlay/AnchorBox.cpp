/*
 * Keeps a widget's place within its window; a null widget leaves the stored rect.
 */
#include "Corvane/Views/Overlay/AnchorBox.h"

#include <QWidget>

namespace corvane {

void AnchorBox::record(const QWidget* widget) {
    if (!widget) return;
    rect = QRectF(widget->mapTo(widget->window(), QPoint(0, 0)), QSizeF(widget->size()));
}

}  // namespace corvane
