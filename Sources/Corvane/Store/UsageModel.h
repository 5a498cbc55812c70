#pragma once
// What the Usage screen reads and may do: the figures of the chosen period as the usage cache holds
// them, the screen's four choices (period, grouping, measure, hovered bar), and the rules that turn
// figures into what the cards say.

#include <QColor>
#include <QString>
#include <string>
#include <optional>
#include <vector>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Usage/UsageAggregates.h"

namespace corvane {

class UsageModel {
public:
    enum class RangeOption { h24, d7, d30, d90, y1 };
    enum class GroupBy { agent, model };
    enum class Metric { tokens, cost };

    struct Snapshot {
        // The chosen period's figures; while those are not computed yet, another period's the cache
        // holds, or empty figures. Never null.
        const ludrel::UsageAggregates::UsageData* shown = nullptr;
        bool loading = true;
        RangeOption range = RangeOption::d30;
        GroupBy group = GroupBy::agent;
        Metric metric = Metric::tokens;
        std::optional<double> hoveredBar;  // start of the hovered bucket of the daily chart
        double monthPace = 0;              // this month's cost extrapolated to the whole month
        double now = 0;                    // the app clock the figures were asked at
        // The installed agents, in the sidebar's order: the order of the chart's series.
        std::vector<ludrel::AgentID> agents;
    };

    virtual ~UsageModel() = default;
    virtual const Snapshot& snapshot() const = 0;
    virtual void setRange(RangeOption range) = 0;
    virtual void setGroupBy(GroupBy group) = 0;
    virtual void setMetric(Metric metric) = 0;
    virtual void setHoveredBar(std::optional<double> start) = 0;
    // On view or hidden: a hidden screen asks the cache for nothing new.
    virtual void setActive(bool active) = 0;

    static constexpr RangeOption ranges[] = {RangeOption::h24, RangeOption::d7, RangeOption::d30, RangeOption::d90,
                                             RangeOption::y1};
    // "24 hours", "7 days", "30 days", "90 days", "1 year".
    static QString title(RangeOption range);
    static ludrel::UsageAggregates::UsageRange analyticsRange(RangeOption range);
    // The month's cost at the rate so far: cost ÷ the day of the month (at least 1) × the month's days.
    static double monthPace(double monthCost, int dayOfMonth, int daysInMonth);

    // The model labels of a chart split by model: by token total, largest first, "Other" last.
    static std::vector<std::string> modelDomain(const std::vector<ludrel::UsageEngine::ModelDay>& entries);
    // One colour per label: eight fixed colours in turn, grey for "Other".
    static std::vector<QColor> modelPalette(const std::vector<std::string>& domain);
};

}  // namespace corvane
