/*
 * Turns pointer events on a chart into a hovered time bucket and keeps a read-out card beside it.
 * The event filter hands positions in the view's coordinates to `pointer`, which asks the
 * `ChartProxy` for the plot frame and a date, and takes that date down to its bucket's start.
 * `set` lets only a change of bucket through, reports it, then has `place` fill, move or hide the
 * card. The two proxy factories at the end supply the conversions between x and date, with x
 * counted from the plot's left edge and dates in seconds.
 */
#include "Corvane/Views/Components/StackedBarHover.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/ChartHover.h"
#include "Corvane/Views/Components/Paint.h"
#include "CorvaneTheme/Appearance.h"

namespace corvane {

StackedBarHover::StackedBarHover(QWidget* chartView, ChartProxy proxy, ChartHoverGeometry::Unit unit, Rows rows,
                                 std::function<QString(double)> format, std::function<void(std::optional<double>)> hovered)
    : QObject(chartView), view_(chartView), proxy_(std::move(proxy)), unit_(unit), rows_(std::move(rows)),
      format_(std::move(format)), report_(std::move(hovered)) {
    // The chart view is this object's parent and so deletes it.
    ScrollActivity::install();
    view_->setMouseTracking(true);
    view_->installEventFilter(this);
    // A `QChartView` is a scroll area, so its mouse events arrive at the viewport: without
    // tracking and a filter there, moves over the chart would go unseen.
    if (auto* cv = qobject_cast<QChartView*>(view_)) {
        cv->viewport()->setMouseTracking(true);
        cv->viewport()->installEventFilter(this);
    }
}

// The card is a child of the window, not of this object, so it must be deleted here. If the window
// went first, the `QPointer` is null and the delete does nothing.
StackedBarHover::~StackedBarHover() { delete card_; }

bool StackedBarHover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Hide) {
        if (card_) card_->hide();
    } else if (event->type() == QEvent::Wheel && card_ && card_->isVisible()) {
        // The card lies over the window, not in the chart: a chart scrolled away would leave it.
        set(std::nullopt);
    } else if (event->type() == QEvent::MouseMove) {
        auto* m = static_cast<QMouseEvent*>(event);
        // The event may come from the viewport, whose origin can differ from the view's;
        // everything after this counts in the view's coordinates.
        QPointF pos = static_cast<QWidget*>(watched)->mapTo(view_, m->position().toPoint());
        pointer(pos);
    } else if (event->type() == QEvent::Leave && watched == view_) {
        pointer(std::nullopt);
    }
    // Events are only observed: false lets the chart handle them as well.
    return false;
}

void StackedBarHover::pointer(std::optional<QPointF> pos) {
    if (!pos) {
        set(std::nullopt);
        return;
    }
    if (ScrollActivity::isScrolling()) return;  // scrolling under a still pointer changes nothing
    auto plot = proxy_.plotFrame ? proxy_.plotFrame() : std::nullopt;
    // With no plot to measure against, the hover stays as it was.
    if (!plot) return;
    if (ChartHoverGeometry::inBand(*pos, *plot)) {
        if (auto date = proxy_.dateAt(pos->x() - plot->left())) {
            // All dates within one bucket give the same start, and a bucket without rows counts as
            // no hover.
            double start = ChartHoverGeometry::bucketStart(*date, unit_);
            set(rows_(start).empty() ? std::nullopt : std::optional<double>(start));
            return;
        }
    }
    set(std::nullopt);
}

void StackedBarHover::set(std::optional<double> bucket) {
    // Moves within one bucket stop here, so they neither report again nor refill the card.
    if (bucket == hovered_) return;
    // Stored before the report, so a callback that asks `hoveredBucket()` gets the new bucket.
    hovered_ = bucket;
    if (report_) report_(bucket);
    place();
}

