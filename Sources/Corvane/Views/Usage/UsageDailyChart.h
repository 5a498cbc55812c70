#pragma once
// The Usage screen's bar chart: one bar per hour (24 hours) or day of the period, split into one
// coloured segment per agent or per model, measuring tokens or cost, with the hover read-out card.
// Painted in one pass; the hovered bucket is the screen's state, reported through the model.

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/UsageModel.h"

namespace corvane {

class StackedBarHover;

class UsageDailyChart final : public QWidget {
public:
    static constexpr double chartHeight = 240;

    struct Series {
        QString name;
        QColor color;
        std::vector<double> values;  // one per bucket
    };
    // What one paint shows: the buckets' starts, in order, and the series bottom to top.
    struct Bars {
        std::vector<double> buckets;
        std::vector<Series> series;
        bool hourly = false;
        double maxTotal = 0;
    };
    // The bars of a snapshot: every bucket of the period (empty ones too), the agents that have a
    // point in the installed order with their brand colours, or the models with "Other" last.
    static Bars bars(const UsageModel::Snapshot& snapshot, double now);
    // The buckets of an hourly chart that carry a time mark, a grid line and a label: those that start
    // on every third hour of the local day (0, 3, ... 21), wherever the period begins.
    static std::vector<size_t> hourMarks(const std::vector<double>& buckets);

    explicit UsageDailyChart(UsageModel& model, QWidget* parent = nullptr);
    void refresh();
    // True while the chart tells the model of a newly hovered bar: the screen's refresh that follows
    // need only call `hoverMoved`, as nothing else of the snapshot changed.
    bool reportingHover() const { return reportingHover_; }
    // Repaints the columns of the bar that was hovered and of the one that is (the whole plot when the
    // fade comes or goes); the read-out card repaints its own old and new places.
    void hoverMoved();
    // The strip of the chart a bucket's bar stands in, from the top to the bottom, whole pixels.
    QRect bucketColumn(size_t index) const;
    const Bars& shownBars() const { return bars_; }
    QRectF plotRect() const;
    StackedBarHover* hover() const { return hover_; }

    QSize sizeHint() const override { return QSize(600, int(chartHeight)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString valueText(double v) const;
    QString axisText(double v, double top) const;
    void makeHover(bool hourly);

    UsageModel& model_;
    Bars bars_;
    StackedBarHover* hover_ = nullptr;
    bool hoverHourly_ = false;
    bool reportingHover_ = false;
    std::optional<double> shownHover_;  // the hovered bucket the bars were last faded for
};

}  // namespace corvane
