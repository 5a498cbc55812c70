#pragma once
// The working list: a header ("Working now", the count, today's chip) over one row per live session,
// each linking to its session, and a line naming the sessions left out. The fitting list tries every
// row count from the most down to none and shows the first that fits. Used by the working widget and
// beside or below the limit blocks.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetInk.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QPainter;

namespace corvwidgets {

using Sessions = std::vector<WidgetSnapshot::Session>;

namespace WidgetSessionRow {
QColor tone(WidgetSnapshot::Session::State state);
// "working", "tool running", "waiting for you".
QString stateLabel(WidgetSnapshot::Session::State state);
// How long the session has been live ("12m"); none for an open session or without a start.
std::optional<QString> sinceText(const WidgetSnapshot::Session& session, double now);
double height(bool compact);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Session& session, bool compact,
           const WidgetContext& context);
}  // namespace WidgetSessionRow

namespace WidgetTodayChip {
// Shown only with figures: tokens or prompts above 0.
bool shows(const std::optional<WidgetSnapshot::Totals>& today);
// "Today", the tokens and, with a cost, the money: the chip's three texts.
QStringList parts(const WidgetSnapshot::Totals& today);
double width(const WidgetSnapshot::Totals& today);
void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Totals& today, const WidgetContext& context);
}  // namespace WidgetTodayChip

struct WorkingListOptions {
    int max = 3;
    QString title = QStringLiteral("Working now");
    std::optional<WidgetSnapshot::Totals> today;
    bool compact = false;
    std::optional<QString> scope;
};

namespace WidgetWorkingList {
// Under the rows: "+2 more" when rows show and some are left out, "5 sessions" when none shows, else empty.
QString leftOutText(int total, int shown);
// Without sessions: "Nothing running in <scope> right now." or "Nothing running right now.".
QString emptyText(const std::optional<QString>& scope);
// The height of the list with `rows` rows (never more than the sessions).
double height(const Sessions& sessions, int rows, const WorkingListOptions& options, double width);
void paint(QPainter& painter, const QRectF& rect, const Sessions& sessions, int rows, const WorkingListOptions& options,
           const WidgetContext& context, WidgetLink& links);
}  // namespace WidgetWorkingList

namespace WidgetFittingWorkingList {
inline constexpr double kMinimumHeight = 18;
// The most rows, from min(sessions, max) down to 0, whose list fits the space; 0 when none does.
int rows(const Sessions& sessions, const WorkingListOptions& options, QSizeF space);
void paint(QPainter& painter, const QRectF& rect, const Sessions& sessions, const WorkingListOptions& options,
           const WidgetContext& context, WidgetLink& links);
}  // namespace WidgetFittingWorkingList

}  // namespace corvwidgets