void StackedBarHover::place() {
    // One card, filled again and moved: the window repaints the card's old and new places only.
    std::vector<ChartHoverRow> rows;
    std::optional<QRectF> plot;
    std::optional<double> x1, x2;
    if (hovered_) {
        rows = rows_(*hovered_);
        plot = proxy_.plotFrame ? proxy_.plotFrame() : std::nullopt;
        if (!rows.empty() && plot) {
            x1 = proxy_.position(*hovered_);
            x2 = proxy_.position(ChartHoverGeometry::bucketEnd(*hovered_, unit_));
        }
    }
    // Covers every reason for having no card: no bucket, no rows, no plot, or an edge the proxy
    // cannot place.
    if (!x1 || !x2) {
        if (card_) card_->hide();
        return;
    }
    QString title = ChartHoverGeometry::title(*hovered_, unit_);
    // The card belongs to the window, so a day of many series shows all its rows and the total
    // though the chart is shorter than the card; it keeps the chart's look.
    QWidget* window = view_->window();
    if (card_)
        card_->setContent(std::move(title), std::move(rows));
    else
        card_ = new ChartHoverCard(std::move(title), std::move(rows), format_, window);
    // Themes are compared by address, and an override is set only where the card differs from the
    // chart.
    if (&themeOf(card_) != &themeOf(view_)) setThemeOverride(card_, &themeOf(view_));
    if (appearanceOf(card_) != appearanceOf(view_)) setAppearanceOverride(card_, appearanceOf(view_));
    const ChartHoverCardStyle style;
    const double left = ChartHoverGeometry::cardLeft(view_->width(), *plot, *x1, *x2);
    // The style's margins are taken off, so the point that far inside the card's corner lands at
    // `left` and 4 pixels below the plot's top.
    QPoint at = view_->mapTo(window, QPoint(int(std::lround(left - style.marginX)),
                                            int(std::lround(plot->top() + 4 - style.marginTop))));
    // Kept inside the window: a card taller than the room below the plot's top moves up.
    at.setY(std::max(0, std::min(at.y(), window->height() - card_->height())));
    // A card taller than the window sits at y = 0: in a window 300 high, a card of 360 gives at
    // most -60, which the outer `max` raises to 0.
    card_->move(at);
    card_->show();
    card_->raise();
}

ChartProxy StackedBarHover::dateTimeProxy(QChartView* view) {
    // The lambdas may outlive the view; the `QPointer` then reads null and they answer with no
    // value.
    QPointer<QChartView> v(view);
    ChartProxy p;
    p.plotFrame = [v]() -> std::optional<QRectF> {
        if (!v || !v->chart()) return std::nullopt;
        QRectF area = v->chart()->plotArea();
        if (area.isEmpty()) return std::nullopt;
        return QRectF(v->mapFromScene(area.topLeft()), v->mapFromScene(area.bottomRight()));
    };
    // Captures a copy of `p`, so `plotFrame` must already be set: a copy taken earlier would hold
    // an empty function, and calling it throws.
    p.dateAt = [v, p](double x) -> std::optional<double> {
        auto frame = p.plotFrame();
        // A frame also proves that the view and chart exist. The series is needed because the
        // chart maps values through a series' axes.
        if (!frame || v->chart()->series().isEmpty()) return std::nullopt;
        QPointF scene = v->mapToScene(QPoint(int(frame->left() + x), int(frame->center().y())));
        QPointF value = v->chart()->mapToValue(v->chart()->mapFromScene(scene), v->chart()->series().first());
        return value.x() / 1000.0;  // date-time axes hold milliseconds
    };
    p.position = [v, p](double date) -> std::optional<double> {
        auto frame = p.plotFrame();
        if (!frame || v->chart()->series().isEmpty()) return std::nullopt;
        // Only x is used, so any y would do; 0 stands in.
        QPointF pos = v->chart()->mapToPosition(QPointF(date * 1000.0, 0), v->chart()->series().first());
        return v->mapFromScene(v->chart()->mapToScene(pos)).x() - frame->left();
    };
    return p;
}

ChartProxy StackedBarHover::evenBarsProxy(std::function<QRectF()> plot,
                                          std::function<const std::vector<double>&()> starts) {
    ChartProxy p;
    p.plotFrame = [plot, starts]() -> std::optional<QRectF> {
        if (starts().empty()) return std::nullopt;
        return plot();
    };
    p.dateAt = [plot, starts](double x) -> std::optional<double> {
        const auto& s = starts();
        if (s.empty()) return std::nullopt;
        const double w = plot().width() / double(s.size());
        // Truncation picks the bar: with four bars of 100, x = 250 gives 2.5 and index 2. The
        // right edge, x = 400, is held to index 3, and the tiny minimum width avoids dividing by
        // zero.
        const auto i = size_t(std::clamp(x / std::max(w, 1e-9), 0.0, double(s.size() - 1)));
        // A second into the bar, so a bucket that starts at a boundary never reads as the one before.
        return s[i] + 1;
    };
    p.position = [plot, starts](double date) -> std::optional<double> {
        const auto& s = starts();
        if (s.empty()) return std::nullopt;
        const double w = plot().width() / double(s.size());
        // Counts the starts before `date`, which must be sorted. With bars of 100, the third start
        // gives 200 and the fourth 300. A date past the last start gives the plot's full width, so
        // the last bar has a right edge too.
        return double(std::lower_bound(s.begin(), s.end(), date) - s.begin()) * w;
    };
    return p;
}

}  // namespace corvane
