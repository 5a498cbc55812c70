/*
 * Measures and paints the small parts that the insight widgets are put together from; nothing is
 * kept between calls except one constant fallback palette. A usage widget starts with usageFrame,
 * which sets the link, paints the backdrop and hands back the ink, palette and content box that
 * later calls take. Figures, badges and chips come as a size function for layout and a paint
 * function that must agree with it, so a change to a font or a gap has to reach both. The painters
 * put the caller's pen, font and transform back before they return.
 */
#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"

#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvaneTheme/Symbols.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace corvwidgets::InsightPieces {

// Built on the first call and shared from then on, so the returned reference stays valid after the
// call.
const WidgetSnapshot::Palette& corvFallback() {
    static const WidgetSnapshot::Palette palette{{"#6366F1", "#0EA5E9", "#10B981"},
                                                 {"#8B8CFF", "#38BDF8", "#34D399"},
                                                 "#8B8CFF",
                                                 std::vector<std::string>{"#4F46E5", "#8B8CFF"}};
    return palette;
}

// Returns a copy, so the result does not depend on how long the snapshot lives.
WidgetSnapshot::Palette appPalette(const WidgetSnapshot& snapshot) { return snapshot.corv.value_or(corvFallback()); }

UsageFrame usageFrame(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot,
                      const WidgetContext& context, WidgetLink& links) {
    // Set before the snapshot is looked at, so a widget in its empty state opens the same screen.
    links.setWidgetUrl(DeepLink::usage());
    UsageFrame frame{WidgetInk{context.dark}, std::nullopt,
                     rect.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin)};
    // Without a snapshot the palette stays empty, so a caller must rule that case out before it
    // dereferences the palette.
    if (snapshot) frame.palette = appPalette(*snapshot);
    WidgetBackdrop::paint(painter, rect, frame.palette, context.dark);
    return frame;
}

// Lays the row out from both ends: the symbol takes 13 and a gap of 6 on the left, the trailing
// text takes its width on the right, and the title is cut to what lies between.
double header(QPainter& painter, const QRectF& rect, std::string_view icon, const QString& title,
              const std::optional<QString>& trailing, const std::optional<WidgetSnapshot::Palette>& palette,
              const WidgetInk& ink) {
    painter.save();
    const double mid = rect.top() + kHeaderHeight / 2;
    const QColor iconColor = palette ? gradient(*palette, ink.dark).front() : ink.secondary();
    painter.setPen(iconColor);
    corvane::Symbols::draw(painter, QRectF(rect.left(), mid - 6.5, 13, 13), icon, 11, corvane::Weight::semibold,
                           iconColor);
    double x = rect.left() + 13 + 6;
    double trailingWidth = 0;
    QFont small = WidgetInk::rounded(10.5, corvane::Weight::regular);
    if (trailing) {
        QFontMetricsF m(small);
        // Keeps 40 back for the title and its gap, however long the trailing text is. In a row 100
        // wide, x is 19, so the trailing text gets at most 100 - 19 - 40 = 41 and the title then
        // has 100 - 19 - 41 - 6 = 34.
        trailingWidth = std::min(m.horizontalAdvance(*trailing), std::max(0.0, rect.right() - x - 40));
        painter.setFont(small);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(rect.right() - trailingWidth, rect.top(), trailingWidth, kHeaderHeight),
                         Qt::AlignRight | Qt::AlignVCenter, m.elidedText(*trailing, Qt::ElideRight, trailingWidth));
    }
    QFont titleFont = WidgetInk::font(12.5, corvane::Weight::semibold);
    QFontMetricsF tm(titleFont);
    const double titleWidth = std::max(0.0, rect.right() - x - trailingWidth - 6);
    painter.setFont(titleFont);
    painter.setPen(ink.primary());
    painter.drawText(QRectF(x, rect.top(), titleWidth, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     tm.elidedText(title, Qt::ElideRight, titleWidth));
    painter.restore();
    return kHeaderHeight;
}

// The wider of the two texts sets the width; the height is both lines plus a gap of 1. The fonts
// here have to stay those that figure paints with.
QSizeF figureSize(const QString& value, const QString& label, double size) {
    const QFontMetricsF vm(WidgetInk::rounded(size, corvane::Weight::bold)), lm(WidgetInk::font(9.5));
    return {std::max(vm.horizontalAdvance(value), lm.horizontalAdvance(label)), vm.height() + 1 + lm.height()};
}

