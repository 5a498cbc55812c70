/*
 * Turns a model snapshot into stacked bars in `bars`, keeps them in `bars_`, and paints from that
 * copy. `refresh` rebuilds the bars first and then the hover helper, which depends on whether they
 * are hourly. The hovered bucket lives in the model: the helper reports it there, and `hoverMoved`
 * compares it with `shownHover_` to repaint only the areas affected. Buckets are identified by
 * their exact start time throughout, so those values must not be recomputed or rounded along the
 * way.
 */
#include "Corvane/Views/Usage/UsageDailyChart.h"

#include <QDateTime>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/BarChartAxis.h"
#include "Corvane/Views/Components/ChartHover.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Ludrel/Model/AgentID.h"

namespace corvane {

namespace {

double valueOf(UsageModel::Metric metric, int64_t tokens, double cost) {
    return metric == UsageModel::Metric::tokens ? double(tokens) : cost;
}

}  // namespace

// Needs `snapshot.shown` to be set. Each series in the result has exactly one value per bucket,
// which painting and the hover rows rely on when they index by bucket.
UsageDailyChart::Bars UsageDailyChart::bars(const UsageModel::Snapshot& snapshot, double now) {
    Bars out;
    const auto& data = *snapshot.shown;
    const ludrel::Calendar cal = ludrel::Calendar::current();
    const auto window = ludrel::UsageAggregates::window(UsageModel::analyticsRange(snapshot.range), now, cal);
    out.hourly = window.bucket == ludrel::UsageEngine::Bucket::hour;
    if (out.hourly) {
        for (int h = 0; h < 24; ++h) out.buckets.push_back(window.start + h * 3600.0);
    } else {
        const double today = cal.startOfDay(now);
        for (int64_t d = 0; d < 400; ++d) {
            // Each day start is asked of the calendar instead of adding 86400 seconds, as days
            // with a clock change are shorter or longer. Today is included, and 400 bounds the
            // loop.
            const double day = cal.startOfDay(window.start, d);
            if (day > today) break;
            out.buckets.push_back(day);
        }
    }
    // Maps a bucket's start to its index. The match on doubles is exact, so a point whose time is
    // not precisely a bucket start is dropped, which also leaves out points outside the period.
    std::map<double, size_t> at;
    for (size_t i = 0; i < out.buckets.size(); ++i) at[out.buckets[i]] = i;
    auto put = [&](Series& s, double bucket, double v) {
        if (auto it = at.find(bucket); it != at.end()) s.values[it->second] += v;
    };
    if (snapshot.group == UsageModel::GroupBy::agent) {
        for (ludrel::AgentID agent : snapshot.agents) {
            Series s{QString::fromStdString(ludrel::defaultDescriptor(agent).shortName), Themes::of(agent).brand,
                     std::vector<double>(out.buckets.size(), 0)};
            // Set by the presence of a point, not by its value, so an agent with only zero figures
            // still gets a series while one without points gets none.
            bool any = false;
            for (const auto& p : data.daily)
                if (p.agent == agent) {
                    any = true;
                    put(s, p.day, valueOf(snapshot.metric, p.tokens, p.cost));
                }
            if (any) out.series.push_back(std::move(s));
        }
    } else {
        const auto domain = UsageModel::modelDomain(data.modelDaily);
        // The palette runs parallel to the domain: entry k colours model k.
        const auto palette = UsageModel::modelPalette(domain);
        for (size_t k = 0; k < domain.size(); ++k) {
            Series s{QString::fromStdString(domain[k]), palette[k], std::vector<double>(out.buckets.size(), 0)};
            for (const auto& e : data.modelDaily)
                if (e.model == domain[k]) put(s, e.day, valueOf(snapshot.metric, e.tokens, e.cost));
            out.series.push_back(std::move(s));
        }
    }
    // Finds the tallest whole stack, not the largest segment: segments of 300 and 200 in one
    // bucket count as 500. The axis is scaled from this.
    for (size_t i = 0; i < out.buckets.size(); ++i) {
        double total = 0;
        for (const auto& s : out.series) total += s.values[i];
        out.maxTotal = std::max(out.maxTotal, total);
    }
    return out;
}

UsageDailyChart::UsageDailyChart(UsageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setMinimumHeight(int(chartHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

void UsageDailyChart::makeHover(bool hourly) {
    // The helper is rebuilt only when the unit switches between hour and day. Its callbacks read
    // `bars_` through `this`, so new figures of the same unit need no new helper.
    if (hover_ && hoverHourly_ == hourly) return;
    delete hover_;
    hoverHourly_ = hourly;
    auto proxy = StackedBarHover::evenBarsProxy([this] { return plotRect(); },
                                                [this]() -> const std::vector<double>& { return bars_.buckets; });
    auto rows = [this](double start) {
        std::vector<ChartHoverRow> out;
        auto it = std::find(bars_.buckets.begin(), bars_.buckets.end(), start);
        if (it == bars_.buckets.end()) return out;
        const size_t i = size_t(it - bars_.buckets.begin());
        // Series are stored bottom to top, so walking them backwards lists the rows in the order
        // the segments are seen. Zero segments are not painted and get no row.
        for (auto s = bars_.series.rbegin(); s != bars_.series.rend(); ++s)
            if (s->values[i] > 0) out.push_back({s->name, s->color, s->values[i]});
        return out;
    };
    hover_ = new StackedBarHover(this, proxy, hourly ? ChartHoverGeometry::Unit::hour : ChartHoverGeometry::Unit::day, rows,
                                 [this](double v) { return valueText(v); },
                                 [this](std::optional<double> bucket) {
                                     // Raised only for the duration of the call, so code that the
                                     // model runs within it can tell this change from a full
                                     // refresh.
                                     reportingHover_ = true;
                                     model_.setHoveredBar(bucket);
                                     reportingHover_ = false;
                                 });
}

QRect UsageDailyChart::bucketColumn(size_t index) const {
    return BarChartAxis::column(plotRect(), bars_.buckets.size(), index, height());
}

void UsageDailyChart::hoverMoved() {
    const std::optional<double> now = model_.snapshot().hoveredBar;
    // Must run before `shownHover_` is overwritten, as the areas depend on both the old and the
    // new bucket.
    for (const QRect& area : BarChartAxis::hoverChange(plotRect(), bars_.buckets, shownHover_, now, height())) update(area);
    shownHover_ = now;
}

std::vector<size_t> UsageDailyChart::hourMarks(const std::vector<double>& buckets) {
    std::vector<size_t> out;
    for (size_t i = 0; i < buckets.size(); ++i)
        if (QDateTime::fromSecsSinceEpoch(qint64(buckets[i])).time().hour() % 3 == 0) out.push_back(i);
    return out;
}

QString UsageDailyChart::axisText(double v, double top) const {
    return model_.snapshot().metric == UsageModel::Metric::tokens ? Fmt::tokensAxis(v, top) : Fmt::moneyAxis(v, top);
}

QString UsageDailyChart::valueText(double v) const {
    return model_.snapshot().metric == UsageModel::Metric::tokens ? Fmt::tokens(int64_t(v)) : Fmt::money(v);
}

void UsageDailyChart::refresh() {
    // Assigned before `makeHover`, which needs the new `hourly`.
    bars_ = bars(model_.snapshot(), model_.snapshot().now);
    makeHover(bars_.hourly);
    update();
}

void UsageDailyChart::resizeEvent(QResizeEvent*) { update(); }

QRectF UsageDailyChart::plotRect() const {
    return BarChartAxis::plotRect(width(), chartHeight);
}

void UsageDailyChart::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF plot = plotRect();
    const QFont axisFont = Fonts::font(Metrics::Type::caption2);
    // The axis returns the value at the top of its scale, and the bars are measured against that
    // rather than `maxTotal`, so they agree with the grid lines.
    const double top =
        BarChartAxis::paint(p, plot, BarChartAxis::kAxisWidth, bars_.maxTotal, [this](double v, double top) { return axisText(v, top); },
                            t, a);
    const size_t n = bars_.buckets.size();
    // The axis is already drawn at this point; leaving here avoids dividing by a zero bucket
    // count.
    if (n == 0) return;
    // A bar fills 72% of its slot and is centred in it: 30 buckets over 600 points give slots of
    // 20 and bars of 14.4, with 2.8 free on either side.
    const double slot = plot.width() / double(n), barW = std::max(1.0, slot * 0.72);
    const auto hovered = model_.snapshot().hoveredBar;
    // Records what this paint fades for, so the next `hoverMoved` starts from what is on screen.
    shownHover_ = hovered;
    const QRect dirty = event->rect();
    p.setPen(Qt::NoPen);
    for (size_t i = 0; i < n; ++i) {
        // A hover change invalidates just a few columns, so bars outside the dirty area are
        // skipped.
        if (!bucketColumn(i).intersects(dirty)) continue;
        const double opacity = !hovered || *hovered == bars_.buckets[i] ? 1.0 : 0.4;
        double y = plot.bottom();
        const double x = plot.left() + slot * double(i) + (slot - barW) / 2;
        for (const auto& s : bars_.series) {
            const double h = s.values[i] / top * plot.height();
            if (h <= 0) continue;
            p.setBrush(Paint::alpha(s.color, opacity));
            p.drawRoundedRect(QRectF(x, y - h, barW, h), std::min(2.0, barW / 2), std::min(2.0, barW / 2));
            // Moves the base up, so the next series stands on top of this one.
            y -= h;
        }
    }
    const auto label = [&](double at, const QString& text) {
        Paint::text(p, QRectF(at - 30, plot.bottom() + 4, 60, BarChartAxis::kAxisHeight - 4), text, axisFont, t.muted.in(a),
                    Qt::AlignCenter, false);
    };
    if (bars_.hourly) {
        // A mark on every third hour of the clock, each with its grid line at the hour's start.
        p.setPen(QPen(Paint::alpha(t.border.in(a), 0.8), 0.6));
        for (size_t i : hourMarks(bars_.buckets)) {
            // The slot's left edge is the hour's start, so mark and label sit there, whereas day
            // labels are centred under their bars.
            const double x = plot.left() + slot * double(i);
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            label(x, QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(bars_.buckets[i])).time(), QStringLiteral("h AP")));
        }
        return;
    }
    // About six days across the period.
    const size_t stride = std::max<size_t>(1, (n + 5) / 6);
    for (size_t i = 0; i < n; i += stride)
        label(plot.left() + slot * double(i) + slot / 2, Fmt::dayMonth(bars_.buckets[i]));
}

}  // namespace corvane
