/*
 * Turns raw numbers and epoch seconds into short display text. The compact figures pick a unit by
 * magnitude and go through fmt, which ignores the locale, while dates, times and grouped counts go
 * through QLocale. The axis formatters take their unit from the top of the axis instead of from
 * the value. Date functions answer a missing date first, then convert to local time; the medium
 * date pattern is the base for the date with a time and for the date without a year.
 */
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/QtString.h"

#include "Ludrel/Usage/ModelName.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace corvane::Fmt {
namespace {

// Integer part of a non-negative seconds value; NaN counts as 0 and huge values are capped so that the
// integer arithmetic below stays defined.
std::int64_t wholeSeconds(double s) {
    if (std::isnan(s) || s <= 0) return 0;
    if (s >= 9.0e15) return std::int64_t(9.0e15);
    return std::int64_t(s);
}

std::int64_t roundHalfAway(double x) {
    if (!std::isfinite(x)) return 0;
    double r = std::round(x);  // std::round rounds halves away from zero
    // 9.0e18 lies just under the 64-bit limit of about 9.22e18, so the cast below never sees a
    // value it cannot hold.
    if (r >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.0e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(r);
}

QDateTime local(double seconds) {
    // Floor, not truncation, so that times before 1970 also round to the earlier millisecond.
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(seconds * 1000.0)), Qt::LocalTime);
}

}  // namespace

