/*
 * Turns the usage cache's figures into the snapshot the Usage screen paints, and works out the
 * chart's labels, its colours and the monthly pace. Signals from the cache and the feed all lead
 * to recompute(), which rebuilds the figures and announces them when they differ from the last
 * ones. The setters change one choice in that same snapshot and announce it themselves. The
 * snapshot points at the figures and does not copy them.
 */
#include "Corvane/Store/UsageState.h"

#include <algorithm>
#include <map>

#include "Corvane/Store/SessionFeed.h"
#include "CorvaneTheme/HexColor.h"

namespace corvane {

QString UsageModel::title(RangeOption range) {
    switch (range) {
        case RangeOption::h24: return QStringLiteral("24 hours");
        case RangeOption::d7: return QStringLiteral("7 days");
        case RangeOption::d30: return QStringLiteral("30 days");
        case RangeOption::d90: return QStringLiteral("90 days");
        case RangeOption::y1: return QStringLiteral("1 year");
    }
    return {};
}

ludrel::UsageAggregates::UsageRange UsageModel::analyticsRange(RangeOption range) {
    using R = ludrel::UsageAggregates::UsageRange;
    switch (range) {
        case RangeOption::h24: return R::last24h();
        case RangeOption::d7: return R::days(7);
        case RangeOption::d30: return R::days(30);
        case RangeOption::d90: return R::days(90);
        case RangeOption::y1: return R::days(365);
    }
    return R::days(30);
}

double UsageModel::monthPace(double monthCost, int dayOfMonth, int daysInMonth) {
    // A cost of 12 by day 6 of a 30-day month gives 12 / 6 × 30 = 60. A day below 1 counts as 1,
    // which keeps the divisor above zero; a month length of 0 or less counts as 30.
    return monthCost / std::max(dayOfMonth, 1) * (daysInMonth > 0 ? daysInMonth : 30);
}

std::vector<std::string> UsageModel::modelDomain(const std::vector<ludrel::UsageEngine::ModelDay>& entries) {
    std::map<std::string, int64_t> totals;
    for (const auto& e : entries) totals[e.model] = ludrel::saturatingAdd(totals[e.model], e.tokens);
    std::vector<std::pair<std::string, int64_t>> named(totals.begin(), totals.end());
    // The map hands the names over in sorted order and the stable sort keeps it for equal totals,
    // so ties come out the same way each time.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        const bool ao = a.first == ludrel::UsageEngine::otherModels, bo = b.first == ludrel::UsageEngine::otherModels;
        // With 900 tokens under the catch-all label, 500 for x and 700 for y, the result is y, x,
        // catch-all.
        if (ao != bo) return bo;
        return a.second > b.second;
    });
    std::vector<std::string> out;
    for (auto& [name, tokens] : named) out.push_back(name);
    return out;
}

std::vector<QColor> UsageModel::modelPalette(const std::vector<std::string>& domain) {
    static const QColor colours[] = {hexColor("#6366F1"), hexColor("#0EA5E9"), hexColor("#10B981"), hexColor("#F59E0B"),
                                     hexColor("#EC4899"), hexColor("#8B5CF6"), hexColor("#14B8A6"), hexColor("#F97316")};
    static const QColor other = hexColor("#8E8E93");
    std::vector<QColor> out;
    size_t k = 0;
    // The index moves on for named labels alone, so the catch-all uses up no colour and the ninth
    // named label gets the first colour again.
    for (const auto& label : domain) out.push_back(label == ludrel::UsageEngine::otherModels ? other : colours[k++ % 8]);
    return out;
}

UsageState::UsageState(Analytics& analytics, SessionFeed& feed, QObject* parent)
    : QObject(parent), analytics_(analytics), feed_(feed) {
    // Nothing computed yet: a heat map of no days rather than a year of empty ones.
    empty_.heat.values.clear();
    connect(&analytics_, &Analytics::usageChanged, this, &UsageState::recompute);
    // A new data version, a new hour or day: asking again lets the cache decide whether to compute.
    connect(&feed_, &SessionFeed::dataVersionChanged, this, &UsageState::recompute);
    connect(&feed_, &SessionFeed::nowChanged, this, &UsageState::recompute);
    connect(&feed_, &SessionFeed::installedAgentsChanged, this, &UsageState::recompute);
    recompute();
}

void UsageState::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    // Requests made while hidden started no computation, so coming into view has to ask again.
    if (active_) recompute();
}

void UsageState::recompute() {
    const auto* current = analytics_.usageData(analyticsRange(snapshot_.range), active_);
    const auto* shown = current ? current : analytics_.anyUsageData();
    Snapshot next = snapshot_;
    next.shown = shown ? shown : &empty_;
    // Tells about the chosen period, so it stays true while another period's figures stand in.
    next.loading = current == nullptr;
    const double now = feed_.now();
    const ludrel::Calendar& cal = analytics_.calendar();
    next.monthPace = monthPace(next.shown->month.cost, cal.civil(now).day, cal.daysInMonth(now));
    next.agents = feed_.installedAgents();
    next.now = now;
    // Figures are replaced whole by the cache, so a new pointer is a change; the rest compares.
    const bool same = next.shown == snapshot_.shown && next.loading == snapshot_.loading &&
                      next.monthPace == snapshot_.monthPace && next.agents == snapshot_.agents &&
                      cal.startOfHour(next.now) == cal.startOfHour(snapshot_.now);
    // Stored even when nothing is announced, so `now` moves on within the hour without a repaint.
    snapshot_ = std::move(next);
    if (!same) Q_EMIT changed();
}

void UsageState::setRange(RangeOption range) {
    if (range == snapshot_.range) return;
    snapshot_.range = range;
    snapshot_.hoveredBar.reset();
    recompute();
    // recompute() compares with a snapshot that already holds the new range, so it may see no
    // difference; the choice has to be announced here.
    Q_EMIT changed();
}

void UsageState::setGroupBy(GroupBy group) {
    if (group == snapshot_.group) return;
    snapshot_.group = group;
    snapshot_.hoveredBar.reset();
    Q_EMIT changed();
}

void UsageState::setMetric(Metric metric) {
    if (metric == snapshot_.metric) return;
    snapshot_.metric = metric;
    Q_EMIT changed();
}

void UsageState::setHoveredBar(std::optional<double> start) {
    if (start == snapshot_.hoveredBar) return;
    snapshot_.hoveredBar = start;
    Q_EMIT changed();
}

}  // namespace corvane
