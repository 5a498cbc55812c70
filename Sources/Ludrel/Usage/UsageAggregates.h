#pragma once
// The figures each usage screen gets: which windows, groupings and cut-offs the Usage screen, the
// Overview and an agent's menu-bar card ask of the usage engine, and which sessions the Overview
// lists as recent. Pure functions of the agents' session lists and the present; safe on any thread.

#include "Ludrel/Usage/UsageEngine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ludrel::UsageAggregates {

// The Usage screen's period: the current hour and the 23 before it (by hour), or the current day
// and the days before it (by day).
struct UsageRange {
    enum class Kind { last24h, days };
    Kind kind = Kind::days;
    int dayCount = 30;

    static UsageRange last24h() { return {Kind::last24h, 0}; }
    static UsageRange days(int n) { return {Kind::days, n}; }
    // "24h" or "<n>d": the range's cache key.
    std::string key() const;
    bool operator==(const UsageRange&) const = default;
    bool operator<(const UsageRange& o) const { return key() < o.key(); }
};

// The first moment a range counts from, and how it is bucketed.
struct Window {
    double start = 0;
    UsageEngine::Bucket bucket = UsageEngine::Bucket::day;
};
Window window(UsageRange range, double now, const Calendar& calendar);

struct UsageData {
    UsageEngine::Totals totals;
    UsageEngine::Totals month;  // the current calendar month
    std::vector<UsageEngine::DayPoint> daily;
    std::vector<UsageEngine::ModelDay> modelDaily;  // the six leading models, the rest "Other"
    std::vector<UsageEngine::Ranked> models;        // all, most tokens first
    std::vector<UsageEngine::Ranked> projects;      // at most 8
    UsageEngine::HeatGrid heat;                     // the year up to this week, whatever the range
    UsageEngine::Punch punch = UsageEngine::emptyPunch;
};

struct PanelData {
    UsageEngine::Totals today;
    UsageEngine::Totals month;
    std::vector<UsageEngine::DayPoint> days7;
    std::optional<UsageEngine::Block> block;
};

struct OverviewData {
    UsageEngine::Totals today;
    UsageEngine::Totals week;  // the last 7 × 24 hours from now
    std::vector<UsageEngine::DayPoint> daily30;
    std::map<AgentID, UsageEngine::Totals> byAgent7;
    // At most 8, newest first: sessions with prompts, messages or a custom title, not programmatic.
    std::vector<const SessionSummary*> recent;
};

// One list per agent, in the installed agents' order, each newest first as the stores keep them.
using AgentLists = std::vector<UsageEngine::Sessions>;

inline constexpr size_t topModels = 6;
inline constexpr size_t topProjects = 8;
inline constexpr size_t recentCount = 8;

UsageData usage(const AgentLists& lists, UsageRange range, double now, const Calendar& calendar,
                const PricingTable& pricing);
PanelData panel(UsageEngine::Sessions sessions, double now, const Calendar& calendar, const PricingTable& pricing);
OverviewData overview(const AgentLists& lists, double now, const Calendar& calendar, const PricingTable& pricing);

}  // namespace ludrel::UsageAggregates