// The first threshold reached wins, so the order must stay descending. Precision drops once a unit
// has three whole digits: 12,345,678 reads "12.35M" but 123,456,789 reads "123M". Counts under
// 1000, negative ones included, are written in full.
QString tokens(std::int64_t n) {
    double d = double(n);
    if (n >= 1'000'000'000'000) return q(fmt::format("{:.2f}T", d / 1e12));
    if (n >= 100'000'000'000) return q(fmt::format("{:.0f}B", d / 1e9));
    if (n >= 1'000'000'000) return q(fmt::format("{:.2f}B", d / 1e9));
    if (n >= 100'000'000) return q(fmt::format("{:.0f}M", d / 1e6));
    if (n >= 1'000'000) return q(fmt::format("{:.2f}M", d / 1e6));
    if (n >= 100'000) return q(fmt::format("{:.0f}k", d / 1e3));
    if (n >= 1000) return q(fmt::format("{:.1f}k", d / 1e3));
    return QString::number(n);
}

// NaN, zero and negative amounts read "$0", while a tiny positive one stays visible as "<$0.01".
// Cents show below $10 only, and 1234 reads "$1.2k".
QString money(double x) {
    if (std::isnan(x) || x <= 0) return QStringLiteral("$0");
    if (x < 0.01) return QStringLiteral("<$0.01");
    if (x < 10) return q(fmt::format("${:.2f}", x));
    if (x < 1000) return q(fmt::format("${:.0f}", x));
    return q(fmt::format("${:.1f}k", x / 1000));
}

// At most two units are shown and the rest is cut off, not rounded: 3725 s gives h = 1 and m = 62
// % 60 = 2, so "1h 2m". A zero second unit is dropped.
QString duration(double s) {
    std::int64_t t = wholeSeconds(s);
    if (t <= 59) return QStringLiteral("%1s").arg(t);
    if (t <= 3599) return QStringLiteral("%1m").arg(t / 60);
    if (t <= 86399) {
        std::int64_t h = t / 3600, m = (t / 60) % 60;
        return m == 0 ? QStringLiteral("%1h").arg(h) : QStringLiteral("%1h %2m").arg(h).arg(m);
    }
    std::int64_t d = t / 86400, h = (t / 3600) % 24;
    return h == 0 ? QStringLiteral("%1d").arg(d) : QStringLiteral("%1d %2h").arg(d).arg(h);
}

namespace {

// The decimals an axis label needs beyond `base` (at most two in all) so that each of the four steps up
// to `top` reads exactly, in units of `unit`.
int axisDecimals(double top, double unit, int base) {
    // For a top of 150M in millions the step is 37.5, so a base of 0 grows to 1 decimal; for 120M
    // it is 30 and stays at 0. The tolerance absorbs binary rounding in the product.
    const double step = top / 4 / unit;
    int d = base;
    while (d < 2 && std::abs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) > 1e-6) ++d;
    return d;
}

QString fixed(double x, int decimals) { return q(fmt::format("{:.{}f}", x, decimals)); }

}  // namespace

QString tokensAxis(double value, double top) {
    // Written as a negated comparison so that NaN is caught as well.
    if (!(value > 0)) return QStringLiteral("0");
    struct Unit {
        double from, divisor;
        const char* suffix;
        int decimals;
    };
    // Mirrors the thresholds and decimals of tokens(), largest first because the first match is
    // taken. The threshold and the divisor differ where a unit loses its decimals, as at 1e11,
    // which still divides by 1e9.
    static constexpr Unit units[] = {{1e12, 1e12, "T", 2}, {1e11, 1e9, "B", 0}, {1e9, 1e9, "B", 2}, {1e8, 1e6, "M", 0},
                                     {1e6, 1e6, "M", 2},   {1e5, 1e3, "k", 0},  {1e3, 1e3, "k", 1}};
    for (const Unit& u : units)
        if (top >= u.from) return fixed(value / u.divisor, axisDecimals(top, u.divisor, u.decimals)) + QLatin1String(u.suffix);
    return fixed(value, axisDecimals(top, 1, 0));
}

QString moneyAxis(double value, double top) {
    if (!(value > 0)) return QStringLiteral("$0");
    if (top >= 1000) return QLatin1Char('$') + fixed(value / 1000, axisDecimals(top, 1000, 1)) + QLatin1Char('k');
    // A top of 10 gives steps of 2.5, so its labels take one decimal, as in "$2.5".
    return QLatin1Char('$') + fixed(value, axisDecimals(top, 1, top < 10 ? 2 : 0));
}

QString durationAxis(double seconds, double top) {
    // The unit follows the top alone: with a top of 7200 s the step is half an hour, and 1800 s
    // reads "0.5h".
    const double unit = top < 60 ? 1 : top < 3600 ? 60 : 3600;
    const QLatin1Char suffix(unit == 1 ? 's' : unit == 60 ? 'm' : 'h');
    if (!(seconds > 0)) return QStringLiteral("0") + suffix;
    return fixed(seconds / unit, axisDecimals(top, unit, 0)) + suffix;
}

QString hours(std::int64_t ms) {
    double h = double(ms) / 3'600'000.0;
    if (h < 1) return QStringLiteral("%1m").arg(roundHalfAway(double(ms) / 60'000.0));
    return q(h < 100 ? fmt::format("{:.1f}h", h) : fmt::format("{:.0f}h", h));
}

// Halves round away from zero, so 12.5 reads "13%"; a NaN or infinite value reads "0%".
QString percent(double x) { return QStringLiteral("%1%").arg(roundHalfAway(x)); }

QString relative(std::optional<double> date, double now) {
    if (!date) return QString::fromUtf8(kMissing);
    double x = now - *date;
    if (std::isnan(x)) return QString::fromUtf8(kMissing);
    // A date up to a minute ahead falls through to "just now"; beyond that it counts as future.
    if (x < -60) return QStringLiteral("in ") + duration(-x);
    if (x < 45) return QStringLiteral("just now");
    // Minutes are rounded but hours are cut: 90 s reads "2m ago", 7100 s reads "1h ago".
    if (x < 3600) return QStringLiteral("%1m ago").arg(std::max<std::int64_t>(1, roundHalfAway(x / 60)));
    if (x < 86400) return QStringLiteral("%1h ago").arg(std::int64_t(x / 3600));
    // Days here are spans of 24 hours, not calendar dates, and months and years are taken as 30
    // and 365 days: 45 days reads "1mo ago".
    std::int64_t d = wholeSeconds(x / 86400);
    if (d == 1) return QStringLiteral("yesterday");
    if (d <= 29) return QStringLiteral("%1 days ago").arg(d);
    if (d <= 364) return QStringLiteral("%1mo ago").arg(d / 30);
    return QStringLiteral("%1y ago").arg(d / 365);
}

QString countdown(std::optional<double> date, double now) {
    if (!date) return QString::fromUtf8(kMissing);
    double r = *date - now;
    if (!(r > 0)) return QStringLiteral("now");
    return duration(r);
}

QString ageDays(std::optional<double> date, double now) {
    if (!date) return QString::fromUtf8(kMissing);
    // Counts calendar days in local time, unlike relative(): something from 23:00 is already "1
    // day old" at 01:00.
    QDate from = local(*date).date(), to = local(now).date();
    std::int64_t d = (from.isValid() && to.isValid()) ? from.daysTo(to) : 0;
    return d == 1 ? QStringLiteral("1 day old") : QStringLiteral("%1 days old").arg(d);
}

QString day(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    // The order is fixed here; the locale supplies the month's name, not the arrangement as in
    // mediumDate().
    return locale.toString(local(*date), QStringLiteral("d MMM yyyy"));
}

QString time(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    return locale.toString(local(*date).time(), QLocale::ShortFormat);
}

namespace {
// The locale's long date without its weekday, with the month abbreviated and the day and year in
// default digits: Qt has no medium date style, and the long one carries the locale's order and words.
QString mediumDatePattern(const QLocale& locale) {
    // The lookarounds keep each pattern to a run of the exact length, so a lone d for the day is
    // not taken for a weekday. "dddd, MMMM d, yyyy" loses "dddd, " and becomes "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("[,\\s]*(?<!d)d{3,4}(?!d)[,.\\s]*"));
    static const QRegularExpression month(QStringLiteral("M{4}"));
    static const QRegularExpression paddedDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.replace(weekday, QStringLiteral(" "));
    pattern.replace(month, QStringLiteral("MMM"));
    pattern.replace(paddedDay, QStringLiteral("d"));
    pattern.replace(shortYear, QStringLiteral("yyyy"));
    // Collapses the blanks that the removed weekday leaves at the ends or in the middle.
    return pattern.simplified();
}
}  // namespace

QString mediumDate(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    return locale.toString(local(*date).date(), mediumDatePattern(locale));
}

QString dayMonth(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    // The year with the separators around it (the "年" that follows it in Japanese and Chinese).
    static const QRegularExpression year(QString::fromUtf8("[,\\s]*y+[.,\\s\u5E74]*"));
    QString pattern = mediumDatePattern(locale);
    // "MMM d, yyyy" loses ", yyyy" with its comma, leaving "MMM d" once trimmed.
    pattern.replace(year, QStringLiteral(" "));
    return locale.toString(local(*date).date(), pattern.simplified());
}

QString full(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    return mediumDate(date, locale) + QStringLiteral(", ") + locale.toString(local(*date).time(), QLocale::ShortFormat);
}

QString count(std::int64_t n, const QLocale& locale) {
    QString s = locale.toString(qlonglong(n));
    return s.isEmpty() ? QString::number(n) : s;
}

QString plural(std::int64_t n, const QString& noun) {
    // The number is not grouped, unlike count(), and zero takes the "s".
    return QString::number(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

QString filesRead(std::int64_t read, std::int64_t total, const QLocale& locale) {
    // The number read is capped at the total, so progress never shows more files than there are.
    return count(std::min(read, total), locale) + QStringLiteral(" of ") + count(total, locale) +
           (total == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString model(const QString& id) { return QString::fromStdString(ludrel::modelDisplayName(id.toStdString())); }

QString rect(const QRect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace corvane::Fmt
