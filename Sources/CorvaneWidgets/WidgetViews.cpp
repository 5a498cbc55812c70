/*
 * Maps a kind's string to the function that paints it. hasView() and paintWidget() share one
 * lookup, so a kind reported as drawable is one that gets painted. Views that ignore the choice of
 * sessions are wrapped to fit the table's common signature.
 */
#include "CorvaneWidgets/WidgetViews.h"

#include "CorvWidgetsUI/InsightWidgetViews/AgentsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/HoursWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/ProjectsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/PublishedWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/SessionsWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/TodayWidgetView.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearWidgetView.h"
#include "CorvWidgetsUI/LimitsWidget/LimitsWidgetView.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingWidgetView.h"

#include <algorithm>
#include <iterator>

namespace corvwidgets::host {

namespace {

using Shown = WidgetSnapshot::CardsShown;
using Paint = void (*)(QPainter&, const QRectF&, const WidgetSnapshot*, WidgetFamily, const WidgetContext&, WidgetLink&, Shown);

// A view that draws from the snapshot alone, whatever the widget's choice of sessions.
template <void (*paint)(QPainter&, const QRectF&, const WidgetSnapshot*, WidgetFamily, const WidgetContext&, WidgetLink&)>
void plain(QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l, Shown) {
    // The view is a template argument, so each one gets its own wrapper with the type Paint and
    // the last argument is dropped. Its signature must match exactly, as a function pointer
    // carries no default arguments; a view that relies on them needs a lambda that calls it by
    // name.
    paint(p, r, s, f, c, l);
}

// A plain function pointer, so the table can be constexpr; lambdas fit in as long as they capture
// nothing.
struct View {
    std::string_view kind;
    Paint paint;
};

// The kind → view table: a kind without a line here is not offered nor placed.
constexpr View kViews[] = {
    {"limits", &plain<&LimitsWidgetView::paint>},
    {"working", &plain<&WorkingWidgetView::paint>},
    {"agents", &plain<&AgentsWidgetView::paint>},
    {"sessions", &SessionsWidgetView::paint},
    // The today and year views take the desktop's own calendar.
    {"today", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l,
                 Shown) { TodayWidgetView::paint(p, r, s, f, c, l); }},
    {"projects", &plain<&ProjectsWidgetView::paint>},
    {"year", [](QPainter& p, const QRectF& r, const WidgetSnapshot* s, WidgetFamily f, const WidgetContext& c, WidgetLink& l,
                Shown) { YearWidgetView::paint(p, r, s, f, c, l); }},
    {"hours", &plain<&HoursWidgetView::paint>},
    {"published", &plain<&PublishedWidgetView::paint>},
};

// Points into the constant table, or is null when no row has this kind.
const View* viewOf(std::string_view kind) {
    const auto* found = std::find_if(std::begin(kViews), std::end(kViews), [kind](const View& v) { return v.kind == kind; });
    return found == std::end(kViews) ? nullptr : found;
}

}  // namespace

bool hasView(std::string_view kind) { return viewOf(kind) != nullptr; }

void paintWidget(QPainter& painter, const QRectF& rect, std::string_view kind, const WidgetSnapshot* snapshot,
                 WidgetFamily family, const WidgetContext& context, WidgetLink& links, WidgetSnapshot::CardsShown shown) {
    // For a kind without a view nothing is painted and `links` stays as it was passed in.
    if (const View* view = viewOf(kind)) view->paint(painter, rect, snapshot, family, context, links, shown);
}

}  // namespace corvwidgets::host
