/*
 * Paints the limits widget at each size and records its links. Painting draws the backdrop and
 * sets the widget's URL, then shows the empty sentence or hands over to the compact or the large
 * layout. Each layout picks the first candidate whose measured height fits the content, falling
 * back to the last one. Measuring and painting walk the same records with the same gaps, so the
 * two have to be changed together.
 */
#include "CorvWidgetsUI/LimitsWidget/LimitsWidgetView.h"

#include "CorvaneTheme/Symbols.h"
#include "CorvWidgetsUI/LimitsWidget/LimitBlocks.h"
#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"
#include "CorvWidgetsUI/Kit/WidgetText.h"
#include "CorvWidgetsUI/WorkingWidget/WorkingList.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace corvwidgets::LimitsWidgetView {

using corvane::Weight;
using Agent = WidgetSnapshot::Agent;
using LimitsLayout::Plan;

namespace {

constexpr double kSideSpacing = 14, kGridSpacing = 14, kPlanSpacing = 12;

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }
QFont headerFont() { return WidgetInk::font(12.5, Weight::semibold); }
QFont noteFont() { return WidgetInk::font(10); }

std::optional<QString> scopeOf(const WidgetSnapshot& s) {
    if (!s.focus) return std::nullopt;
    return LimitsLayout::joinedNames(s.focus->names);
}

// Medium: the columns of a side-by-side layout.
double halfWidth(double width) { return (width - 2 * kSideSpacing - 1) / 2; }

bool mediumPair(const std::vector<Agent>& shown) { return shown.size() >= 2; }

// The text is narrower than the line by 20, the glyph's 14 and a gap of 6. The height is at least
// 14, so a one-line or empty note still has room for the glyph.
double noteLineHeight(const Agent& record, int lines, double width) {
    const QFontMetricsF m(noteFont());
    const QString note = record.note ? QString::fromStdString(*record.note) : QString();
    const double h = m.boundingRect(QRectF(0, 0, std::max(1.0, width - 20), 1e6), Qt::TextWordWrap, note).height();
    return std::max(14.0, std::min(h, lines * m.lineSpacing()));
}

struct PlanMetrics {
    double height = 0;
    std::vector<double> rowHeights;
};

// Adds up what the large layout would take under one plan: header, grid, notes, then the working
// section. The row heights are kept because painting needs them to place the cells.
PlanMetrics measure(const WidgetSnapshot& s, WidgetFamily family, const Plan& plan, double width) {
    const int cols = LimitsLayout::columns(family);
    const auto grid = LimitsLayout::gridRecords(s, family);
    // Three columns in a width of 328 leave (328 - 2 × 14) / 3 = 100 for each cell.
    const double cell = (width - (cols - 1) * kGridSpacing) / cols;
    PlanMetrics m;
    m.height = lineHeight(headerFont());
    double gridH = 0;
    for (int r = 0; r < plan.rows; ++r) {
        double rowH = 0;
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            // The last row may have fewer records than columns; empty cells add nothing, and the
            // tallest block sets the height of the row.
            if (i < grid.size()) rowH = std::max(rowH, WidgetAgentLimits::height(grid[i], plan.detail, true, cell));
        }
        m.rowHeights.push_back(rowH);
        // The gap counts from the second row on, so two rows take their heights plus 14.
        gridH += rowH + (r ? kGridSpacing : 0);
    }
    m.height += kPlanSpacing + gridH;
    if (plan.noteLines > 0)
        for (const auto& note : LimitsLayout::noteRecords(s))
            m.height += kPlanSpacing + noteLineHeight(note, plan.noteLines, width);
    // Only a one-row plan has the working section: a gap, a divider of 1, another gap and the
    // list's minimum height. Painting tests the same condition, so the list gets at least that
    // much room when the plan fits.
    if (plan.rows < 2 && !s.working.empty()) m.height += kPlanSpacing + 1 + kPlanSpacing + WidgetFittingWorkingList::kMinimumHeight;
    return m;
}

