#pragma once
// The renders of "widgetshots": each island widget the widget host can draw, in each size it is
// offered in (working has no small and no extra-large size), dark then light, on a ground of black or
// light grey 10 points wide, at two pixels per point, clipped to the widget's rounded corners.

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

namespace corvane::WidgetShots {

struct Shot {
    std::string kind;
    corvwidgets::WidgetFamily family;
    bool dark = false;
};

// "small", "medium", "large", "xl".
QString sizeName(corvwidgets::WidgetFamily family);
// The renders in their order: dark first, by size, limits before working.
std::vector<Shot> plan();
// "widget-<kind>-<size>-<dark|light>.png".
QString fileName(const Shot& shot);
QImage render(const Shot& shot, const corvwidgets::WidgetSnapshot* snapshot, double now);

}  // namespace corvane::WidgetShots
