#pragma once
// The floating read-out of a time-based stacked bar chart: hovering a bar shows a small card with the
// bucket's date, one row per series and, with two or more series, their total. The hovered bucket is the
// caller's state, reported through a callback.

#include <QLocale>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Corvane/Theme/AgentTheme.h"

namespace QtCharts {}
class QChartView;

namespace corvane {

struct ChartHoverRow {
    QString name;
    QColor color;
    double value;
};

// What the hover needs of a chart: its plot rectangle and the mapping between x and dates (seconds).
struct ChartProxy {
    std::function<std::optional<QRectF>()> plotFrame;
    std::function<std::optional<double>(double x)> dateAt;      // x relative to the plot's left edge
    std::function<std::optional<double>(double date)> position;  // relative to the plot's left edge
};

namespace ChartHoverGeometry {
enum class Unit { day, hour };
double bucketStart(double date, Unit unit);           // start of the local hour or day
double bucketEnd(double start, Unit unit);            // one unit later in the local calendar
bool inBand(QPointF pos, const QRectF& plot);         // x within the plot, y within 4 pt of it
// The card's left edge: 10 pt right of the bar when 196 pt fit, else 10 pt left of it, never below 0.
double cardLeft(double overlayWidth, const QRectF& plot, double x1, double x2);
QString title(double start, Unit unit, const QLocale& locale = QLocale());
}  // namespace ChartHoverGeometry

class ChartHoverCard final : public QWidget {
public:
    ChartHoverCard(QString title, std::vector<ChartHoverRow> rows, std::function<QString(double)> format,
                   QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::vector<ChartHoverRow> rows_;
    std::function<QString(double)> format_;
};


}  // namespace corvane
