#pragma once
// The Overview's "Last 30 days" chart: one bar per day, one coloured segment per agent, measuring
// tokens, cost or active time, with the hover read-out of the hovered day (which fades the others).
// Painted in one pass; the metric and the hovered day are the screen's state, reported to the model.

#include <QColor>
#include <QWidget>
#include <vector>

#include "Corvane/Store/OverviewModel.h"

namespace corvane {

class StackedBarHover;

class OverviewActivityChart final : public QWidget {
public:
    static constexpr double chartHeight = 210;
    static constexpr double emptyHeight = 180;

    struct Series {
        ludrel::AgentID agent = ludrel::AgentID::claude;
        QString name;  // the agent's short name
        QColor color;  // its brand colour
        std::vector<double> values;  // one per day
    };
    struct Bars {
        std::vector<double> days;  // starts of the days from the first with a point to the last
        std::vector<Series> series;  // installed agents with a point, in order
        double maxTotal = 0;
    };
    static Bars bars(const std::vector<ludrel::UsageEngine::DayPoint>& points, const std::vector<ludrel::AgentID>& agents,
                     OverviewModel::ActivityMetric metric);
    // The hovered day's read-out rows: the series from the last to the first, those above zero.
    static std::vector<std::pair<QString, double>> readOutRows(const Bars& bars, double day);

    explicit OverviewActivityChart(OverviewModel& model, QWidget* parent = nullptr);
    void refresh();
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
};

}  // namespace corvane
