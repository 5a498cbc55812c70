/*
 * Sorts usage points into thirty day slots per agent and paints them as stacked bars. refresh()
 * rebuilds the bars from the model's snapshot, and painting, the hover read-out and the column
 * geometry all work from that one result. Hovering takes a shorter path: the hover helper reports
 * the day to the model, and hoverMoved() then repaints just the areas whose fade changed.
 */
#include "Corvane/Views/Overview/OverviewActivityChart.h"

#include <QDateTime>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <map>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/BarChartAxis.h"
#include "Corvane/Views/Components/ChartHover.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Ludrel/Util/Dates.h"

namespace corvane {

namespace {
// With 30 bars the first label falls on index 29 % 5 = 4, then 9, 14, 19, 24 and 29, the last
// being today.
constexpr size_t kLabelStride = 5;
constexpr int64_t kDays = 30;
}  // namespace

OverviewActivityChart::Bars OverviewActivityChart::bars(const std::vector<ludrel::UsageEngine::DayPoint>& points,
                                                        const std::vector<ludrel::AgentID>& agents,
                                                        OverviewModel::ActivityMetric metric, double now) {
    Bars out;
    if (points.empty()) return out;
    const ludrel::Calendar cal = ludrel::Calendar::current();
    const double today = cal.startOfDay(now);
    // Runs from 29 days back (d = 0) to today (d = 29). Each start comes from the calendar, not
    // from subtracting 86400 seconds, as a day with a clock change is not that long.
    for (int64_t d = 0; d < kDays; ++d) out.days.push_back(cal.startOfDay(today, d - (kDays - 1)));
    // The keys are doubles matched exactly, so a point's day has to go through the same startOfDay
    // before the lookup.
    std::map<double, size_t> at;
    for (size_t i = 0; i < out.days.size(); ++i) at[out.days[i]] = i;
    for (ludrel::AgentID agent : agents) {
        Series s{agent, QString::fromStdString(ludrel::defaultDescriptor(agent).shortName), Themes::of(agent).brand,
                 std::vector<double>(out.days.size(), 0)};
        bool any = false;
        for (const auto& p : points)
            if (p.agent == agent) {
                // Set before the window check: an agent whose points all lie outside the 30 days
                // still gets a series, with zeros throughout. An agent without points gets none.
                any = true;
                if (auto it = at.find(cal.startOfDay(p.day)); it != at.end())
                    s.values[it->second] += OverviewModel::barValue(metric, p);
            }
        if (any) out.series.push_back(std::move(s));
    }
    // The axis has to fit the tallest whole stack, so the maximum is taken over day totals and not
    // over single segments.
    for (size_t i = 0; i < out.days.size(); ++i) {
        double total = 0;
        for (const auto& s : out.series) total += s.values[i];
        out.maxTotal = std::max(out.maxTotal, total);
    }
    return out;
}

std::vector<std::pair<QString, double>> OverviewActivityChart::readOutRows(const Bars& bars, double day) {
    std::vector<std::pair<QString, double>> out;
    auto it = std::find(bars.days.begin(), bars.days.end(), day);
    if (it == bars.days.end()) return out;
    const size_t i = size_t(it - bars.days.begin());
    // Bars are stacked from the first series upwards, so walking backwards lists the rows in the
    // order the segments appear from top to bottom.
    for (auto s = bars.series.rbegin(); s != bars.series.rend(); ++s)
        if (s->values[i] > 0) out.emplace_back(s->name, s->values[i]);
    return out;
}

OverviewActivityChart::OverviewActivityChart(OverviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The helper gets functions, not values, because the plot changes with the width and the days
    // with each refresh.
    auto proxy = StackedBarHover::evenBarsProxy([this] { return plotRect(); },
                                                [this]() -> const std::vector<double>& { return bars_.days; });
    auto rows = [this](double start) {
        std::vector<ChartHoverRow> out;
        for (const auto& [name, value] : readOutRows(bars_, start)) {
            QColor color;
            // readOutRows() returns names and values only, so the colour is found again by the
            // series name.
            for (const auto& s : bars_.series)
                if (s.name == name) color = s.color;
            out.push_back({name, color, value});
        }
        return out;
    };
    hover_ = new StackedBarHover(
        this, proxy, ChartHoverGeometry::Unit::day, rows,
        [this](double v) { return OverviewModel::readOut(model_.snapshot().metric, v); },
        [this](std::optional<double> day) {
            // The flag is up just for the length of this call. A refresh triggered inside it can
            // take the short path, while any later one is a full refresh.
            reportingHover_ = true;
            model_.setHoveredDay(day);
            reportingHover_ = false;
        });
    refresh();
}

QRect OverviewActivityChart::dayColumn(size_t index) const {
    return BarChartAxis::column(plotRect(), bars_.days.size(), index, height());
}

void OverviewActivityChart::hoverMoved() {
    // Compares the day last painted with the model's current one, so the old column loses its
    // highlight as the new one gains it.
    const std::optional<double> now = model_.snapshot().hoveredDay;
    for (const QRect& area : BarChartAxis::hoverChange(plotRect(), bars_.days, shownHover_, now, height())) update(area);
    shownHover_ = now;
}

void OverviewActivityChart::refresh() {
    const auto& s = model_.snapshot();
    hasFigures_ = s.figures != nullptr;
    bars_ = hasFigures_ ? bars(s.figures->daily30, s.agents, s.metric, s.now) : Bars{};
    // The lower height is for a counted but empty month. While figures are pending the full height
    // is kept, so the page does not jump when bars arrive.
    setFixedHeight(int(hasFigures_ && bars_.days.empty() ? emptyHeight : chartHeight));
    update();
}

QRectF OverviewActivityChart::plotRect() const {
    return BarChartAxis::plotRect(width(), chartHeight);
}

void OverviewActivityChart::paintEvent(QPaintEvent* event) {
    if (!hasFigures_) return;  // not computed yet: a clear area
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    if (bars_.days.empty()) {
        Paint::text(p, QRectF(rect()), QStringLiteral("No activity in the last 30 days."), Fonts::font(13), t.muted.in(a));
        return;
    }
    const auto& snap = model_.snapshot();
    shownHover_ = snap.hoveredDay;
    const QRectF plot = plotRect();
    const QRect dirty = event->rect();
    const QFont axisFont = Fonts::font(Metrics::Type::caption2);
    const double top = BarChartAxis::paint(p, plot, BarChartAxis::kAxisWidth, bars_.maxTotal,
                                           [&](double v, double top) { return OverviewModel::axisLabel(snap.metric, v, top); }, t, a);
    const size_t n = bars_.days.size();
    // A plot 600 wide gives slots of 20 and bars of 14.4, each inset by 2.8. The minimum of 1
    // keeps bars visible in a very narrow chart.
    const double slot = plot.width() / double(n), barW = std::max(1.0, slot * 0.72);
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < n; ++i) {
        // A hover change dirties just a few columns; the others are skipped and keep their pixels.
        if (!dayColumn(i).intersects(dirty)) continue;
        const double opacity = !snap.hoveredDay || *snap.hoveredDay == bars_.days[i] ? 1.0 : 0.4;
        double y = plot.bottom();
        const double x = plot.left() + slot * double(i) + (slot - barW) / 2;
        for (const auto& s : bars_.series) {
            // With a top of 100 and a plot 200 high, values 30 and 20 become segments of 60 and
            // 40, the second starting where the first ends.
            const double h = s.values[i] / top * plot.height();
            if (h <= 0) continue;
            p.setBrush(Paint::alpha(s.color, opacity));
            p.drawRoundedRect(QRectF(x, y - h, barW, h), std::min(3.0, barW / 2), std::min(3.0, barW / 2));
            y -= h;
        }
    }
    // Counted back from today, so today's bar is always labelled.
    for (size_t i = (n - 1) % kLabelStride; i < n; i += kLabelStride) {
        // The box is 60 wide and centred on the middle of the bar, as a label is wider than its
        // slot.
        Paint::text(p, QRectF(plot.left() + slot * double(i) - 30 + slot / 2, plot.bottom() + 4, 60, BarChartAxis::kAxisHeight - 4),
                    Fmt::dayMonth(bars_.days[i]), axisFont, t.muted.in(a), Qt::AlignCenter, false);
    }
}

}  // namespace corvane
