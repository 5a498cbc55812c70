/*
 * Turns a session's summary, transcript and cost into values ready to display, with labels,
 * symbols and formatted text already in place. No function keeps state, so they can be called in
 * any order and again whenever the data changes. Token counts go through the saturating `add`;
 * `tokenTotal` builds on it and is the common denominator of the token shares, the bar widths and
 * the order of the model rows. Missing data becomes an empty optional, an empty list or the
 * missing mark, and zero totals are kept out of every division.
 */
#include "Corvane/Store/SessionInsights.h"

#include <algorithm>
#include <QDateTime>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/QtString.h"
#include "Ludrel/Util/Dates.h"

namespace corvane::SessionInsights {

namespace {

// A sum can only overflow when both numbers have the same sign, so the sign of `b` alone tells
// which limit to return. The largest value plus 1 stays the largest value instead of wrapping to a
// negative count.
int64_t add(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return out;
}

// Reasoning is summed in its own field although `tokenTotal` leaves it out, so the combined usage
// handed to the price table is complete.
void addInto(ludrel::TokenUsage& into, const ludrel::TokenUsage& u) {
    into.input = add(into.input, u.input);
    into.output = add(into.output, u.output);
    into.cacheRead = add(into.cacheRead, u.cacheRead);
    into.cacheWrite = add(into.cacheWrite, u.cacheWrite);
    into.reasoning = add(into.reasoning, u.reasoning);
}

}  // namespace

int64_t tokenTotal(const ludrel::TokenUsage& u) { return add(add(add(u.input, u.output), u.cacheRead), u.cacheWrite); }

// A `whole` of zero or less gives "0%" rather than a division by zero. 1 of 300 is 0.0033 and
// reads "<1%", so a small share doesn't look like none; 1 of 8 is 12.5 percent and reads "12%".
QString shareText(double part, double whole) {
    const double share = whole > 0 ? part / whole : 0;
    if (share > 0 && share < 0.005) return QStringLiteral("<1%");
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f%%", share * 100);
    return QString::fromLatin1(buffer);
}

// An unknown cost keeps the API-equivalent label and shows the missing mark as its value. A
// partial cost looks like a full one here; `unpricedNote` supplies the warning.
Tile costTile(const std::optional<ludrel::SessionCost>& cost) {
    if (!cost) return {QStringLiteral("Cost (API-equiv.)"), QStringLiteral("dollarsign.circle"), QString::fromUtf8(Fmt::kMissing)};
    return {cost->estimated ? QStringLiteral("Cost (API-equiv.)") : QStringLiteral("Cost (recorded)"), QStringLiteral("dollarsign.circle"),
            Fmt::money(cost->usd)};
}

std::optional<QString> unpricedNote(const std::optional<ludrel::SessionCost>& cost) {
    if (!cost || !cost->partial) return std::nullopt;
    return QStringLiteral("Some models of this session have no price, so the cost leaves them out.");
}

// Active time and span are held in milliseconds while the formatter is given seconds, hence the
// division, done in floating point so that fractions of a second survive.
std::vector<Tile> tiles(const ludrel::SessionSummary& s, const std::optional<ludrel::SessionCost>& cost, const QLocale& locale) {
    return {{QStringLiteral("Tokens"), QStringLiteral("number"), Fmt::tokens(tokenTotal(s.tokens))},
            costTile(cost),
            {QStringLiteral("Active"), QStringLiteral("waveform.path.ecg"), Fmt::duration(double(s.activeMs) / 1000)},
            {QStringLiteral("Span"), QStringLiteral("hourglass"), Fmt::duration(double(s.spanMs()) / 1000)},
            {QStringLiteral("Model calls"), QStringLiteral("cpu"), Fmt::count(s.requests, locale)},
            {QStringLiteral("Tool calls"), QStringLiteral("wrench.and.screwdriver"), Fmt::count(s.toolCallCount, locale)}};
}

std::vector<Kind> tokenKinds(const ludrel::TokenUsage& u) {
    // At least 1, so a session without tokens yields four rows of "0%" instead of dividing by
    // zero.
    const double divisor = std::max<double>(1, double(tokenTotal(u)));
    // The order here must match the labels below and the numbering of `Segment::kind`, which
    // `tokenBar` fills from the same order.
    const int64_t counts[] = {u.input, u.output, u.cacheRead, u.cacheWrite};
    const char* labels[] = {"Input", "Output", "Cache read", "Cache write"};
    std::vector<Kind> out;
    for (int i = 0; i < 4; ++i) out.push_back({QString::fromLatin1(labels[i]), counts[i], shareText(double(counts[i]), divisor)});
    return out;
}

std::vector<Segment> tokenBar(const ludrel::TokenUsage& u, double innerWidth) {
    const double divisor = std::max<double>(1, double(tokenTotal(u)));
    const int64_t counts[] = {u.input, u.output, u.cacheRead, u.cacheWrite};
    std::vector<int> kept;
    for (int i = 0; i < 4; ++i)
        if (double(counts[i]) / divisor >= 0.005) kept.push_back(i);
    std::vector<Segment> out;
    // A gap of 2 lies between neighbouring segments, so n segments leave the width less 2(n-1).
    // Taking at least 1 before subtracting keeps the unsigned size from wrapping when nothing was
    // kept. With a width of 200 and counts 900 and 100, room is 198 and the segments are 178.2 and
    // 19.8 wide.
    const double room = innerWidth - 2.0 * double(std::max<size_t>(kept.size(), 1) - 1);
    for (int i : kept) out.push_back({i, std::max(2.0, room * double(counts[i]) / divisor)});
    return out;
}

std::optional<QString> reasoningNote(const ludrel::TokenUsage& u) {
    if (u.reasoning <= 0) return std::nullopt;
    return QStringLiteral("Includes ") + Fmt::tokens(u.reasoning) + QStringLiteral(" reasoning tokens (part of output).");
}

std::vector<Point> contextSeries(const ludrel::Transcript& transcript) {
    std::vector<Point> out;
    for (const ludrel::TranscriptItem& item : transcript.items) {
        if (!item.tokens || !item.timestamp) continue;
        out.push_back({item.id, *item.timestamp, tokenTotal(*item.tokens)});
    }
    return out;
}

// Tries the steps from small to large and returns the marks of the first one that yields no more
// than `most`. From 10:07 to 11:00 with `most` 5, ten minutes would give six marks (10:10 to
// 11:00), so fifteen minutes wins with 10:15, 10:30, 10:45 and 11:00.
std::vector<TimeTick> timeTicks(double t0, double t1, int most, const QLocale& locale) {
    if (!std::isfinite(t0) || !std::isfinite(t1) || t1 < t0 || most < 1) return {};
    // Past 2^53 seconds whole steps no longer add up; no transcript lives there.
    if (std::fabs(t0) > 1e15 || std::fabs(t1) > 1e15) return {};
    constexpr double minute = 60, hour = 3600, day = 86400;
    static constexpr double steps[] = {1,          2,          5,         10,        15,        30,
                                       minute,     2 * minute, 5 * minute, 10 * minute, 15 * minute, 30 * minute,
                                       hour,       2 * hour,   3 * hour,   6 * hour,    12 * hour,   day,
                                       2 * day,    7 * day,    14 * day,   30 * day};
    const ludrel::Calendar calendar = ludrel::Calendar::current();
    for (double step : steps) {
        // A span longer than `most` + 1 steps holds more than `most` marks wherever they fall, so
        // such a step is passed over without building its list.
        if ((t1 - t0) / step > double(most) + 1) continue;
        // Round times of the wall clock: within the hour for short steps, within the day for hours, and
        // whole days counted from the first day's start.
        std::vector<double> times;
        if (step < day) {
            const double base = step < hour ? calendar.startOfHour(t0) : calendar.startOfDay(t0);
            // Rounding up gives the first multiple of the step that isn't before `t0`. The loop
            // may collect one mark more than `most`; that extra one is how the check below sees
            // that the step is too small.
            for (double t = base + std::ceil((t0 - base) / step) * step; t <= t1 && times.size() <= size_t(most); t += step)
                times.push_back(t);
        } else {
            const auto days = int64_t(step / day);
            for (int64_t k = 0; times.size() <= size_t(most); k += days) {
                // Each day's start is asked of the calendar instead of adding 86400 seconds,
                // because a day on which the clocks change is 23 or 25 hours long. The first one
                // usually lies before `t0` and is then left out.
                const double t = calendar.startOfDay(t0, k);
                if (t > t1) break;
                if (t >= t0) times.push_back(t);
            }
        }
        if (times.size() > size_t(most)) continue;
        std::vector<TimeTick> out;
        for (double t : times) {
            out.push_back({t, step < day ? Fmt::time(t, locale) : Fmt::dayMonth(t, locale)});
        }
        return out;
    }
    return {};
}

// The map is ordered by name and the sort is stable, so models with equal totals stay in name
// order. A model that has calls but no usage bucket gets no row.
std::vector<ModelRow> modelRows(const ludrel::SessionSummary& s, const ludrel::PricingTable* pricing) {
    std::map<std::string, ludrel::TokenUsage> byModel;
    for (const ludrel::UsageBucket& b : s.usage) addInto(byModel[b.model], b.tokens);
    std::vector<ModelRow> out;
    for (const auto& [name, usage] : byModel) {
        ModelRow row;
        row.name = name;
        auto calls = s.models.find(name);
        row.calls = calls == s.models.end() ? 0 : calls->second;
        row.total = tokenTotal(usage);
        // Priced once on the summed tokens of the model. Without a table the cost stays empty,
        // which is different from a cost of zero.
        if (pricing) row.cost = pricing->cost(usage, name);
        out.push_back(std::move(row));
    }
    std::stable_sort(out.begin(), out.end(), [](const ModelRow& a, const ModelRow& b) { return a.total > b.total; });
    return out;
}

std::optional<QString> webLine(const ludrel::SessionSummary& s) {
    // The sum only decides whether there is anything to tell; the line then shows both counts,
    // even if one is zero.
    if (add(s.webSearches, s.webFetches) < 1) return std::nullopt;
    return QString::number(s.webSearches) + QStringLiteral(" web searches · ") + QString::number(s.webFetches) +
           QStringLiteral(" web fetches");
}

// Bar lengths and percentages have different bases: with counts 30 and 10 the fractions are 1 and
// 0.33, while the shares are 75% and 25%.
Tools tools(const ludrel::SessionSummary& s, const QLocale& locale) {
    std::vector<std::pair<std::string, int64_t>> pairs(s.toolCounts.begin(), s.toolCounts.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    int64_t all = 0;
    // Runs over all tools, including those past the twelfth, so the shown shares needn't add up to
    // 100%.
    for (const auto& p : pairs) all = add(all, p.second);
    const double whole = std::max<double>(1, double(all));
    const size_t shown = std::min<size_t>(pairs.size(), 12);
    const double scale = shown ? std::max<double>(1, double(pairs[0].second)) : 1;
    Tools out;
    int64_t shownCalls = 0;
    for (size_t i = 0; i < shown; ++i) {
        const auto& [name, count] = pairs[i];
        out.rows.push_back({name, count, std::clamp(double(count) / scale, 0.0, 1.0), shareText(double(count), whole)});
        shownCalls = add(shownCalls, count);
    }
    if (pairs.size() > 12)
        out.more = QString::number(pairs.size() - 12) + QStringLiteral(" more tools, ") + Fmt::count(all - shownCalls, locale) +
                   QStringLiteral(" calls");
    // The header's figures come from the summary's own counters, not from the sum over the tools.
    out.header = Fmt::count(s.toolCallCount, locale) + QStringLiteral(" calls · ") + QString::number(s.toolErrorCount) +
                 QStringLiteral(" errors");
    return out;
}

// The project row is present even without a folder, with the missing mark as its value; account,
// branch, source and agent version are left out when absent. Extras follow last, in the order the
// summary holds them.
std::vector<Detail> details(const ludrel::SessionSummary& s, const std::optional<QString>& account) {
    const QString missing = QString::fromUtf8(Fmt::kMissing);
    std::vector<Detail> out{{QStringLiteral("Session ID"), q(s.nativeID())}};
    if (account) out.push_back({QStringLiteral("Account"), *account});
    out.push_back({QStringLiteral("Started"), Fmt::full(s.createdAt)});
    out.push_back({QStringLiteral("Last activity"), Fmt::full(s.updatedAt)});
    out.push_back({QStringLiteral("Project"), s.cwd ? q(*s.cwd) : missing});
    if (s.gitBranch) out.push_back({QStringLiteral("Branch"), q(*s.gitBranch)});
    if (s.source) out.push_back({QStringLiteral("Source"), q(*s.source)});
    if (s.agentVersion) out.push_back({QStringLiteral("Agent version"), q(*s.agentVersion)});
    out.push_back({QStringLiteral("Transcript"), q(s.storage.path)});
    out.push_back({QStringLiteral("Size"), byteCount(s.sizeBytes)});
    for (const auto& [key, value] : s.extras) out.push_back({q(key), q(value)});
    return out;
}

QString byteCount(int64_t bytes) {
    if (bytes < 1000) return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    int unit = -1;
    // The limit is 999.95, not 1000, because one decimal would round anything from there up to
    // "1000.0". 999,950,000 bytes thus becomes "1 GB" instead of "1000 MB". The bound on `unit`
    // keeps the index inside the table.
    while (value >= 999.95 && unit < 5) {
        value /= 1000;
        ++unit;
    }
    char buffer[32];
    // Whole numbers of kilobytes, one decimal from megabytes on, as file sizes are usually written.
    if (unit == 0) std::snprintf(buffer, sizeof buffer, "%.0f %s", value, units[unit]);
    else std::snprintf(buffer, sizeof buffer, "%.1f %s", value, units[unit]);
    QString text = QString::fromLatin1(buffer);
    // Drops an empty decimal, so "2.0 MB" reads "2 MB"; the trailing space in the pattern ties the
    // match to the end of the number.
    text.replace(QStringLiteral(".0 "), QStringLiteral(" "));
    return text;
}

}  // namespace corvane::SessionInsights
