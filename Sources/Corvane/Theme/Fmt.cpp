/*
 * Turns raw numbers, timestamps and model identifiers into the short texts shown on screen. Times
 * are seconds since the epoch, and a missing date becomes kMissing throughout. The relative and
 * countdown texts share duration() for their spans, while the calendar texts go through local()
 * first and then a locale. The size formats test their thresholds in order, so the order of the
 * branches is part of the result. Model names are cleaned of path, bracket and date suffix before
 * a family rule is chosen.
 */
#include "Corvane/Theme/Fmt.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace corvane::Fmt {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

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
    // The 64-bit limit is about 9.22e18, so clamping at 9.0e18 keeps the cast below from
    // overflowing, which would be undefined.
    if (r >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.0e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(r);
}

QDateTime local(double seconds) {
    // Floor keeps the direction of rounding the same before 1970: -0.0005 s becomes -1 ms, where a
    // plain cast would give 0.
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(std::floor(seconds * 1000.0)), Qt::LocalTime);
}

QString capitalisedWord(const QString& w) {
    if (w.isEmpty()) return w;
    return w.left(1).toUpper() + w.mid(1).toLower();
}

// First character of each space-separated word upper case, all other letters lower case.
QString capitalised(const QString& s) {
    QStringList words = s.split(' ');
    for (QString& w : words) w = capitalisedWord(w);
    return words.join(' ');
}

QStringList parts(const QString& s) { return s.split('-', Qt::SkipEmptyParts); }

bool startsWithDigit(const QString& s) { return !s.isEmpty() && s.at(0).isNumber(); }

}  // namespace

