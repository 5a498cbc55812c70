/*
 * Measures and paints one agent's tile with the same helpers, so that the height a caller reserves
 * matches what is drawn. A tile is a head (glyph, name, session count, working badge) above one or
 * two rows of figures. The list from figures() feeds both rowWidth(), which decides whether the
 * last activity fits, and paintRow(), which draws it. The vertical gaps 9, 7 and 10 stand in both
 * height() and paint() and have to change together.
 */
#include "CorvWidgetsUI/InsightWidgetViews/AgentTile.h"

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace corvwidgets::AgentTile {

namespace {

constexpr double kFigureSize = 13.5, kFiguresGap = 16, kHeadGap = 8;

QFont nameFont() { return WidgetInk::font(13, corvane::Weight::semibold); }
QFont countFont() { return WidgetInk::font(10.5); }

struct Figure {
    QString value;
    QString label;
};

// The last activity, when asked for, is the final entry; paint() picks it with back().
std::vector<Figure> figures(const WidgetSnapshot::Tile& tile, double now, bool last) {
    std::vector<Figure> out{{WidgetFormat::tokens(tile.tokens7d), QStringLiteral("7d tokens")}};
    if (tile.cost7d) out.push_back({WidgetFormat::money(*tile.cost7d), QStringLiteral("7d cost")});
    if (last) out.push_back({WidgetFormat::relative(tile.last, now), QStringLiteral("last")});
    return out;
}

QSizeF figureSize(const Figure& f) { return InsightPieces::figureSize(f.value, f.label, kFigureSize); }

// Each figure adds a gap and the final one is taken off again: widths 50 and 40 with gap 16 give
// 106.
double rowWidth(const std::vector<Figure>& row, double gap) {
    double w = 0;
    for (const auto& f : row) w += figureSize(f).width() + gap;
    return row.empty() ? 0 : w - gap;
}

// Measured on a sample figure, so height() needs no tile.
double figureHeight() { return figureSize({QStringLiteral("0"), QStringLiteral("last")}).height(); }

// The taller of the glyph and the two text lines; paint() centres both within it.
double headHeight(double glyph) {
    return std::max(glyph, QFontMetricsF(nameFont()).height() + QFontMetricsF(countFont()).height());
}

// Draws figures left to right from `at`, one figureHeight() tall.
void paintRow(QPainter& painter, QPointF at, const std::vector<Figure>& row, double gap, const WidgetInk& ink) {
    // `at` is the function's own copy, so moving it right does not affect the caller.
    for (const auto& f : row) at.rx() += InsightPieces::figure(painter, at, f.value, f.label, kFigureSize, ink).width() + gap;
}

}  // namespace

QString sessionsText(int64_t sessions) { return InsightPieces::counted(sessions, "session"); }

bool keepsLast(const WidgetSnapshot::Tile& tile, double now, double width) {
    return rowWidth(figures(tile, now, true), kFiguresGap) <= width;
}

double height(double glyph, bool stacked) {
    if (stacked) return headHeight(glyph) + 9 + figureHeight() + 7 + figureHeight();
    return headHeight(glyph) + 10 + figureHeight();
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Tile& tile, double now, double glyph,
           bool stacked, const WidgetInk& ink) {
    painter.save();
    const double head = headHeight(glyph);
    WidgetGlyph::paint(painter, QPointF(rect.left(), rect.top() + (head - glyph) / 2), glyph, tile.id, tile.name,
                       tile.palette, ink.dark);
    double right = rect.right();
    // The badge is placed first because it takes its width from the name and count, which get what
    // is left up to `right`.
    if (tile.working >= 1) {
        const QSizeF badge = InsightPieces::workingBadgeSize(tile.id, tile.working);
        InsightPieces::workingBadge(painter, QPointF(right - badge.width(), rect.top() + (head - badge.height()) / 2),
                                    tile.id, tile.working);
        right -= badge.width() + 2;
    }
    const double x = rect.left() + glyph + kHeadGap;
    // Never negative, even when glyph and badge use up the whole tile.
    const double textWidth = std::max(0.0, right - x);
    const QFontMetricsF nm(nameFont()), cm(countFont());
    const double textTop = rect.top() + (head - nm.height() - cm.height()) / 2;
    QFont name = nameFont();
    const QString nameText = QString::fromStdString(tile.name);
    // The name may shrink to 0.7 of its size before it is cut.
    if (nm.horizontalAdvance(nameText) > textWidth && textWidth > 0)
        name.setPointSizeF(name.pointSizeF() * std::max(0.7, textWidth / nm.horizontalAdvance(nameText)));
    // A name 150 wide in 120 is scaled by 0.8; one 200 wide stops at 0.7 and is then elided with
    // the metrics of the smaller font. Its line keeps the unscaled height, so the count below does
    // not move.
    painter.setFont(name);
    painter.setPen(ink.primary());
    painter.drawText(QRectF(x, textTop, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(name).elidedText(nameText, Qt::ElideRight, textWidth));
    painter.setFont(countFont());
    painter.setPen(ink.secondary());
    painter.drawText(QRectF(x, textTop + nm.height(), textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     cm.elidedText(sessionsText(tile.sessions), Qt::ElideRight, textWidth));

    double y = rect.top() + head;
    if (stacked) {
        y += 9;
        // The stacked form gives the last activity its own row, so this row leaves it out and no
        // width check is made.
        paintRow(painter, QPointF(rect.left(), y), figures(tile, now, false), 14, ink);
        y += figureHeight() + 7;
        const Figure last = figures(tile, now, true).back();
        InsightPieces::figure(painter, QPointF(rect.left(), y), last.value, last.label, kFigureSize, ink);
    } else {
        y += 10;
        // Tests the same width and gap that the row is drawn with, so the decision matches the
        // drawing.
        paintRow(painter, QPointF(rect.left(), y), figures(tile, now, keepsLast(tile, now, rect.width())), kFiguresGap,
                 ink);
    }
    painter.restore();
}

}  // namespace corvwidgets::AgentTile
