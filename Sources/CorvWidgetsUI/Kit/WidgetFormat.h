#pragma once
// The widgets' compact texts. Tokens, money, durations and relative times are the app's own (Fmt), so
// a figure reads the same in a widget and in the window; `asOf` is the stale-figures line of a limit
// block.

#include "CorvaneTheme/Fmt.h"
#include "Ludrel/Util/Dates.h"

#include <QLocale>
#include <QString>

namespace corvwidgets::WidgetFormat {

using corvane::Fmt::duration;
using corvane::Fmt::money;
using corvane::Fmt::relative;
using corvane::Fmt::tokens;

// "As of " and the date: the locale's short time when `date` and `now` fall on one day of the
// calendar's zone, else the day and abbreviated month ("3 Mar").
QString asOf(double date, double now, const ludrel::Calendar& calendar = ludrel::Calendar::current(),
             const QLocale& locale = QLocale());

}  // namespace corvwidgets::WidgetFormat
