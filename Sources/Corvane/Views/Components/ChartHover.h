#pragma once
// The floating read-out of a time-based stacked bar chart: hovering a bar shows a small card with the
// bucket's date, one row per series and, with two or more series, their total. The hovered bucket is the
// caller's state, reported through a callback.

#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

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

// The read-out card's sizes and its own fill and border over the theme's elevated colour.
struct ChartHoverCardStyle {
    QFont titleFont = Fonts::font(Metrics::Type::callout, Weight::semibold);
    QFont rowFont = Fonts::font(Metrics::Type::callout);
    // Inter's default figures are tabular already, so columns of values line up.
    QFont valueFont = Fonts::font(Metrics::Type::callout, Weight::semibold);
    QFont totalFont = Fonts::font(Metrics::Type::callout, Weight::bold);
    double width = 196;
    double gap = 10;  // between the bar and the card
    // Room around the card for its shadow.
    double marginX = 14;
    double marginTop = 8;
    double marginBottom = 26;
    double radius = Metrics::Radius::menu;
    double padding = Metrics::Space::l;
    double rowGap = 7;
    double swatch = 9;
    double swatchRadius = 2;
    double swatchGap = 8;  // between the swatch and the series' name
    double valueGap = 8;   // the least between a name and its value
    double ruleSpace = 2.5;  // the height taken by the rule over the total
    double ruleOffset = 1;
    double ruleWidth = 0.5;
    double shadowBlur = 14;
    double shadowY = 6;
    double shadowLight = 0.14;
    double shadowDark = 0.4;
    QColor baseLight = QColor(250, 250, 252);
    QColor baseDark = QColor(30, 31, 36);
    double elevatedLight = 0.7;  // share of the theme's elevated colour over the base
    double elevatedDark = 0.55;
    double borderWidth = 0.6;
    QColor borderLight = QColor::fromRgbF(0, 0, 0, 0.08f);
    QColor borderDark = QColor::fromRgbF(1, 1, 1, 0.12f);
};

namespace ChartHoverGeometry {
enum class Unit { day, hour };
double bucketStart(double date, Unit unit);           // start of the local hour or day
double bucketEnd(double start, Unit unit);            // one unit later in the local calendar
bool inBand(QPointF pos, const QRectF& plot);         // x within the plot, y within 4 pt of it
// The card's left edge: the style's gap right of the bar when the card's width fits, else the gap left of
// it, never below 0.
double cardLeft(double overlayWidth, const QRectF& plot, double x1, double x2, const ChartHoverCardStyle& style = {});
QString title(double start, Unit unit, const QLocale& locale = QLocale());
}  // namespace ChartHoverGeometry

// One card lives as long as its chart and is filled again for each hovered bucket. What it paints is
// kept as an image until its content, size, appearance or scale changes: the chart under a card that
// moves repaints the card's old and new places, and the card's shadow, paths and text need not be
// drawn again for that.
class ChartHoverCard final : public QWidget {
public:
    ChartHoverCard(QString title, std::vector<ChartHoverRow> rows, std::function<QString(double)> format,
                   QWidget* parent = nullptr, ChartHoverCardStyle style = {});
    void setContent(QString title, std::vector<ChartHoverRow> rows);
    QSize sizeHint() const override;
    const QString& title() const { return title_; }
    const std::vector<ChartHoverRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void paintCard(QPainter& p) const;

    QString title_;
    std::vector<ChartHoverRow> rows_;
    std::function<QString(double)> format_;
    ChartHoverCardStyle style_;
    QPixmap painted_;  // the card as last painted; null when its content or look changed
    Appearance paintedIn_ = Appearance::light;
    const AgentTheme* paintedTheme_ = nullptr;
};


}  // namespace corvane
