#include "CorvaneWidgets/WidgetViews.h"

#include "CorvWidgetsUI/InsightWidgetViews/AgentsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/HoursWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/ProjectsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/TodayWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearWidgetView.h"
#include "CorvWidgetsUI/LimitsWidget/LimitsWidgetView.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingWidgetView.h"

#include <algorithm>
#include <iterator>

namespace corvwidgets::host {

namespace {

using Paint = void (*)(QPainter&, const QRectF&, const WidgetSnapshot*, WidgetFamily, const WidgetContext&, WidgetLink&);

struct View {
    std::string_view kind;
    Paint paint;
};

// The kind → view table: a kind without a line here is not offered nor placed.
constexpr View kViews[] = {
    {"limits", &LimitsWidgetView::paint},
    {"working", &WorkingWidgetView::paint},
    {"agents", &AgentsWidgetView::paint},
    {"today", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
         TodayWidgetView::paint(p, r, s, f, c, l);  // the desktop's own calendar
     }},
    {"projects", &ProjectsWidgetView::paint},
    {"year", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l) {
         YearWidgetView::paint(p, r, s, f, c, l);
     }},
    {"hours", &HoursWidgetView::paint},
};

const View* viewOf(std::string_view kind) {
    const auto* found = std::find_if(std::begin(kViews), std::end(kViews), [kind](const View& v) { return v.kind == kind; });
    return found == std::end(kViews) ? nullptr : found;
}

}  // namespace

bool hasView(std::string_view kind) { return viewOf(kind) != nullptr; }

void paintWidget(QPainter& painter, const QRectF& rect, std::string_view kind, const WidgetSnapshot* snapshot,
                 WidgetFamily family, const WidgetContext& context, WidgetLink& links) {
    if (const View* view = viewOf(kind)) view->paint(painter, rect, snapshot, family, context, links);
}

}  // namespace corvwidgets::host
