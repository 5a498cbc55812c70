/*
 * Measures and paints the parts of a limits block, from the single bar up to the whole record. A
 * block stacks a header over either window rows or a wrapped note, and each row draws its texts
 * around a bar. Layout code asks for heights first and paints later, so each height function has
 * to add up the same fonts, gaps and conditions as the paint function beside it. A change to one
 * without the other makes blocks overlap or leaves gaps.
 */
#include "CorvWidgetsUI/LimitsWidget/LimitBlocks.h"

#include "CorvaneTheme/HexColor.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"
#include "CorvWidgetsUI/Kit/WidgetText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace corvwidgets {

using corvane::Weight;

static double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

static void capsule(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    QPainterPath path;
    const double r = rect.height() / 2;
    path.addRoundedRect(rect, r, r);
    painter.fillPath(path, brush);
}

// The width may come in negative when the neighbouring text takes all the room; it is raised to
// zero before eliding.
static QString elided(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

// ---- Bar ----

namespace WidgetBar {

// For a bar 104 wide and 5 thick, 50 percent gives x 2 and length 50. At 2 percent the filled
// width is 2, so x becomes 2 + (2 - 5) = -1 and the length stays 5: the capsule keeps its round
// shape and ends at 4, where a 2 wide fill would end. Values over 100 fill the bar, and zero or
// less hides it.
Fill fill(double percent, double width, double thickness) {
    const double f = percent > 0 ? std::min(percent, 100.0) / 100 : 0;  // NaN reads as empty
    const double w = std::max(0.0, width - 4) * f;
    return {2 + std::min(w - thickness, 0.0), std::max(w, thickness), f > 0};
}

void paint(QPainter& painter, const QRectF& rect, double percent, const WidgetSnapshot::Palette& palette,
           double thickness, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is the fill's thickness plus an inset of 2 above and below, so the rectangle's own
    // height is not used.
    const QRectF track(rect.left(), rect.top(), rect.width(), thickness + 4);
    capsule(painter, track, dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20));
    const Fill f = fill(percent, rect.width(), thickness);
    if (f.visible) {
        // Clipped to the track so a fill slid in from the leading side shows only past the inset.
        QPainterPath clip;
        clip.addRoundedRect(track, track.height() / 2, track.height() / 2);
        painter.setClipPath(clip);
        const QRectF bar(rect.left() + f.x, rect.top() + 2, f.length, thickness);
        // A tone for the percent replaces the palette's gradient with one flat colour.
        if (auto tone = Tone::forPercent(percent)) {
            capsule(painter, bar, *tone);
        } else {
            const auto colours = gradient(palette, dark);
            // The gradient runs over the whole track, not over the fill, so a short fill shows
            // just the leading colours and more appear as it grows.
            QLinearGradient g(track.topLeft(), track.topRight());
            // A single colour is set at both ends here because the loop below divides by the count
            // minus one, which would be zero.
            if (colours.size() == 1) g.setColorAt(0, colours.front()), g.setColorAt(1, colours.front());
            for (std::size_t i = 0; i < colours.size() && colours.size() > 1; ++i)
                g.setColorAt(double(i) / double(colours.size() - 1), colours[i]);
            capsule(painter, bar, g);
        }
    }
    painter.restore();
}

}  // namespace WidgetBar

// ---- Window row ----

