#pragma once
// Pieces the insight widgets share: the opening of the usage widgets, the header row, a figure over its caption, the app palette a
// snapshot is drawn in, Claude's spark and the working badge, chips and the flow that wraps them, the
// card a tile sits on, and the weekday and month names of the user's locale. Stateless.

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/Kit/WidgetInk.h"
#include "CorvWidgetsUI/Kit/WidgetLink.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace corvwidgets::InsightPieces {

// The application's own colours, for a snapshot that brings none.
const WidgetSnapshot::Palette& corvFallback();
// The snapshot's `corv` palette, else the fallback.
WidgetSnapshot::Palette appPalette(const WidgetSnapshot& snapshot);

// How the widgets of the usage figures (today, projects, year, hours) open: the whole widget links to
// the Usage screen, the backdrop is washed with the snapshot's app palette (the plain base without a
// snapshot), and the content sits inside the widget's margin.
struct UsageFrame {
    WidgetInk ink;
    std::optional<WidgetSnapshot::Palette> palette;  // none without a snapshot
    QRectF box;
};
UsageFrame usageFrame(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot,
                      const WidgetContext& context, WidgetLink& links);

// A symbol, a title and, at the trailing edge, a dimmed text; 16 tall. Returns its height.
double header(QPainter& painter, const QRectF& rect, std::string_view icon, const QString& title,
              const std::optional<QString>& trailing, const std::optional<WidgetSnapshot::Palette>& palette,
              const WidgetInk& ink);
constexpr double kHeaderHeight = 16;

// A figure (bold, rounded) over its caption at the top-left of `rect`; returns its size.
QSizeF figure(QPainter& painter, QPointF topLeft, const QString& value, const QString& label, double size,
              const WidgetInk& ink, bool measureOnly = false);
QSizeF figureSize(const QString& value, const QString& label, double size);

// The palette of the agent "claude": its first choice, else its first tile, else the snapshot's app
// palette. The published-pages widget is drawn in it.
WidgetSnapshot::Palette claudePalette(const WidgetSnapshot& snapshot);

// Claude's terracotta, the colour of its spark and working count.
QColor claudeColor();
// Six capsules about one centre, 30° apart (a twelve-pointed star), `size` across.
void spark(QPainter& painter, QPointF centre, double size, const QColor& color);

// How many sessions of an agent are working: Claude's spark or a green dot, then the count.
QSizeF workingBadgeSize(std::string_view agent, int64_t count);
void workingBadge(QPainter& painter, QPointF topLeft, std::string_view agent, int64_t count);

// A small rounded tag: an optional symbol and a one-line text, tinted or in the dimmed primary ink.
struct Chip {
    QString id;
    std::string icon;  // empty: text alone
    QString text;
    std::optional<QColor> tint;
    bool operator==(const Chip&) const = default;
};
QSizeF chipSize(const Chip& chip, double size);
void chip(QPainter& painter, QPointF topLeft, const Chip& chip, double size, const WidgetInk& ink);

// Children of the given sizes placed left to right and wrapped into lines no wider than `width` (an
// infinite width keeps one line). A child that would pass the edge starts a new line, unless it is the
// first of its line; children of a line are top-aligned and a line is as tall as its tallest child.
struct Flow {
    std::vector<QPointF> positions;  // top-left of each child, from (0, 0)
    QSizeF size;                     // `width` (the widest line when infinite) by the total height
};
inline constexpr double kOpenWidth = std::numeric_limits<double>::infinity();
Flow flow(const std::vector<QSizeF>& sizes, double width, double spacing, double lineSpacing);

// The card a tile sits on: a faint rounded plate with a hairline edge.
void inset(QPainter& painter, const QRectF& rect, const WidgetInk& ink);
constexpr double kInsetPadding = 10;

// Row 0 is Sunday, as the snapshot's hour grid counts.
QString weekdayShort(int row);
QString weekdayLong(int row);
// Month 1 is January.
QString monthShort(int month);
QString monthNarrow(int month);

// "1 prompt", "2 prompts": the count and the word, with "s" unless the count is exactly 1.
QString counted(int64_t count, const char* word);

}  // namespace corvwidgets::InsightPieces
