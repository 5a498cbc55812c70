/*
 * Gathers the figures for three views by choosing time windows and handing the sessions to
 * `UsageEngine`. `usage` and `overview` first flatten the per-agent lists with `joined`, while
 * `panel` takes sessions already in one sequence. Sessions are passed around as pointers and not
 * copied, so the caller's sessions must outlive the work, and also the `recent` list that
 * `overview` returns.
 */
#include "Ludrel/Usage/UsageAggregates.h"

#include <algorithm>
#include <future>

namespace ludrel::UsageAggregates {

namespace {

std::vector<const SessionSummary*> joined(const AgentLists& lists) {
    size_t n = 0;
    for (const auto& l : lists) n += l.size();
    std::vector<const SessionSummary*> all;
    all.reserve(n);
    for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
    return all;
}

bool qualifiesAsRecent(const SessionSummary& s) {
    return !s.isProgrammatic && (s.promptCount != 0 || s.messageCount != 0 || s.hasCustomTitle());
}

}  // namespace

std::string UsageRange::key() const { return kind == Kind::last24h ? "24h" : std::to_string(dayCount) + "d"; }

Window window(UsageRange range, double now, const Calendar& calendar) {
    // The current hour counts as one of the 24 slots: at 14:20 the window starts at 15:00 the day
    // before.
    if (range.kind == UsageRange::Kind::last24h)
        return {calendar.startOfHour(now) - 23 * 3600.0, UsageEngine::Bucket::hour};
    // Today counts as one of the days, so 7 gives an offset of -6; a count below 1 is treated as
    // 1, which is today alone.
    return {calendar.startOfDay(now, 1 - std::max(range.dayCount, 1)), UsageEngine::Bucket::day};
}

UsageData usage(const AgentLists& lists, UsageRange range, double now, const Calendar& calendar,
                const PricingTable& pricing) {
    const auto all = joined(lists);
    const Window w = window(range, now, calendar);
    UsageData d;
    // A year of a heavy user's buckets takes each pass a good part of a second: the passes that do
    // not need each other run side by side, each with its own memos, over the same unchanged lists.
    auto side = [](auto pass) { return std::async(std::launch::async, std::move(pass)); };
    // The passes borrow `all` and `w` by reference. A future from `std::async` waits in its
    // destructor, and these are declared after what they borrow, so even when something below
    // throws, the passes end before that data goes.
    auto totals = side([&] { return UsageEngine::totals(all, w.start, pricing); });
    auto month = side([&] { return UsageEngine::totals(all, calendar.startOfMonth(now), pricing); });
    auto daily = side([&] { return UsageEngine::series(all, w.start, w.bucket, calendar, pricing); });
    auto projects = side([&] {
        auto ranked = UsageEngine::byProject(all, w.start, pricing);
        if (ranked.size() > topProjects) ranked.resize(topProjects);
        return ranked;
    });
    auto heat = side([&] { return UsageEngine::heatGrid(all, now, calendar); });
    auto punch = side([&] { return UsageEngine::punchcard(all, w.start, calendar); });
    // Runs on the calling thread because `modelDaily` needs the top names from this result.
    d.models = UsageEngine::byModel(all, w.start, pricing);
    std::set<std::string> top;
    for (size_t i = 0; i < d.models.size() && i < topModels; ++i) top.insert(d.models[i].name);
    d.modelDaily = UsageEngine::modelDaily(all, w.start, top, w.bucket, calendar, pricing);
    // `get` waits for its pass and rethrows here whatever the pass threw.
    d.totals = totals.get();
    d.month = month.get();
    d.daily = daily.get();
    d.projects = projects.get();
    d.heat = heat.get();
    d.punch = punch.get();
    return d;
}

PanelData panel(UsageEngine::Sessions sessions, double now, const Calendar& calendar, const PricingTable& pricing) {
    PanelData p;
    p.today = UsageEngine::totals(sessions, calendar.startOfDay(now), pricing);
    p.month = UsageEngine::totals(sessions, calendar.startOfMonth(now), pricing);
    p.days7 = UsageEngine::series(sessions, calendar.startOfDay(now, -6), UsageEngine::Bucket::day, calendar, pricing);
    p.block = UsageEngine::currentBlock(sessions, now, calendar, pricing);
    return p;
}

OverviewData overview(const AgentLists& lists, double now, const Calendar& calendar, const PricingTable& pricing) {
    const auto all = joined(lists);
    // 604800 seconds is a rolling seven days back from this moment, whereas `today` and `daily30`
    // start at a midnight.
    const double weekStart = now - 604800;
    OverviewData o;
    o.today = UsageEngine::totals(all, calendar.startOfDay(now), pricing);
    o.week = UsageEngine::totals(all, weekStart, pricing);
    o.daily30 = UsageEngine::series(all, calendar.startOfDay(now, -29), UsageEngine::Bucket::day, calendar, pricing);
    o.byAgent7 = UsageEngine::byAgent(all, weekStart, pricing);
    // No list can supply more than `recentCount` of the final entries, so taking that many from
    // each is enough. Because the scan stops early, the result is the newest overall only if each
    // list comes newest first.
    for (const auto& list : lists) {
        size_t taken = 0;
        for (const SessionSummary* s : list) {
            if (taken == recentCount) break;
            if (!qualifiesAsRecent(*s)) continue;
            o.recent.push_back(s);
            ++taken;
        }
    }
    // Sessions without an update time sort last, and equal times keep the order of the lists.
    std::stable_sort(o.recent.begin(), o.recent.end(), [](const SessionSummary* a, const SessionSummary* b) {
        const double ta = a->updatedAt.value_or(-1e300), tb = b->updatedAt.value_or(-1e300);
        return ta > tb;
    });
    if (o.recent.size() > recentCount) o.recent.resize(recentCount);
    return o;
}

}  // namespace ludrel::UsageAggregates
