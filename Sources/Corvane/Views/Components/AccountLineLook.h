#pragma once
// How a line naming an account is painted: its coloured dot, the display name and, muted and cut in
// the middle, the detail. The account lines of the limit cards and of the dashboard's limit bars paint
// through here, so an account reads alike wherever it is named.

#include <QColor>
#include <QRectF>
#include <QString>

#include "CorvaneTheme/AgentTheme.h"

class QPainter;

namespace corvane {

struct AccountLineLook {
    QColor color;
    QString name;
    QString detail;

    // The line's natural size with its name at `size` points.
    QSizeF size(double size) const;
    // Paints the line into `rect`, its name at `size` points.
    void paint(QPainter& p, const QRectF& rect, double size, const AgentTheme& theme, Appearance appearance) const;
};

}  // namespace corvane