void paintLarge(QPainter& painter, const QRectF& rect, const WidgetSnapshot& s, WidgetFamily family,
                const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    // The plan is chosen from the same size that is painted into, then measured once more for its
    // row heights.
    const Plan plan = chosenPlan(s, family, rect.size());
    const PlanMetrics m = measure(s, family, plan, rect.width());
    const double hh = lineHeight(headerFont());
    painter.save();
    corvane::Symbols::draw(painter, QRectF(rect.left(), rect.top() + (hh - 12.5) / 2, 12.5, 12.5), "gauge.with.needle",
                           12.5, Weight::semibold, ink.primary());
    double chip = WidgetTodayChip::shows(s.today) ? WidgetTodayChip::width(*s.today) : 0;
    painter.setFont(headerFont());
    painter.setPen(ink.primary());
    // 18.5 is the symbol's 12.5 plus its gap of 6. The chip's width is zero when it is not shown,
    // which leaves a margin of 8 at the right.
    painter.drawText(QRectF(rect.left() + 12.5 + 6, rect.top(), rect.width() - 18.5 - chip - 8, hh),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Usage limits"));
    if (chip > 0) WidgetTodayChip::paint(painter, QRectF(rect.right() - chip, rect.top(), chip, hh), *s.today, context);
    double y = rect.top() + hh + kPlanSpacing;
    const int cols = LimitsLayout::columns(family);
    const auto grid = LimitsLayout::gridRecords(s, family);
    const double cell = (rect.width() - (cols - 1) * kGridSpacing) / cols;
    for (int r = 0; r < plan.rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(r * cols + c);
            if (i >= grid.size()) continue;
            const QRectF box(rect.left() + c * (cell + kGridSpacing), y, cell, m.rowHeights[std::size_t(r)]);
            WidgetAgentLimits::paint(painter, box, grid[i], plan.detail, true, context);
            // The link covers the full row height, so the space under a shorter block opens that
            // block's record too.
            links.add(box, DeepLink::limitBlock(grid[i]));
        }
        y += m.rowHeights[std::size_t(r)] + kGridSpacing;
    }
    // Takes back the gap added after the last row, so y is the grid's bottom edge, where measuring
    // also continues.
    y -= kGridSpacing;
    if (plan.noteLines > 0) {
        for (const auto& note : LimitsLayout::noteRecords(s)) {
            y += kPlanSpacing;
            const double h = noteLineHeight(note, plan.noteLines, rect.width());
            const QFontMetricsF fm(noteFont());
            // The glyph's bottom sits 3 points below the first line's baseline.
            const double baseline = y + fm.ascent();
            WidgetGlyph::paint(painter, {rect.left(), baseline + 3 - 14}, 14, note.glyph(), note.name, note.palette,
                               context.dark);
            painter.setFont(noteFont());
            painter.setPen(ink.secondary());
            painter.save();
            // Starts past the glyph and ends with the measured note, which keeps the text inside
            // its line limit. The inner save and restore confine the clip to this note.
            painter.setClipRect(QRectF(rect.left() + 20, y, rect.width() - 20, h + 1));
            WidgetText::paint(painter, QRectF(rect.left() + 20, y, rect.width() - 20, h),
                              note.note ? QString::fromStdString(*note.note) : QString(), noteFont(), plan.noteLines);
            painter.restore();
            y += h;
        }
    }
    if (plan.rows < 2 && !s.working.empty()) {
        y += kPlanSpacing;
        painter.fillRect(QRectF(rect.left(), y, rect.width(), 1), ink.divider());
        y += 1 + kPlanSpacing;
        WorkingListOptions options{.max = 6, .title = QStringLiteral("Working now"), .today = std::nullopt,
                                   .compact = false, .scope = std::nullopt};
        // The list gets all the height that is left, not just its minimum. If nothing is left the
        // height is zero rather than negative.
        WidgetFittingWorkingList::paint(painter, QRectF(rect.left(), y, rect.width(), std::max(0.0, rect.bottom() - y)),
                                        s.working, options, context, links);
    }
    painter.restore();
}