namespace WidgetWindowRow {

namespace {
struct Sizes {
    double spacing, label, percent, bar, reset;
};
// Both the row's height and its painting take their numbers from here, which keeps them in step.
Sizes sizes(bool compact) { return compact ? Sizes{3, 10.5, 12, 4, 9.5} : Sizes{4, 11.5, 13.5, 5, 10}; }
}  // namespace

QString percentText(double percent) {
    // NaN and the infinities have no whole number to round to, so they read as zero.
    if (!std::isfinite(percent)) return QStringLiteral("0%");
    // The clamp keeps the value within what llround can return. It does not stop at 100: 120 reads
    // "120%" while the bar is merely full.
    return QString::number(std::llround(std::clamp(percent, -1e12, 1e12))) + QLatin1Char('%');
}

QString resetLine(std::optional<double> resetsAt, double now) {
    if (!resetsAt) return QStringLiteral(" ");
    // A reset time equal to now no longer counts as ahead and takes the sentence below.
    if (*resetsAt > now) return QStringLiteral("Resets in ") + WidgetFormat::duration(*resetsAt - now);
    return QStringLiteral("Resetting\u2026");
}

// Compact with a reset line this is the taller of the two texts, plus 3, plus 8 for the track (4 +
// 4), plus 3, plus the reset line's height.
double height(bool compact, bool showReset) {
    const Sizes s = sizes(compact);
    const double first = std::max(lineHeight(WidgetInk::font(s.label, Weight::semibold)),
                                  lineHeight(WidgetInk::rounded(s.percent)));
    double h = first + s.spacing + s.bar + 4;
    if (showReset) h += s.spacing + lineHeight(WidgetInk::font(s.reset));
    return h;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Window& window,
           const WidgetSnapshot::Palette& palette, bool compact, bool showReset, const WidgetContext& context) {
    const Sizes s = sizes(compact);
    const WidgetInk ink{context.dark};
    const QFont labelFont = WidgetInk::font(s.label, Weight::semibold), percentFont = WidgetInk::rounded(s.percent);
    const double first = std::max(lineHeight(labelFont), lineHeight(percentFont));
    const QString percent = percentText(window.percent);
    const double percentWidth = QFontMetricsF(percentFont).horizontalAdvance(percent);
    painter.save();
    // Label and percent differ in font size, so both are placed on one baseline taken from the
    // larger ascent; aligning their tops would leave them uneven.
    const double baseline = rect.top() + std::max(QFontMetricsF(labelFont).ascent(), QFontMetricsF(percentFont).ascent());
    painter.setFont(labelFont);
    painter.setPen(ink.secondary());
    // The percent is measured first and kept whole; the label gives way, with a gap of 4 between
    // them.
    painter.drawText(QPointF(rect.left(), baseline),
                     elided(labelFont, QString::fromStdString(window.label), rect.width() - percentWidth - 4));
    painter.setFont(percentFont);
    painter.setPen(Tone::forPercent(window.percent).value_or(ink.primary()));
    painter.drawText(QPointF(rect.right() - percentWidth, baseline), percent);
    double y = rect.top() + first + s.spacing;
    WidgetBar::paint(painter, QRectF(rect.left(), y, rect.width(), s.bar + 4), window.percent, palette, s.bar, context.dark);
    y += s.bar + 4 + s.spacing;
    // The line is reserved by the flag, not by whether this window has a reset time, so rows of
    // one block stay equally high.
    if (showReset) {
        const QFont font = WidgetInk::font(s.reset);
        painter.setFont(font);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(rect.left(), y, rect.width(), lineHeight(font)), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(font, resetLine(window.resetsAt, context.now), rect.width()));
    }
    painter.restore();
}

}  // namespace WidgetWindowRow

// ---- Header ----

namespace WidgetAgentHeader {

namespace {
QFont nameFont() { return WidgetInk::font(12.5, Weight::semibold); }
QFont accountFont(bool withName) { return withName ? WidgetInk::font(11.5, Weight::medium) : WidgetInk::font(12, Weight::semibold); }
QFont badgeFont() { return WidgetInk::rounded(10.5); }
double badgeWidth(const WidgetSnapshot::Agent& record) {
    if (record.working < 1) return 0;
    // A dot 5 wide, a gap of 3, then the number. Painting starts the number at the same offset of
    // 8. Zero from the line above means no badge, and callers then leave out its gap of 6 as well.
    return 5 + 3 + QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(record.working));
}
}  // namespace

bool namesFit(const WidgetSnapshot::Agent& record, double glyph, double width) {
    if (!record.account) return true;
    // At width 160 with a glyph of 16 and no badge the room is 138. The gaps and the dot take 5 +
    // 6 + 5 = 16, so both names together may be up to 122 wide. A badge 15 wide takes another 21
    // off the room.
    const double room = width - glyph - 6 - (record.working > 0 ? badgeWidth(record) + 6 : 0);
    const double need = QFontMetricsF(nameFont()).horizontalAdvance(QString::fromStdString(record.name)) + 5 + 6 + 5 +
                        QFontMetricsF(accountFont(true)).horizontalAdvance(QString::fromStdString(*record.account));
    return need <= room;
}

double height(double glyph) { return std::max(glyph, lineHeight(nameFont())); }

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Agent& record, double glyph,
           const WidgetContext& context) {
    const WidgetInk ink{context.dark};
    const double h = height(glyph);
    const double mid = rect.top() + h / 2;
    WidgetGlyph::paint(painter, {rect.left(), mid - glyph / 2}, glyph, record.glyph(), record.name, record.palette,
                       context.dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    double x = rect.left() + glyph + 6;
    const double badge = badgeWidth(record);
    const double right = rect.right() - (badge > 0 ? badge + 6 : 0);
    // Draws one piece at x and moves x on by the width of the text as shown, after eliding, so the
    // next piece follows directly behind it.
    auto text = [&](const QFont& font, const QColor& colour, const QString& s, double maxWidth) {
        painter.setFont(font);
        painter.setPen(colour);
        const QString shown = elided(font, s, maxWidth);
        painter.drawText(QRectF(x, rect.top(), std::max(0.0, maxWidth), h), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += QFontMetricsF(font).horizontalAdvance(shown);
    };
    if (!record.account) {
        text(nameFont(), ink.primary(), QString::fromStdString(record.name), right - x);
    } else {
        // Asked with the same glyph size and full width that the layout above uses. When the names
        // do not fit, the agent's name is dropped whole and the account takes the stronger font
        // and colour.
        const bool withName = namesFit(record, glyph, rect.width());
        if (withName) {
            text(nameFont(), ink.primary(), QString::fromStdString(record.name), right - x);
            x += 5;
        }
        const QColor dot = corvane::hexColor(record.accountColor ? *record.accountColor : record.palette.brand);
        painter.setBrush(dot);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(x, mid - 3, 6, 6));
        x += 6 + 5;
        text(accountFont(withName), withName ? ink.secondary() : ink.primary(), QString::fromStdString(*record.account),
             right - x);
    }
    // The badge is placed from the right edge, independent of x; the texts were already held short
    // of it through the right limit.
    if (badge > 0) {
        const double bx = rect.right() - badge;
        painter.setBrush(Tone::running());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(bx, mid - 2.5, 5, 5));
        painter.setFont(badgeFont());
        painter.setPen(Tone::running());
        painter.drawText(QRectF(bx + 8, rect.top(), badge - 8, h), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(record.working));
    }
    painter.restore();
}

}  // namespace WidgetAgentHeader

