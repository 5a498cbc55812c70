#pragma once
// A label's text colour, set through its palette so that a later style change keeps it.

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace corvane {

inline void setInk(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

}  // namespace corvane
