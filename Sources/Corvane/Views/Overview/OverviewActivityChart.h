#pragma once
// The Overview's "Last 30 days" chart: one bar per day, one coloured segment per agent, measuring
// tokens, cost or active time, with the hover read-out of the hovered day (which fades the others).
// Painted in one pass; the metric and the hovered day are the screen's state, reported to the model.

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

#include "Corvane/Store/OverviewModel.h"

namespace corvane {

class StackedBarHover;

class OverviewActivityChart final : public QWidget {
public:
    static constexpr double chartHeight = 210;
    static constexpr double emptyHeight = 180;

    struct Series {
        std::optional<ludrel::AgentID> agent;  // always named where a series is made
        QString name;  // the agent's short name
        QColor color;  // its brand colour
        std::vector<double> values;  // one per day
    };
    struct Bars {
        std::vector<double> days;  // starts of the 30 days up to today's, one bar each
        std::vector<Series> series;  // installed agents with a point, in order
        double maxTotal = 0;
    };
    // One slot per day of the 30 ending on `now`'s day, whether it has points or not (so a single day
    // of use is one bar among thirty, not one bar the width of the chart); empty without points.
    static Bars bars(const std::vector<ludrel::UsageEngine::DayPoint>& points, const std::vector<ludrel::AgentID>& agents,
                     OverviewModel::ActivityMetric metric, double now);
    // The hovered day's read-out rows: the series from the last to the first, those above zero.
    static std::vector<std::pair<QString, double>> readOutRows(const Bars& bars, double day);

    explicit OverviewActivityChart(OverviewModel& model, QWidget* parent = nullptr);
    void refresh();
    // True while the chart tells the model of a newly hovered day: the screen's refresh that follows
    // need only call `hoverMoved`, as nothing else of the snapshot changed.
    bool reportingHover() const { return reportingHover_; }
    // Repaints the columns of the day that was hovered and of the one that is (the whole plot when
    // the fade comes or goes); the read-out card repaints its own old and new places.
    void hoverMoved();
    // The strip of the chart a day's bar stands in, from the top to the bottom, whole pixels.
    QRect dayColumn(size_t index) const;
    const Bars& shownBars() const { return bars_; }
    bool hasFigures() const { return hasFigures_; }
    QRectF plotRect() const;
    StackedBarHover* hover() const { return hover_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    OverviewModel& model_;
    Bars bars_;
    bool hasFigures_ = false;
    StackedBarHover* hover_ = nullptr;
    bool reportingHover_ = false;
    std::optional<double> shownHover_;  // the hovered day the bars were last faded for
};

}  // namespace corvane
