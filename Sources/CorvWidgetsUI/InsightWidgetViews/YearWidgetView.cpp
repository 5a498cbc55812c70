/*
 * Lays out one year of activity for the four widget families. paint has usageFrame supply the ink,
 * palette and content box, shows a sentence when there is no year to draw, and otherwise branches
 * by family. The small, medium and large branches work out their text rows first, because the heat
 * map gets the height these leave; extra large derives the map's height from the width. The first
 * week shown comes from recentFirst or halves, and nothing is kept between calls.
 */
#include "CorvWidgetsUI/InsightWidgetViews/YearWidgetView.h"

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/InsightWidgetViews/YearCharts.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace corvwidgets::YearWidgetView {

namespace {

constexpr std::string_view kSymbol = "square.grid.3x3.fill";

QString roundedHours(double hours) { return QString::number(static_cast<int64_t>(std::round(hours))); }

struct Figure {
    QString value, label;
};

// The order sets the positions on screen. paint takes the first entry's height for all of them
// and, in the large size, divides the width by exactly four.
std::vector<Figure> figures(const WidgetSnapshot::Year& year) {
    return {{QString::number(year.activeDays), QStringLiteral("active days")},
            {roundedHours(year.hours) + "h", QStringLiteral("active time")},
            {InsightPieces::counted(year.currentStreak(), "day"), QStringLiteral("current streak")},
            {InsightPieces::counted(year.longestStreak(), "day"), QStringLiteral("longest streak")}};
}

// The latest weeks that fit the box, right-aligned and vertically centred.
void paintRecent(QPainter& p, const QRectF& box, const WidgetSnapshot::Year& year, const QColor& accent,
                 const WidgetInk& ink) {
    const YearGridFit fit = YearGridFit::fit(box.width(), box.height(), 10, WidgetSnapshot::Year::weeks);
    // Counting back from the last week keeps the newest days in the right-hand column however few
    // weeks fit.
    const int first = YearCharts::recentFirst(year, fit.weeks);
    YearCharts::paintGrid(p, QPointF(box.right() - fit.width(), box.center().y() - fit.height() / 2), year, fit, first,
                          accent, ink);
}

}  // namespace

QString summary(const WidgetSnapshot::Year& year) {
    return InsightPieces::counted(year.activeDays, "active day") + " · " + roundedHours(year.hours) + " hours";
}

QString streakText(const WidgetSnapshot::Year& year) {
    if (year.currentStreak() >= 1) return InsightPieces::counted(year.currentStreak(), "day") + " in a row";
    return "Longest streak " + InsightPieces::counted(year.longestStreak(), "day");
}

// Both rows get the same number of columns, and the lower one ends on the last week. With 53
// weeks, half is 27, upperFirst 53 − 54 = −1 and lowerFirst 26; with 52 weeks the results are 26,
// 0 and 26.
Halves halves(const WidgetSnapshot::Year& year) {
    const int last = static_cast<int>((static_cast<int64_t>(year.values.size()) - 1) / 7);
    const int total = last + 1;
    const int half = (last + 2) / 2;
    return {half, total - 2 * half, total - half};
}

// The 15 is the month strip of 11 plus the 4 points below it, as paint places them. The cap of 132
// thus leaves at most 117 for the grid, and a box without width counts the strip alone.
double extraLargeMapHeight(double width) {
    if (width <= 0) return 15;
    return std::min(132.0, 15 + YearGridFit::fit(width, 200, 6, WidgetSnapshot::Year::weeks).height());
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links, const ludrel::Calendar& calendar) {
    const auto [ink, palette, box] = InsightPieces::usageFrame(painter, rect, snapshot, context, links);
    // Empty values must stop here, since recentFirst and halves would take them as one week. The
    // return comes before painter.save, so it needs no restore.
    if (!snapshot || !snapshot->year || snapshot->year->values.empty()) {
        WidgetEmpty::paint(painter, box, kSymbol, QStringLiteral("Open Tovarin to show your year."), ink);
        return;
    }
    const WidgetSnapshot::Year& year = *snapshot->year;
    const QColor accent = accentColor(*palette, context.dark);
    const QString sum = summary(year);
    painter.save();

    switch (family) {
    case WidgetFamily::small: {
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("Year"), std::nullopt, palette,
                                                     ink) + 8;
        QFont font = WidgetInk::rounded(10, corvane::Weight::regular);
        QFontMetricsF m(font);
        paintRecent(painter, QRectF(box.left(), y, box.width(), box.bottom() - y - 8 - m.height()), year, accent, ink);
        painter.setFont(font);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(box.left(), box.bottom() - m.height(), box.width(), m.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m.elidedText(sum, Qt::ElideRight, box.width()));
        break;
    }
    case WidgetFamily::medium: {
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("Year in agents"), sum, palette,
                                                     ink) + 8;
        QFont font = WidgetInk::rounded(9.5, corvane::Weight::regular);
        QFontMetricsF m(font);
        // Measured before drawing, since its height helps set the row the grid must spare and its
        // width limits the streak text.
        const QSizeF legend = YearCharts::paintLegend(painter, box.right(), 0, accent, ink, true);
        const double row = std::max(m.height(), legend.height());
        paintRecent(painter, QRectF(box.left(), y, box.width(), box.bottom() - y - 8 - row), year, accent, ink);
        YearCharts::paintLegend(painter, box.right(), box.bottom() - row, accent, ink);
        painter.setFont(font);
        painter.setPen(ink.secondary());
        const double textWidth = std::max(0.0, box.width() - legend.width() - 4);
        painter.drawText(QRectF(box.left(), box.bottom() - row, textWidth, row), Qt::AlignLeft | Qt::AlignVCenter,
                         m.elidedText(streakText(year), Qt::ElideRight, textWidth));
        break;
    }
    case WidgetFamily::large: {
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("Year in agents"), sum, palette,
                                                     ink) + 10;
        const auto figs = figures(year);
        // Measured without drawing: together with the legend it fixes the space kept free below
        // the maps.
        const QSizeF figure = InsightPieces::figure(painter, QPointF(), figs[0].value, figs[0].label, 15, ink, true);
        const QSizeF legend = YearCharts::paintLegend(painter, box.right(), 0, accent, ink, true);
        const double region = std::min(210.0, box.bottom() - y - 10 - figure.height() - 10 - legend.height());
        const Halves h = halves(year);
        // One fit serves both rows, so their cells match in size. A region of 210 gives each grid
        // (210 − 34) × 0.5 = 88 points of height. The upper row runs on into the lower one without
        // a gap only while fit.weeks equals h.half.
        const YearGridFit fit = YearGridFit::fit(box.width(), (region - 34) * 0.5, 6, h.half);
        for (int first : {h.upperFirst, h.lowerFirst}) {
            YearCharts::paintMonthLabels(painter, QPointF(box.left(), y), year, fit, first, ink, calendar);
            y += YearCharts::kMonthStrip + 4;
            YearCharts::paintGrid(painter, QPointF(box.left(), y), year, fit, first, accent, ink);
            y += fit.height() + 4 + 4;
        }
        // When the width limits the cells, the maps end early; the maximum still keeps the figures
        // below the reserved region.
        y = std::max(y, box.top() + InsightPieces::kHeaderHeight + 10 + region) + 2;
        const double share = box.width() / 4;
        for (size_t i = 0; i < figs.size(); ++i)
            InsightPieces::figure(painter, QPointF(box.left() + share * double(i), y), figs[i].value, figs[i].label, 15, ink);
        y += figure.height() + 10;
        YearCharts::paintLegend(painter, box.right(), y, accent, ink);
        break;
    }
    case WidgetFamily::extraLarge: {
        double y = box.top() + InsightPieces::header(painter, box, kSymbol, QStringLiteral("Year in agents"), sum, palette,
                                                     ink) + 10;
        const double mapHeight = extraLargeMapHeight(box.width());
        // Fits again within the capped height, 117 points when mapHeight is 132, because y below
        // moves on by mapHeight. A box without width leaves 0 here, and 1 is passed instead.
        const YearGridFit fit = YearGridFit::fit(box.width(), std::max(mapHeight - 15, 1.0), 6, WidgetSnapshot::Year::weeks);
        const int first = YearCharts::recentFirst(year, fit.weeks);
        YearCharts::paintMonthLabels(painter, QPointF(box.left(), y), year, fit, first, ink, calendar);
        YearCharts::paintGrid(painter, QPointF(box.left(), y + YearCharts::kMonthStrip + 4), year, fit, first, accent, ink);
        y += mapHeight + 10;

        const auto figs = figures(year);
        const QSizeF one = InsightPieces::figure(painter, QPointF(), figs[0].value, figs[0].label, 15, ink, true);
        double columnWidth = 0;
        // The widest figure sets both columns, so the second one lines up and the bars start clear
        // of the longest text.
        for (const auto& f : figs)
            columnWidth = std::max(columnWidth, InsightPieces::figure(painter, QPointF(), f.value, f.label, 15, ink, true).width());
        const double gridHeight = 2 * one.height() + 10;
        const double bottom = box.bottom();
        // Two by two, filled row by row and hung from the bottom edge: i = 3, the longest streak,
        // falls in column 1 of row 1.
        for (size_t i = 0; i < figs.size(); ++i)
            InsightPieces::figure(painter,
                                  QPointF(box.left() + double(i % 2) * (columnWidth + 18),
                                          bottom - gridHeight + double(i / 2) * (one.height() + 10)),
                                  figs[i].value, figs[i].label, 15, ink);
        const double barsLeft = box.left() + 2 * columnWidth + 18 + 22;
        const QSizeF legend = YearCharts::paintLegend(painter, box.right(), y, accent, ink);
        // The legend's height and a gap of 6 come off the bars, so they end level with the
        // figures.
        YearCharts::paintMonthBars(painter, QRectF(barsLeft, y + legend.height() + 6, box.right() - barsLeft,
                                                   bottom - y - legend.height() - 6),
                                   year.byMonth(12, calendar), accent, ink, calendar);
        break;
    }
    }
    // Pairs with the save before the switch; a return inside a case would skip it.
    painter.restore();
}

}  // namespace corvwidgets::YearWidgetView