// With measureOnly the painter is not touched and only the size comes back.
QSizeF figure(QPainter& painter, QPointF topLeft, const QString& value, const QString& label, double size,
              const WidgetInk& ink, bool measureOnly) {
    QFont valueFont = WidgetInk::rounded(size, corvane::Weight::bold);
    QFont labelFont = WidgetInk::font(9.5);
    QFontMetricsF vm(valueFont), lm(labelFont);
    const double width = std::max(vm.horizontalAdvance(value), lm.horizontalAdvance(label));
    if (!measureOnly) {
        painter.save();
        painter.setFont(valueFont);
        painter.setPen(ink.primary());
        // The extra unit of width is slack against cutting the last glyph at a fractional width;
        // it is not part of the returned size.
        painter.drawText(QRectF(topLeft.x(), topLeft.y(), width + 1, vm.height()), Qt::AlignLeft | Qt::AlignVCenter, value);
        painter.setFont(labelFont);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(topLeft.x(), topLeft.y() + vm.height() + 1, width + 1, lm.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.restore();
    }
    return figureSize(value, label, size);
}

// A list that is absent and a list without a match both fall through to the next source, so there
// is a palette for every snapshot.
WidgetSnapshot::Palette claudePalette(const WidgetSnapshot& snapshot) {
    if (snapshot.choices)
        for (const auto& choice : *snapshot.choices)
            if (choice.agent == "claude") return choice.palette;
    if (snapshot.tiles)
        for (const auto& tile : *snapshot.tiles)
            if (tile.id == "claude") return tile.palette;
    return appPalette(snapshot);
}

QColor claudeColor() { return QColor(0xD9, 0x77, 0x57); }

void spark(QPainter& painter, QPointF centre, double size, const QColor& color) {
    // The floor of 1.2 keeps small sparks visible: size 11 gives bars 1.43 wide, while size 8
    // would give 1.04 and gets 1.2.
    const double width = std::max(0.13 * size, 1.2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.translate(centre);
    // Each bar runs through the centre and makes two opposite points, so six steps of 30° close
    // the star; a seventh bar would cover the first. The rotation adds up in the painter, which
    // the restore below undoes.
    for (int i = 0; i < 6; ++i) {
        painter.drawRoundedRect(QRectF(-width / 2, -size / 2, width, size), width / 2, width / 2);
        painter.rotate(30);
    }
    painter.restore();
}

namespace {
QFont badgeFont() { return WidgetInk::rounded(11, corvane::Weight::bold); }
// An exact, case-sensitive match. It picks the mark, its size, the spacing and the colour, for
// measuring as well as painting.
bool isClaude(std::string_view agent) { return agent == "claude"; }
}  // namespace

QSizeF workingBadgeSize(std::string_view agent, int64_t count) {
    const QFontMetricsF m(badgeFont());
    // The spark is 11 wide with a gap of 4, the dot 6 with a gap of 3, so the count starts 15 or 9
    // from the left. workingBadge repeats these numbers and has to change with them.
    const double mark = isClaude(agent) ? 11 : 6, spacing = isClaude(agent) ? 4 : 3;
    return {mark + spacing + m.horizontalAdvance(QString::number(count)), std::max(mark, m.height())};
}

void workingBadge(QPainter& painter, QPointF topLeft, std::string_view agent, int64_t count) {
    const QSizeF size = workingBadgeSize(agent, count);
    const double mid = topLeft.y() + size.height() / 2;
    const QColor color = isClaude(agent) ? claudeColor() : Tone::running();
    const double mark = isClaude(agent) ? 11 : 6, spacing = isClaude(agent) ? 4 : 3;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isClaude(agent)) {
        spark(painter, QPointF(topLeft.x() + mark / 2, mid), mark, color);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(topLeft.x(), mid - mark / 2, mark, mark));
    }
    painter.setFont(badgeFont());
    painter.setPen(color);
    const double x = topLeft.x() + mark + spacing;
    // What is left of the measured width after mark and spacing is the width of the digits, plus
    // one unit of slack.
    painter.drawText(QRectF(x, topLeft.y(), size.width() - mark - spacing + 1, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
    painter.restore();
}

namespace {
constexpr double kChipPadX = 5.5, kChipPadY = 2.5, kChipGap = 3;
QFont chipFont(double size) { return WidgetInk::mono(size, corvane::Weight::medium); }
double chipIconSide(double size) { return size - 1.5; }
}  // namespace

// At size 10 with an icon the width is the text plus 8.5 for the icon, 3 for the gap and 11 for
// the padding on both sides; without an icon both 8.5 and 3 drop out.
QSizeF chipSize(const Chip& c, double size) {
    const QFontMetricsF m(chipFont(size));
    double width = m.horizontalAdvance(c.text);
    if (!c.icon.empty()) width += chipIconSide(size) + kChipGap;
    return {width + 2 * kChipPadX, m.height() + 2 * kChipPadY};
}

void chip(QPainter& painter, QPointF topLeft, const Chip& c, double size, const WidgetInk& ink) {
    const QSizeF box = chipSize(c, size);
    QColor fore = c.tint.value_or(ink.primary());
    // Untinted, the factors multiply the alpha the ink already has, so a translucent ink stays in
    // proportion. The plate starts again from the undimmed ink, so 0.82 does not weaken it; a
    // tinted plate gets a fixed alpha of 0.17.
    if (!c.tint) fore.setAlphaF(fore.alphaF() * 0.82);
    QColor back = c.tint.value_or(ink.primary());
    back.setAlphaF(c.tint ? 0.17 : back.alphaF() * 0.075);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(topLeft, box), 5, 5);
    double x = topLeft.x() + kChipPadX;
    const double mid = topLeft.y() + box.height() / 2;
    if (!c.icon.empty()) {
        const double side = chipIconSide(size);
        corvane::Symbols::draw(painter, QRectF(x, mid - side / 2, side, side), c.icon, side, corvane::Weight::semibold, fore);
        x += side + kChipGap;
    }
    painter.setFont(chipFont(size));
    painter.setPen(fore);
    painter.drawText(QRectF(x, topLeft.y(), topLeft.x() + box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     c.text);
    painter.restore();
}

// Widths 40, 50 and 30 in a width of 100 with spacing 5: the first lands at 0, the second at 45
// and ends at 95, the third would end at 130 and so starts the next line at 0.
Flow flow(const std::vector<QSizeF>& sizes, double width, double spacing, double lineSpacing) {
    Flow out;
    double x = 0, y = 0, line = 0, widest = 0;
    for (const QSizeF& s : sizes) {
        // The test on x keeps a child wider than the whole line where it is; without it, such a
        // child at the start would be pushed down by an empty line.
        if (x > 0 && x + s.width() > width) {
            y += line + lineSpacing;
            x = 0;
            line = 0;
        }
        out.positions.emplace_back(x, y);
        // Taken before the spacing is added, so the gap after the last child does not count.
        widest = std::max(widest, x + s.width());
        x += s.width() + spacing;
        line = std::max(line, s.height());
    }
    // A finite width is reported in full even when the children need less. Without children the
    // height is 0.
    out.size = QSizeF(std::isfinite(width) ? width : widest, y + line);
    return out;
}

void inset(QPainter& painter, const QRectF& rect, const WidgetInk& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(std::lround(255 * (ink.dark ? 0.055 : 0.6)))));
    painter.drawRoundedRect(rect, 13, 13);
    QColor edge = ink.dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    edge.setAlphaF(ink.dark ? 0.08 : 0.06);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving the path in by half of the 0.5 stroke keeps the edge
    // inside the plate; the corner radius shrinks by the same 0.25.
    painter.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 12.75, 12.75);
    painter.restore();
}

// QLocale numbers the days from 1 for Monday to 7 for Sunday, so only row 0 needs mapping and rows
// 1 to 6 pass as they are.
QString weekdayShort(int row) { return QLocale().dayName(row == 0 ? 7 : row, QLocale::ShortFormat); }
QString weekdayLong(int row) { return QLocale().dayName(row == 0 ? 7 : row, QLocale::LongFormat); }
QString monthShort(int month) { return QLocale().standaloneMonthName(month, QLocale::ShortFormat); }
QString monthNarrow(int month) { return QLocale().standaloneMonthName(month, QLocale::NarrowFormat); }

// A count of 0 gives "0 prompts". Only an "s" is ever added, so the word must form its plural that
// way.
QString counted(int64_t count, const char* word) {
    return QString::number(count) + " " + QString::fromUtf8(word) + (count == 1 ? "" : "s");
}

}  // namespace corvwidgets::InsightPieces
