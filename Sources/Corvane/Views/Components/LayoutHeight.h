#pragma once
// The height a layout wants at a width: its height for that width when something in it wraps, else
// its size hint (a layout of fixed-height parts has no height-for-width of its own).

#include <QLayout>
#include <QWidget>

namespace corvane {

inline int layoutHeight(const QLayout* layout, int width) {
    if (!layout) return 0;
    const int h = layout->totalHeightForWidth(width);
    return h >= 0 ? h : layout->totalSizeHint().height();
}

// A parent layout asking a child by width reads the child's layout directly, and a layout of
// fixed-height parts answers nothing there; the child's minimum height then stands for its height.
inline void keepFixedHeight(QWidget* widget) {
    QLayout* layout = widget->layout();
    widget->setMinimumHeight(layout && !layout->hasHeightForWidth() ? layout->totalSizeHint().height() : 0);
}

}  // namespace corvane
