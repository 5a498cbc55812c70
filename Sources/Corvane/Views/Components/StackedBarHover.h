#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "Corvane/Views/Components/ChartHover.h"

namespace corvane {

// Watches a chart view's pointer and shows the card over it.
class StackedBarHover final : public QObject {
public:
    using Rows = std::function<std::vector<ChartHoverRow>(double bucketStart)>;
    StackedBarHover(QWidget* chartView, ChartProxy proxy, ChartHoverGeometry::Unit unit, Rows rows,
                    std::function<QString(double)> format, std::function<void(std::optional<double>)> hovered);
    ~StackedBarHover() override;
    // The pointer moved to `pos` in the view (or left it, with none); what a mouse-move event does.
    void pointer(std::optional<QPointF> pos);
    std::optional<double> hoveredBucket() const { return hovered_; }
    // The read-out card, made at the first hover and kept; hidden while no bucket is hovered, while
    // the chart is hidden and once the wheel scrolls over it. It lies in the chart's window (over
    // the chart, kept inside the window), so a tall card is never cut by the chart's edge.
    ChartHoverCard* card() const { return card_; }

    // A proxy for a QChart whose x axis is a date-time axis.
    static ChartProxy dateTimeProxy(QChartView* view);
    // A proxy for bars painted side by side at equal widths across `plot()`, one per start in
    // `starts()` (ascending); a pointer over a bar reads its start. Both are called on every
    // pointer move, so they must stay valid as long as the hover lives.
    static ChartProxy evenBarsProxy(std::function<QRectF()> plot, std::function<const std::vector<double>&()> starts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set(std::optional<double> bucket);
    void place();
    QWidget* view_;
    ChartProxy proxy_;
    ChartHoverGeometry::Unit unit_;
    Rows rows_;
    std::function<QString(double)> format_;
    std::function<void(std::optional<double>)> report_;
    std::optional<double> hovered_;
    QPointer<ChartHoverCard> card_;
};

}  // namespace corvane
