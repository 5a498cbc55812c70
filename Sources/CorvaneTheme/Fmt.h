#pragma once
// The one set of text formatters for numbers, money, durations, dates and model names, so the same
// quantity reads the same on every screen. Pure functions; safe from any thread.
//
// Dates are seconds since 1970 (as the session records carry them); a missing date reads "—". Numbers
// are formatted with a point as decimal separator whatever the process locale (the compact figures are
// not localised). Day, time, full date and counts follow the locale given, by default the app's locale,
// and the local time zone as it is at the call: nothing is cached, so a change of locale or time zone
// while the app runs shows at once.

#include <QLocale>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::Fmt {

inline constexpr const char* kMissing = "\u2014";  // em dash

QString tokens(std::int64_t n);
QString money(double dollars);
QString duration(double seconds);
// The labels of a chart's value axis, from zero to `top` in four even steps: every label in the unit
// and precision that `top` itself takes (the rules of `tokens`, `money` and, for durations, seconds,
// minutes or hours), with as many more decimals (at most two) as the steps need, so that an axis
// never mixes "120M" with "90.00M" or "0h" with "9s". Zero and less read "0", "$0" or "0" and the unit.
QString tokensAxis(double value, double top);
QString moneyAxis(double value, double top);
QString durationAxis(double seconds, double topSeconds);
QString hours(std::int64_t milliseconds);
QString percent(double percent);
QString relative(std::optional<double> date, double now);
QString countdown(std::optional<double> date, double now);
QString ageDays(std::optional<double> date, double now);
QString day(std::optional<double> date, const QLocale& locale = QLocale());
QString time(std::optional<double> date, const QLocale& locale = QLocale());
// The day, the abbreviated month and the year in the locale's order and form, no weekday:
// "Jun 15, 2024" (US), "15 Jun 2024" (UK), "15. Juni 2024" (German).
QString mediumDate(std::optional<double> date, const QLocale& locale = QLocale());
// The day and the abbreviated month, no year, in the locale's order: "Jun 15" (US), "15 Jun" (UK),
// "15. Juni" (German); the labels of a chart's days.
QString dayMonth(std::optional<double> date, const QLocale& locale = QLocale());
QString full(std::optional<double> date, const QLocale& locale = QLocale());
QString count(std::int64_t n, const QLocale& locale = QLocale());
// A count and its noun, the noun with an "s" but for one: "2 prompts", "1 prompt".
QString plural(std::int64_t n, const QString& noun);
// A scan's progress: "1,204 of 5,310 files" (grouped as the locale groups).
QString filesRead(std::int64_t read, std::int64_t total, const QLocale& locale = QLocale());
QString model(const QString& id);
// A rectangle as the diagnostics write it: "(x, y, width, height)".
QString rect(const QRect& r);

}  // namespace corvane::Fmt
