#pragma once
// A review sheet of widgets: rows of cells, each cell one widget drawn at its size and clipped to its
// rounded corners, on a neutral ground of the appearance, all at one time taken as now.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>
#include <vector>

namespace corvwidgets::shots {

struct Sheet {
    struct Cell {
        WidgetFamily family;
        std::function<void(QPainter&, const QRectF&, const WidgetContext&, WidgetLink&)> draw;
    };
    double now = 0;
    std::vector<std::vector<Cell>> rows;

    QImage paint(bool dark) const {
        constexpr double gap = 12;
        double width = 0, height = gap;
        for (const auto& row : rows) {
            double w = gap, h = 0;
            for (const auto& c : row) w += familySize(c.family).width() + gap, h = std::max(h, familySize(c.family).height());
            width = std::max(width, w);
            height += h + gap;
        }
        QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(40, 40, 44) : QColor(200, 200, 206));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        double y = gap;
        for (const auto& row : rows) {
            double x = gap, h = 0;
            for (const auto& c : row) {
                const QRectF box(QPointF(x, y), familySize(c.family));
                painter.save();
                QPainterPath clip;
                clip.addRoundedRect(box, 20, 20);
                painter.setClipPath(clip);
                WidgetLink links(false);
                c.draw(painter, box, WidgetContext{dark, now}, links);
                painter.restore();
                x += box.width() + gap;
                h = std::max(h, box.height());
            }
            y += h + gap;
        }
        return image;
    }
};

}  // namespace corvwidgets::shots