// ---- Block ----

namespace WidgetAgentLimits {

namespace {
double spacing(bool compact) { return compact ? 7 : 9; }
double glyphSize(bool compact) { return compact ? 16 : 18; }
QFont noteFont() { return WidgetInk::font(10.5); }
constexpr int kNoteLines = 4;
QFont asOfFont(bool compact) { return WidgetInk::font(compact ? 9.5 : 10); }
double noteHeight(const QString& note, double width) {
    const QFontMetricsF m(noteFont());
    // The box is made far taller than a note could need, so just the width shapes the result; the
    // cap on lines follows below.
    const double h = m.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, note).height();
    return std::min(h, kNoteLines * m.lineSpacing());
}
}  // namespace

QString noteText(const WidgetSnapshot::Agent& record) {
    return record.note ? QString::fromStdString(*record.note) : QStringLiteral("No limits reported yet.");
}

// A record without windows is the header plus its note, and its as-of time is not counted, just as
// painting returns before reaching it. Otherwise each row brings its own gap: two compact rows add
// 2 × (7 + row height).
double height(const WidgetSnapshot::Agent& record, LimitsDetail detail, bool compact, double width) {
    double h = WidgetAgentHeader::height(glyphSize(compact));
    if (record.windows.empty()) return h + spacing(compact) + noteHeight(noteText(record), width);
    // A negative count is raised to zero before the conversion; as an unsigned number it would
    // turn huge and let all windows through.
    const std::size_t rows = std::min<std::size_t>(std::size_t(std::max(0, detail.windows)), record.windows.size());
    h += double(rows) * (spacing(compact) + WidgetWindowRow::height(compact, detail.resets));
    if (record.asOf) h += spacing(compact) + lineHeight(asOfFont(compact));
    return h;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Agent& record, LimitsDetail detail,
           bool compact, const WidgetContext& context) {
    const WidgetInk ink{context.dark};
    WidgetAgentHeader::paint(painter, rect, record, glyphSize(compact), context);
    double y = rect.top() + WidgetAgentHeader::height(glyphSize(compact)) + spacing(compact);
    painter.save();
    if (record.windows.empty()) {
        painter.setFont(noteFont());
        painter.setPen(ink.secondary());
        const double h = noteHeight(noteText(record), rect.width());
        // The clip holds the text to the measured height, with one extra point so that the last
        // line's lower edge is not shaved off.
        painter.setClipRect(QRectF(rect.left(), y, rect.width(), h + 1));
        WidgetText::paint(painter, QRectF(rect.left(), y, rect.width(), h), noteText(record), noteFont(), kNoteLines);
        painter.restore();
        return;
    }
    const std::size_t rows = std::min<std::size_t>(std::size_t(std::max(0, detail.windows)), record.windows.size());
    const double rowHeight = WidgetWindowRow::height(compact, detail.resets);
    for (std::size_t i = 0; i < rows; ++i) {
        WidgetWindowRow::paint(painter, QRectF(rect.left(), y, rect.width(), rowHeight), record.windows[i],
                               record.palette, compact, detail.resets, context);
        // The gap is added after the last row too, so the as-of line below starts at the right
        // place without one of its own.
        y += rowHeight + spacing(compact);
    }
    if (record.asOf) {
        const QFont font = asOfFont(compact);
        painter.setFont(font);
        painter.setPen(ink.tertiary());
        painter.drawText(QRectF(rect.left(), y, rect.width(), lineHeight(font)), Qt::AlignLeft | Qt::AlignVCenter,
                         elided(font, WidgetFormat::asOf(*record.asOf, context.now), rect.width()));
    }
    painter.restore();
}

}  // namespace WidgetAgentLimits

}  // namespace corvwidgets
