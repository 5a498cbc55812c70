/*
 * Paints the hours widget: the peak with hour bars when small, the dot chart when medium, and the
 * chart, three figures and bars in the larger sizes. paint() draws the common frame first, stops
 * with a message if there is no valid grid, and then derives the peak, its text and the hourly
 * sums once for all sizes. The extra-large size first asks extraLargeCap() how tall its chart may
 * be. That answer comes from contentHeight(), whose terms repeat the vertical steps of the large
 * layout, so the two have to change together.
 */
#include "CorvWidgetsUI/InsightWidgetViews/HoursWidgetView.h"

#include "CorvWidgetsUI/HoursRules/HoursRules.h"
#include "CorvWidgetsUI/InsightWidgetViews/HourCharts.h"
#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace corvwidgets::HoursWidgetView {

namespace {

constexpr std::string_view kSymbol = "clock";
// Reserved for the bottom row in contentHeight() and the least height of the extra-large bars.
constexpr double kBottomRow = 46;

QString hourText(int hour) { return QString::asprintf("%02d:00", hour); }

struct Figures {
    QString day, hour, total;
};

// Day and hour come from separate sums, so together they need not name the peak cell. With 10
// prompts on Monday at 09:00 and 6 each on Tuesday at 14:00 and 15:00, the peak is on Monday but
// the busiest day is Tuesday with 12.
Figures figuresOf(const WidgetHours::Grid& grid) {
    return {HoursRules::busiestDay(grid).value_or(QStringLiteral("—")), busiestHour(grid).value_or(QStringLiteral("—")),
            QString::number(WidgetHours::total(grid))};
}

// The three figures side by side (or stacked), returning the size they take.
QSizeF paintFigures(QPainter& p, QPointF at, const Figures& f, bool stacked, double gap, const WidgetInk& ink,
                    bool measureOnly = false) {
    const std::pair<QString, const char*> items[] = {
        {f.day, "busiest day"}, {f.hour, "busiest hour"}, {f.total, "prompts · 30 days"}};
    double x = at.x(), y = at.y(), width = 0, height = 0;
    for (const auto& [value, label] : items) {
        // One loop serves both measuring and painting, so the size that places the figures is the
        // size they are drawn at.
        QSizeF s = InsightPieces::figure(p, QPointF(x, y), value, QString::fromUtf8(label), 14, ink, measureOnly);
        if (stacked) {
            width = std::max(width, s.width());
            y += s.height() + gap;
            // `y` already includes the gap after this figure, so one gap comes off: three figures
            // 30 high with gap 8 end at 114 and measure 106.
            height = y - at.y() - gap;
        } else {
            x += s.width() + gap;
            width = x - at.x() - gap;
            height = std::max(height, s.height());
        }
    }
    return {width, height};
}

// In order: header, gap, chart, gap, divider, gap, bottom row. Width 750 with cap 200 would want a
// chart of 222, so it is cut to 200 and the total is the header plus 277.
double contentHeight(double width, int cap) {
    return InsightPieces::kHeaderHeight + 10 + HoursRules::punchCardHeight(width, cap) + 10 + 1 + 10 + kBottomRow;
}

}  // namespace

std::optional<QString> peakText(const WidgetHours::Grid& grid) {
    auto peak = WidgetHours::peak(grid);
    if (!peak) return std::nullopt;
    return InsightPieces::weekdayShort(peak->weekday) + " " + hourText(peak->hour) + " · " +
           InsightPieces::counted(peak->prompts, "prompt");
}

std::optional<QString> busiestHour(const WidgetHours::Grid& grid) {
    auto hours = WidgetHours::byHour(grid);
    // The array has 24 entries whatever the grid, so there is an element to read; the earliest
    // hour wins a tie, and a wrong shape gives zeros and thus none.
    auto most = std::max_element(hours.begin(), hours.end());
    if (*most <= 0) return std::nullopt;
    return hourText(int(most - hours.begin()));
}