QString tokens(std::int64_t n) {
    double d = double(n);
    // Larger units come first and decimals drop as digits grow: 1,234 gives 1.2k, 123,456 gives
    // 123k and 1,234,567 gives 1.23M. Negative counts match no threshold and print as plain
    // digits.
    if (n >= 1'000'000'000'000) return q(fmt::format("{:.2f}T", d / 1e12));
    if (n >= 100'000'000'000) return q(fmt::format("{:.0f}B", d / 1e9));
    if (n >= 1'000'000'000) return q(fmt::format("{:.2f}B", d / 1e9));
    if (n >= 100'000'000) return q(fmt::format("{:.0f}M", d / 1e6));
    if (n >= 1'000'000) return q(fmt::format("{:.2f}M", d / 1e6));
    if (n >= 100'000) return q(fmt::format("{:.0f}k", d / 1e3));
    if (n >= 1000) return q(fmt::format("{:.1f}k", d / 1e3));
    return QString::number(n);
}

QString money(double x) {
    if (std::isnan(x) || x <= 0) return QStringLiteral("$0");
    // Any positive amount stays distinguishable from $0, even below one cent. Further up, 3.456
    // gives $3.46, 45.2 gives $45 and 1,234 gives $1.2k.
    if (x < 0.01) return QStringLiteral("<$0.01");
    if (x < 10) return q(fmt::format("${:.2f}", x));
    if (x < 1000) return q(fmt::format("${:.0f}", x));
    return q(fmt::format("${:.1f}k", x / 1000));
}

QString duration(double s) {
    std::int64_t t = wholeSeconds(s);
    if (t <= 59) return QStringLiteral("%1s").arg(t);
    if (t <= 3599) return QStringLiteral("%1m").arg(t / 60);
    if (t <= 86399) {
        // Smaller units are cut, not rounded, and a zero second unit is left out: 7,380 s gives 2h
        // 3m, 7,200 s gives 2h.
        std::int64_t h = t / 3600, m = (t / 60) % 60;
        return m == 0 ? QStringLiteral("%1h").arg(h) : QStringLiteral("%1h %2m").arg(h).arg(m);
    }
    std::int64_t d = t / 86400, h = (t / 3600) % 24;
    return h == 0 ? QStringLiteral("%1d").arg(d) : QStringLiteral("%1d %2h").arg(d).arg(h);
}

QString hours(std::int64_t ms) {
    double h = double(ms) / 3'600'000.0;
    // Under an hour the value is rounded to minutes, so 90,000 ms, or 1.5 minutes, gives 2m.
    if (h < 1) return QStringLiteral("%1m").arg(roundHalfAway(double(ms) / 60'000.0));
    return q(h < 100 ? fmt::format("{:.1f}h", h) : fmt::format("{:.0f}h", h));
}

QString percent(double x) { return QStringLiteral("%1%").arg(roundHalfAway(x)); }

QString relative(std::optional<double> date, double now) {
    if (!date) return QString::fromUtf8(kMissing);
    double x = now - *date;
    if (std::isnan(x)) return QString::fromUtf8(kMissing);
    // Only dates more than a minute ahead count as future; from there up to 45 seconds past, the
    // text is "just now", which absorbs small clock differences.
    if (x < -60) return QStringLiteral("in ") + duration(-x);
    if (x < 45) return QStringLiteral("just now");
    if (x < 3600) return QStringLiteral("%1m ago").arg(std::max<std::int64_t>(1, roundHalfAway(x / 60)));
    if (x < 86400) return QStringLiteral("%1h ago").arg(std::int64_t(x / 3600));
    // These are elapsed 24-hour spans, not calendar dates as in ageDays: 47 hours still gives 1.
    // Months and years are fixed at 30 and 365 days, so 75 days gives 2mo.
    std::int64_t d = wholeSeconds(x / 86400);
    if (d == 1) return QStringLiteral("yesterday");
    if (d <= 29) return QStringLiteral("%1 days ago").arg(d);
    if (d <= 364) return QStringLiteral("%1mo ago").arg(d / 30);
    return QStringLiteral("%1y ago").arg(d / 365);
}

QString countdown(std::optional<double> date, double now) {
    if (!date) return QString::fromUtf8(kMissing);
    double r = *date - now;
    // Written as a negation so that NaN, for which every comparison is false, also ends up as
    // "now".
    if (!(r > 0)) return QStringLiteral("now");
    return duration(r);
}

QString ageDays(std::optional<double> date, double now) {
    if (!date) return QString::fromUtf8(kMissing);
    QDate from = local(*date).date(), to = local(now).date();
    // Calendar dates are subtracted, so 23:00 to 01:00 the next day counts as 1 day. An invalid
    // date on either side gives 0.
    std::int64_t d = (from.isValid() && to.isValid()) ? from.daysTo(to) : 0;
    return d == 1 ? QStringLiteral("1 day old") : QStringLiteral("%1 days old").arg(d);
}

QString day(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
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
    // The lookarounds pick runs of exactly three or four d, the weekday, and leave the day of the
    // month alone; neighbouring commas and blanks go too. "dddd, MMMM d, yyyy" ends as "MMM d,
    // yyyy".
    static const QRegularExpression weekday(QStringLiteral("[,\\s]*(?<!d)d{3,4}(?!d)[,.\\s]*"));
    static const QRegularExpression month(QStringLiteral("M{4}"));
    static const QRegularExpression paddedDay(QStringLiteral("(?<!d)dd(?!d)"));
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.replace(weekday, QStringLiteral(" "));
    pattern.replace(month, QStringLiteral("MMM"));
    pattern.replace(paddedDay, QStringLiteral("d"));
    pattern.replace(shortYear, QStringLiteral("yyyy"));
    return pattern.simplified();
}
}  // namespace

QString mediumDate(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    return locale.toString(local(*date).date(), mediumDatePattern(locale));
}

QString full(std::optional<double> date, const QLocale& locale) {
    if (!date) return QString::fromUtf8(kMissing);
    return mediumDate(date, locale) + QStringLiteral(", ") + locale.toString(local(*date).time(), QLocale::ShortFormat);
}

QString count(std::int64_t n, const QLocale& locale) {
    QString s = locale.toString(qlonglong(n));
    return s.isEmpty() ? QString::number(n) : s;
}

QString model(const QString& idIn) {
    QString s = idIn;
    // The bracket has to go before the date test below, which looks only at the very end:
    // "x/claude-sonnet-4-5-12345678[a]" becomes "claude-sonnet-4-5" and finally "Sonnet 4.5".
    if (int slash = s.lastIndexOf('/'); slash >= 0) s = s.mid(slash + 1);
    if (int br = s.indexOf('['); br >= 0) s = s.left(br);
    // "-" and eight digits at the very end: a date suffix.
    if (s.size() >= 9 && s.at(s.size() - 9) == '-') {
        bool digits = true;
        for (int i = s.size() - 8; i < s.size(); ++i) digits = digits && s.at(i).isDigit();
        if (digits) s.chop(9);
    }
    QString lower = s.toLower();
    if (lower.startsWith(QStringLiteral("claude-")) || lower.startsWith(QStringLiteral("anthropic.claude"))) {
        QString rest = lower;
        rest.remove(QStringLiteral("anthropic."));
        // Seven characters are "claude-"; with the vendor prefix already removed, both spellings
        // line up here. A bare "claude" leaves no parts and falls back to that word as the family.
        QStringList ps = parts(rest.mid(7));
        static const QStringList families = {"opus", "sonnet", "haiku", "fable", "mythos", "instant"};
        QString family;
        for (const QString& p : ps)
            if (families.contains(p)) {
                family = p;
                break;
            }
        if (family.isEmpty()) family = ps.isEmpty() ? QStringLiteral("claude") : ps.front();
        QStringList version;
        for (const QString& p : ps) {
            // Short runs of digits and dots count as version parts wherever they stand, so
            // "claude-3-5-sonnet" also yields "Sonnet 3.5". The length limit keeps long numbers
            // out.
            bool ok = !p.isEmpty() && p.size() < 5;
            for (QChar c : p) ok = ok && (c.isDigit() || c == '.');
            if (ok) version << p;
        }
        QString out = capitalisedWord(family);
        if (!version.isEmpty()) out += ' ' + version.join('.');
        if (ps.contains(QStringLiteral("thinking"))) out += QStringLiteral(" Thinking");
        return out;
    }
    if (lower.startsWith(QStringLiteral("gpt-"))) {
        QStringList ps = parts(s.mid(4));
        QString out = QStringLiteral("GPT-");
        // The first part stays attached and keeps its case, so "gpt-4o-mini" gives "GPT-4o Mini".
        if (!ps.isEmpty()) out += ps.front();
        for (int i = 1; i < ps.size(); ++i) out += ' ' + capitalised(ps[i]);
        return out;
    }
    if (lower.startsWith(QStringLiteral("gemini-"))) {
        QStringList ps = parts(s.mid(7));
        for (QString& p : ps)
            if (!startsWithDigit(p)) p = capitalised(p);
        return QStringLiteral("Gemini ") + ps.join(' ');
    }
    // Short names such as "o3-mini" are returned with their hyphen and case intact instead of
    // reaching the general rule below.
    if (lower.startsWith('o') && lower.size() <= 8 && lower.size() >= 2 && lower.at(1).isNumber()) return s;
    QStringList ps = parts(s);
    for (QString& p : ps)
        if (!startsWithDigit(p)) p = capitalised(p);
    return ps.join(' ');
}

}  // namespace corvane::Fmt
