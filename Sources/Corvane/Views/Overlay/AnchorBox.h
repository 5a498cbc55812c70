#pragma once
// A control's last frame in its window's content coordinates (origin top left), for its menu.

#include <QRectF>

class QWidget;

namespace corvane {

struct AnchorBox {
    QRectF rect;
    // Records `widget`'s frame now (Qt needs no geometry observer: read it when the menu opens).
    void record(const QWidget* widget);
};

}  // namespace corvane
