#include "CorvWidgetsUI/Kit/WidgetFormat.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

namespace corvwidgets::WidgetFormat {

QString asOf(double date, double now, const ludrel::Calendar& calendar, const QLocale& locale) {
    if (!std::isfinite(date)) return QStringLiteral("As of ") + QString::fromUtf8(corvane::Fmt::kMissing);
    // The wall clock comes from the calendar (its zone may be a named one the process does not use);
    // QDateTime only spells it out.
    const auto c = calendar.civil(date);
    const QDateTime wall(QDate(int(c.year), c.month, c.day), QTime(c.hour, c.minute, c.second), Qt::UTC);
    const bool sameDay = ludrel::dayKey(date, calendar) == ludrel::dayKey(now, calendar);
    const QString text = sameDay ? locale.toString(wall.time(), QLocale::ShortFormat)
                                 : locale.toString(wall.date(), QStringLiteral("d MMM"));
    return QStringLiteral("As of ") + text;
}

}  // namespace corvwidgets::WidgetFormat
