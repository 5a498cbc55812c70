#pragma once
// The appearance a widget is painted in and its text styles (primary, secondary, tertiary), the way
// the desktop's widget hosts draw text over a light or dark backdrop.

#include "CorvaneTheme/Fonts.h"

#include <QColor>
#include <QFont>

namespace corvwidgets {

struct WidgetInk {
    bool dark = false;

    QColor primary() const { return dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 225); }
    QColor secondary() const { return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153); }
    QColor tertiary() const { return dark ? QColor(235, 235, 245, 77) : QColor(60, 60, 67, 77); }
    QColor divider() const { return dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30); }

    static QFont font(double points, corvane::Weight weight = corvane::Weight::regular) {
        return corvane::Fonts::font(points, weight);
    }
    // The rounded design of the system font (figures, counts).
    static QFont rounded(double points, corvane::Weight weight = corvane::Weight::bold) {
        return corvane::Fonts::font(points, weight, corvane::FontDesign::rounded);
    }
    static QFont mono(double points, corvane::Weight weight = corvane::Weight::regular) {
        return corvane::Fonts::mono(points, weight);
    }
};

}  // namespace corvwidgets