void paintCompact(QPainter& painter, const QRectF& rect, const WidgetSnapshot& s, WidgetFamily family,
                  const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    const auto shown = LimitsLayout::recordsShown(&s);
    const LimitsDetail detail = chosenDetail(s, family, rect.size());
    painter.save();
    // The leanest detail is used even when it is too tall, and the clip then cuts it at the
    // content's edge.
    painter.setClipRect(rect);
    if (family == WidgetFamily::small) {
        // Taking the first record needs a non-empty list; the caller has already returned when
        // there is none.
        WidgetAgentLimits::paint(painter, rect, shown.front(), detail, false, context);
    } else {
        const double half = halfWidth(rect.width());
        const QRectF left(rect.left(), rect.top(), half, rect.height());
        // Measured from the right edge. A width of 329 gives halves of (329 - 28 - 1) / 2 = 150,
        // the divider at 164 and the right half at 179, with 14 on either side of the divider.
        const QRectF right(rect.right() - half, rect.top(), half, rect.height());
        WidgetAgentLimits::paint(painter, left, shown.front(), detail, false, context);
        QColor line = ink.divider();
        line.setAlphaF(line.alphaF() * 0.5f);
        painter.fillRect(QRectF(rect.left() + half + kSideSpacing, rect.top(), 1, rect.height()), line);
        // With a single record the right half holds the working list instead, titled with the
        // narrowed scope if there is one.
        if (mediumPair(shown)) {
            WidgetAgentLimits::paint(painter, right, shown[1], detail, false, context);
        } else {
            WorkingListOptions options{.max = 3, .title = QStringLiteral("Working now"), .today = std::nullopt,
                                       .compact = true, .scope = scopeOf(s)};
            WidgetFittingWorkingList::paint(painter, right, s.working, options, context, links);
        }
    }
    painter.restore();
}

}  // namespace

Plan chosenPlan(const WidgetSnapshot& snapshot, WidgetFamily family, QSizeF content) {
    const auto list = LimitsLayout::plans(snapshot, family);
    for (const auto& plan : list)
        if (measure(snapshot, family, plan, content.width()).height <= content.height()) return plan;
    // No plan fits, so the last and leanest is used although it is taller than the content.
    return list.back();
}

// For the medium size both halves share one detail level, so the taller of the two blocks decides.
// A working list in the right half is not measured, as it is given the height there is.
LimitsDetail chosenDetail(const WidgetSnapshot& snapshot, WidgetFamily family, QSizeF content) {
    const auto shown = LimitsLayout::recordsShown(&snapshot);
    const auto& list = LimitsLayout::compactDetails();
    if (shown.empty()) return list.back();
    for (const auto& detail : list) {
        double h = 0;
        if (family == WidgetFamily::small) {
            h = WidgetAgentLimits::height(shown.front(), detail, false, content.width());
        } else {
            const double half = halfWidth(content.width());
            h = WidgetAgentLimits::height(shown.front(), detail, false, half);
            if (mediumPair(shown)) h = std::max(h, WidgetAgentLimits::height(shown[1], detail, false, half));
        }
        if (h <= content.height()) return detail;
    }
    return list.back();
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links) {
    WidgetBackdrop::paint(painter, rect, LimitsLayout::backdrop(snapshot), context.dark);
    // Set before the empty case returns, so a widget without records still opens something when
    // links are on.
    links.setWidgetUrl(LimitsLayout::widgetUrl(snapshot));
    const QRectF content = rect.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    const auto shown = LimitsLayout::recordsShown(snapshot);
    // A null snapshot yields no records and stops here, which is what allows the pointer to be
    // dereferenced below.
    if (shown.empty()) {
        WidgetEmpty::paint(painter, content, "gauge.with.needle", LimitsLayout::emptyText(snapshot), WidgetInk{context.dark});
        return;
    }
    if (family == WidgetFamily::small || family == WidgetFamily::medium)
        paintCompact(painter, content, *snapshot, family, context, links);
    else
        paintLarge(painter, content, *snapshot, family, context, links);
}

}  // namespace corvwidgets::LimitsWidgetView
