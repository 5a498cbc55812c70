/*
 * Paints the working widget from a snapshot that may be null: first the backdrop and the widget's
 * link, then either an invitation to open the app or the fitting list. Link and backdrop both
 * prefer the snapshot's focus and fall back to something broader. Both get the pointer before
 * paint checks it, so they must keep accepting null.
 */
#include "CorvWidgetsUI/WorkingWidget/WorkingWidgetView.h"

#include "CorvWidgetsUI/LimitsWidget/LimitsLayout.h"
#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"

namespace corvwidgets::WorkingWidgetView {

WorkingListOptions options(const WidgetSnapshot& s, WidgetFamily family) {
    WorkingListOptions o;
    o.max = family == WidgetFamily::medium ? 3 : 8;
    o.title = QStringLiteral("Working now");
    if (family != WidgetFamily::medium && WidgetTodayChip::shows(s.today)) o.today = s.today;
    o.compact = false;
    if (s.focus) o.scope = LimitsLayout::joinedNames(s.focus->names);
    return o;
}

QString widgetUrl(const WidgetSnapshot* snapshot) {
    // A focus can exist without an agent; the link is then the overview, as it is without a
    // snapshot.
    if (snapshot && snapshot->focus && snapshot->focus->agent) return DeepLink::agent(*snapshot->focus->agent);
    return DeepLink::overview();
}

std::optional<WidgetSnapshot::Palette> backdrop(const WidgetSnapshot* snapshot) {
    if (!snapshot) return std::nullopt;
    if (snapshot->focus && snapshot->focus->palette) return snapshot->focus->palette;
    // The first session lends its palette; front() is undefined on an empty vector, hence the
    // check.
    if (!snapshot->working.empty()) return snapshot->working.front().palette;
    return std::nullopt;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links) {
    WidgetBackdrop::paint(painter, rect, backdrop(snapshot), context.dark);
    links.setWidgetUrl(widgetUrl(snapshot));
    const QRectF content = rect.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    if (!snapshot) {
        WidgetEmpty::paint(painter, content, "dot.radiowaves.left.and.right",
                           QStringLiteral("Open Tovarin to see what's running."), WidgetInk{context.dark});
        return;
    }
    // options() takes a reference, so this must stay after the null return.
    WidgetFittingWorkingList::paint(painter, content, snapshot->working, options(*snapshot, family), context, links);
}

}  // namespace corvwidgets::WorkingWidgetView
