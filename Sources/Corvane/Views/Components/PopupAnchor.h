#pragma once
// The rectangle the next popup menu should open under, recorded by a control just before it runs an
// action that may open a menu. The popup-menu service takes it when it is asked to show a menu with
// neither an anchor nor a point, in the same window, within 0.5 s. Main thread only.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace corvane::PopupAnchor {

struct Next {
    QRectF rect;  // in the window's content coordinates, origin top left
    QPointer<QWidget> window;
    double time;  // monotonic seconds when it was recorded
};

void record(const QRectF& rect, QWidget* window);
// The recorded anchor when it belongs to `window` and is younger than 0.5 s; the record is cleared
// either way.
std::optional<QRectF> take(QWidget* window);
// The record as it stands (tests).
const std::optional<Next>& peek();

}  // namespace corvane::PopupAnchor