int extraLargeCap(QSizeF content) {
    // The first cap that fits wins, so the order of the list is the order of preference. The last
    // one is returned even when it does not fit.
    for (int cap : kExtraLargeCaps)
        if (contentHeight(content.width(), cap) <= content.height()) return cap;
    return kExtraLargeCaps.back();
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links) {
    // Comes before the data check, so the empty state gets the same frame. The palette is
    // dereferenced only after that check.
    const auto [ink, palette, box] = InsightPieces::usageFrame(painter, rect, snapshot, context, links);
    if (!snapshot || !snapshot->hours || !WidgetHours::isGrid(*snapshot->hours)) {
        WidgetEmpty::paint(painter, box, kSymbol, QStringLiteral("Open Tovarin to show when you work."), ink);
        return;
    }
    const WidgetHours::Grid& grid = *snapshot->hours;
    const QColor accent = accentColor(*palette, context.dark);
    const auto peak = WidgetHours::peak(grid);
    const QString ending = peakText(grid).value_or(QStringLiteral("prompts by hour"));
    // Copies the fixed array into the vector that paintHourBars() takes.
    std::vector<int64_t> byHour;
    for (int64_t n : WidgetHours::byHour(grid)) byHour.push_back(n);

    painter.save();
    switch (family) {
    case WidgetFamily::small: {
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("Busiest hour"), std::nullopt,
                                                     palette, ink);
        y += 4 + 2;
        QFont big = WidgetInk::rounded(20, corvane::Weight::bold);
        QFontMetricsF bm(big);
        painter.setFont(big);
        painter.setPen(ink.primary());
        // Under this title stands the single largest cell of the week, not the result of
        // busiestHour(), which sums each hour over all days.
        const QString when = peak ? InsightPieces::weekdayShort(peak->weekday) + " " + hourText(peak->hour)
                                  : QStringLiteral("—");
        painter.drawText(QRectF(box.left(), y, box.width(), bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         bm.elidedText(when, Qt::ElideRight, box.width()));
        y += bm.height() + 2;
        QFont line = WidgetInk::font(9.5);
        QFontMetricsF lm(line);
        painter.setFont(line);
        painter.setPen(ink.secondary());
        const QString count = peak ? InsightPieces::counted(peak->prompts, "prompt") + " · 30 days"
                                   : QStringLiteral("No prompts in 30 days");
        painter.drawText(QRectF(box.left(), y, box.width(), lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         lm.elidedText(count, Qt::ElideRight, box.width()));
        // Of the 44 points, the axis and its gap take 14, which leaves 30 for the bars.
        HourCharts::paintHourBars(painter, QRectF(box.left(), box.bottom() - 44, box.width(), 44), byHour, accent, true,
                                  ink);
        break;
    }
    case WidgetFamily::medium: {
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("When you work"), ending,
                                                     palette, ink);
        y += 8;
        // Gets all the height that is left; the chart itself picks the cell that fits both ways
        // and stays at the top left.
        HourCharts::paintPunchCard(painter, QRectF(box.left(), y, box.width(), box.bottom() - y), grid, accent, 26, ink);
        break;
    }
    case WidgetFamily::large:
    case WidgetFamily::extraLarge: {
        const bool extra = family == WidgetFamily::extraLarge;
        // Only the extra-large size adapts its cap to the height of the box.
        const int cap = extra ? extraLargeCap(box.size()) : 150;
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("When you work with agents"),
                                                     ending, palette, ink);
        y += 10;
        const double chart = HoursRules::punchCardHeight(box.width(), cap);
        // The label width 30 has to match the 30 in punchCardHeight(). Below the cap, width and
        // height then give the same cell: 366 wide is 110 high, and both lead to 14. Above it the
        // height decides: 510 wide wants 152, and a cap of 150 makes the cells about 19.7 instead
        // of 20.
        HourCharts::paintPunchCard(painter, QRectF(box.left(), y, box.width(), chart), grid, accent, 30, ink);
        y += chart + 10;
        QColor divider = ink.divider();
        divider.setAlphaF(divider.alphaF() * 0.5);
        painter.fillRect(QRectF(box.left(), y, box.width(), 1), divider);
        y += 1 + 10;
        // The figures sit on the bottom edge; the hour bars beside them take all the height left
        // below the divider (in the extra-large size at least the bottom row's).
        const Figures f = figuresOf(grid);
        // Measured from the origin first, because the figures are placed by their bottom edge and
        // the bars start to the right of their width.
        const QSizeF figures = paintFigures(painter, QPointF(), f, !extra, extra ? 22 : 8, ink, true);
        const double bottom = box.bottom();
        paintFigures(painter, QPointF(box.left(), bottom - figures.height()), f, !extra, extra ? 22 : 8, ink);
        const double barsLeft = box.left() + figures.width() + (extra ? 24 : 16);
        // Bars grow upwards from the bottom edge. With less room below the divider than this
        // minimum, they reach above `y` instead of being squeezed.
        const double barsHeight = std::max(bottom - y, extra ? kBottomRow : figures.height());
        HourCharts::paintHourBars(painter, QRectF(barsLeft, bottom - barsHeight, box.right() - barsLeft, barsHeight),
                                  byHour, accent, true, ink);
        break;
    }
    }
    painter.restore();
}

}  // namespace corvwidgets::HoursWidgetView
