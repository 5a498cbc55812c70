/*
 * Lays out and paints a list of running sessions: a header with title, count and today's totals,
 * one row per session, then a line for those left out, or a sentence when there are none.
 * Measuring and painting are separate functions built on the same fonts and spacings, so a change
 * to one must be made in the other. The fitting variant at the end uses the measured height to
 * choose how many rows to show, then paints exactly that many under a clip. Painting also records
 * a link for each row drawn.
 */
#include "CorvWidgetsUI/WorkingWidget/WorkingList.h"

#include "CorvaneTheme/Symbols.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace corvwidgets {

using corvane::Weight;
using State = WidgetSnapshot::Session::State;

static double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }
// A negative width, as a very narrow widget can produce, counts as zero.
static QString elided(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}
static QString q(const std::string& s) { return QString::fromStdString(s); }

// ---- Row ----

namespace WidgetSessionRow {

QColor tone(State state) {
    switch (state) {
    case State::running: return Tone::running();
    case State::waiting: return Tone::waiting();
    case State::open: return Tone::open();
    }
    // Reached only by a value outside the enumerators; it then takes the colour of an open
    // session.
    return Tone::open();
}

// The words do not follow the enumerator names: State::waiting reads "tool running", while
// State::open is the one that reads "waiting for you".
QString stateLabel(State state) {
    switch (state) {
    case State::running: return QStringLiteral("working");
    case State::waiting: return QStringLiteral("tool running");
    case State::open: return QStringLiteral("waiting for you");
    }
    return {};
}

// None for an open session even when it has a start time. Both times must be on the same clock in
// seconds: a start of 1000 and a now of 1090 format a duration of 90.
std::optional<QString> sinceText(const WidgetSnapshot::Session& session, double now) {
    if (!session.since || session.state == State::open) return std::nullopt;
    return WidgetFormat::duration(now - *session.since);
}

namespace {
// The gap between glyph and text, the glyph's side, the font sizes of title and project, and the
// gap between those two lines.
struct Sizes {
    double spacing, glyph, title, project, lines;
};
Sizes sizes(bool compact) { return compact ? Sizes{7, 16, 11, 9.5, 0} : Sizes{8, 18, 11.5, 10, 1}; }
}  // namespace

// Depends on the compact flag and never on the session, which lets the list multiply one height by
// its row count.
double height(bool compact) {
    const Sizes s = sizes(compact);
    const double text = lineHeight(WidgetInk::font(s.title, Weight::semibold)) + s.lines + lineHeight(WidgetInk::mono(s.project));
    return std::max(s.glyph, text);
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Session& session, bool compact,
           const WidgetContext& context) {
    const Sizes s = sizes(compact);
    const WidgetInk ink{context.dark};
    // Centred on the row's own height, not the rectangle's, so a taller rectangle leaves its spare
    // room at the bottom.
    const double h = height(compact), mid = rect.top() + h / 2;
    WidgetGlyph::paint(painter, {rect.left(), mid - s.glyph / 2}, s.glyph, session.agent, session.title, session.palette,
                       context.dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The trailing side: the state dot (compact), or the dot, its label and the time since (full).
    double trailing = 6;
    const QFont labelFont = WidgetInk::font(10, Weight::medium), sinceFont = WidgetInk::rounded(9.5, Weight::regular);
    const auto since = sinceText(session, context.now);
    if (!compact) {
        const double label = QFontMetricsF(labelFont).horizontalAdvance(stateLabel(session.state));
        // The column is as wide as the wider of its two lines. The first is a dot of 6, a gap of 4
        // and the label: a label of 40 with a time of 30 gives 50, with a time of 60 gives 60.
        trailing = std::max(6 + 4 + label, since ? QFontMetricsF(sinceFont).horizontalAdvance(*since) : 0.0);
    }
    const double gap = compact ? 4 : 6;
    const double textLeft = rect.left() + s.glyph + s.spacing;
    // In a full row from 0 to 200 with a trailing column of 50, the text starts at 26 and gets 200
    // - 50 - 6 - 26 = 118. The result can be negative, hence the clamps where it is used.
    const double textWidth = rect.right() - trailing - gap - textLeft;
    const QFont titleFont = WidgetInk::font(s.title, Weight::semibold), projectFont = WidgetInk::mono(s.project);
    const double titleH = lineHeight(titleFont), projectH = lineHeight(projectFont);
    const double textTop = mid - (titleH + s.lines + projectH) / 2;
    painter.setFont(titleFont);
    painter.setPen(ink.primary());
    painter.drawText(QRectF(textLeft, textTop, std::max(0.0, textWidth), titleH), Qt::AlignLeft | Qt::AlignVCenter,
                     elided(titleFont, q(session.title), textWidth));
    painter.setFont(projectFont);
    painter.setPen(ink.secondary());
    // The project line keeps its place when empty, since height() always counts it.
    const QString project = session.project.empty() ? QStringLiteral(" ") : q(session.project);
    painter.drawText(QRectF(textLeft, textTop + titleH + s.lines, std::max(0.0, textWidth), projectH),
                     Qt::AlignLeft | Qt::AlignVCenter, elided(projectFont, project, textWidth));
    // The dot is fill only; an outline would enlarge it. Text needs a pen, so one is set again
    // before the label.
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(session.state));
    if (compact) {
        painter.drawEllipse(QRectF(rect.right() - 6, mid - 3, 6, 6));
    } else {
        // sinceH includes the gap of 1 above the time, which is taken off again when the time is
        // drawn. Without a time it is 0 and the label alone is centred.
        const double labelH = lineHeight(labelFont), sinceH = since ? lineHeight(sinceFont) + 1 : 0;
        const double top = mid - (labelH + sinceH) / 2;
        const QString label = stateLabel(session.state);
        const double labelW = QFontMetricsF(labelFont).horizontalAdvance(label);
        // Placed from the label's width, so the dot sits right beside its label even when the time
        // below is wider.
        painter.drawEllipse(QRectF(rect.right() - labelW - 4 - 6, top + labelH / 2 - 3, 6, 6));
        painter.setFont(labelFont);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(rect.right() - labelW, top, labelW, labelH), Qt::AlignRight | Qt::AlignVCenter, label);
        if (since) {
            painter.setFont(sinceFont);
            painter.setPen(ink.tertiary());
            painter.drawText(QRectF(rect.right() - trailing, top + labelH + 1, trailing, sinceH - 1),
                             Qt::AlignRight | Qt::AlignVCenter, *since);
        }
    }
    painter.restore();
}

}  // namespace WidgetSessionRow

// ---- Today chip ----

namespace WidgetTodayChip {

// Cost or active time alone does not bring up the chip. A true result also guarantees that the
// optional holds a value.
bool shows(const std::optional<WidgetSnapshot::Totals>& today) {
    return today && (today->tokens > 0 || today->prompts > 0);
}

QStringList parts(const WidgetSnapshot::Totals& today) {
    QStringList out{QStringLiteral("Today"), WidgetFormat::tokens(today.tokens)};
    if (today.cost) out << WidgetFormat::money(*today.cost);
    return out;
}

// Styled by position: part 0 is the caption, the rest are figures.
static QFont partFont(int i) { return WidgetInk::rounded(10.5, i == 0 ? Weight::regular : Weight::semibold); }

// Must advance as paint() does, with 6 between parts and none before the first: parts of 30, 20
// and 25 give 30 + 26 + 31 = 87.
double width(const WidgetSnapshot::Totals& today) {
    const QStringList p = parts(today);
    double w = 0;
    for (int i = 0; i < p.size(); ++i) w += QFontMetricsF(partFont(i)).horizontalAdvance(p[i]) + (i ? 6 : 0);
    return w;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot::Totals& today, const WidgetContext& context) {
    const WidgetInk ink{context.dark};
    const QStringList p = parts(today);
    painter.save();
    double x = rect.left();
    for (int i = 0; i < p.size(); ++i) {
        const QFont font = partFont(i);
        painter.setFont(font);
        painter.setPen(i == 0 ? ink.secondary() : ink.primary());
        const double w = QFontMetricsF(font).horizontalAdvance(p[i]);
        // The extra 1 is slack for rounding in the text box and is not part of the advance.
        painter.drawText(QRectF(x, rect.top(), w + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, p[i]);
        x += w + 6;
    }
    painter.restore();
}

}  // namespace WidgetTodayChip

// ---- List ----

namespace WidgetWorkingList {

namespace {
constexpr double kSpacing = 9;
QFont titleFont() { return WidgetInk::font(12.5, Weight::semibold); }
QFont leftOutFont() { return WidgetInk::font(10); }
QFont emptyFont() { return WidgetInk::font(11); }
// The chip's font counts even when no chip is shown, so the rows do not shift when one appears.
double headerHeight() { return std::max(lineHeight(titleFont()), lineHeight(WidgetInk::rounded(10.5))); }
// Measured in a box tall enough never to limit the wrapping, then capped at two lines.
double emptyHeight(const QString& text, double width) {
    const QFontMetricsF m(emptyFont());
    const double h = m.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text).height();
    return std::min(h, 2 * m.lineSpacing());
}
// Accepts any requested count: with 4 sessions, -1 gives 0 and 9 gives 4.
int shownRows(const Sessions& sessions, int rows) { return std::clamp(rows, 0, int(sessions.size())); }
}  // namespace

// With 7 sessions, 5 shown gives "+2 more", none shown gives "7 sessions", and all shown gives an
// empty text, which means no line.
QString leftOutText(int total, int shown) {
    if (shown >= total) return {};
    if (shown > 0) return QStringLiteral("+%1 more").arg(total - shown);
    return QStringLiteral("%1 sessions").arg(total);
}

QString emptyText(const std::optional<QString>& scope) {
    if (scope) return QStringLiteral("Nothing running in ") + *scope + QStringLiteral(" right now.");
    return QStringLiteral("Nothing running right now.");
}

// Each row brings the spacing above it. With a header of 16, rows of 30 and a last line of 12, 3
// rows out of 5 sessions take 16 + 3 * 39 + 21 = 154. The row count is ignored when there are no
// sessions.
double height(const Sessions& sessions, int rows, const WorkingListOptions& options, double width) {
    double h = headerHeight();
    if (sessions.empty()) return h + kSpacing + emptyHeight(emptyText(options.scope), width);
    const int shown = shownRows(sessions, rows);
    h += shown * (kSpacing + WidgetSessionRow::height(options.compact));
    if (shown < int(sessions.size())) h += kSpacing + lineHeight(leftOutFont());
    return h;
}

// Rows are not checked against the rectangle's height; the caller picks a count that fits.
void paint(QPainter& painter, const QRectF& rect, const Sessions& sessions, int rows, const WorkingListOptions& options,
           const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    const double hh = headerHeight();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    corvane::Symbols::draw(painter, QRectF(rect.left(), rect.top() + (hh - 11) / 2, 11, 11), "dot.radiowaves.left.and.right",
                           11, Weight::semibold, Tone::running());
    double x = rect.left() + 11 + 6;
    // Zero stands for no chip, and options.today is dereferenced below only when this is positive.
    double chip = WidgetTodayChip::shows(options.today) ? WidgetTodayChip::width(*options.today) : 0;
    // Counts all sessions, not just the rows shown.
    const QString count = sessions.empty() ? QString() : QString::number(sessions.size());
    const QFont countFont = WidgetInk::rounded(11);
    const double countW = count.isEmpty() ? 0 : QFontMetricsF(countFont).horizontalAdvance(count) + 6;
    // The title gives way first: count and chip keep their full width and the title is elided into
    // what remains.
    const double titleRoom = rect.right() - x - countW - (chip > 0 ? chip + 6 : 0);
    painter.setFont(titleFont());
    painter.setPen(ink.primary());
    const QString title = elided(titleFont(), options.title, titleRoom);
    painter.drawText(QRectF(x, rect.top(), std::max(0.0, titleRoom), hh), Qt::AlignLeft | Qt::AlignVCenter, title);
    // Advances by the elided text's width, so the count follows the title directly.
    x += QFontMetricsF(titleFont()).horizontalAdvance(title) + 6;
    if (!count.isEmpty()) {
        painter.setFont(countFont);
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(x, rect.top(), countW, hh), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
    if (chip > 0) WidgetTodayChip::paint(painter, QRectF(rect.right() - chip, rect.top(), chip, hh), *options.today, context);
    double y = rect.top() + hh + kSpacing;
    if (sessions.empty()) {
        painter.setFont(emptyFont());
        painter.setPen(ink.secondary());
        const QString text = emptyText(options.scope);
        const double h = emptyHeight(text, rect.width());
        // The height is capped at two lines, so the clip cuts off any further wrapped line.
        painter.setClipRect(QRectF(rect.left(), y, rect.width(), h + 1));
        painter.drawText(QRectF(rect.left(), y, rect.width(), h), Qt::TextWordWrap, text);
        painter.restore();
        return;
    }
    const int shown = shownRows(sessions, rows);
    const double rowH = WidgetSessionRow::height(options.compact);
    for (int i = 0; i < shown; ++i) {
        const QRectF row(rect.left(), y, rect.width(), rowH);
        WidgetSessionRow::paint(painter, row, sessions[std::size_t(i)], options.compact, context);
        // The whole row is the link's area; sessions left out get no link of their own.
        links.add(row, DeepLink::session(sessions[std::size_t(i)].id));
        y += rowH + kSpacing;
    }
    // By now y is already one spacing below the last row, or below the header when no row was
    // shown.
    const QString more = leftOutText(int(sessions.size()), shown);
    if (!more.isEmpty()) {
        painter.setFont(leftOutFont());
        painter.setPen(ink.secondary());
        painter.drawText(QRectF(rect.left(), y, rect.width(), lineHeight(leftOutFont())), Qt::AlignLeft | Qt::AlignVCenter,
                         more);
    }
    painter.restore();
}

}  // namespace WidgetWorkingList

namespace WidgetFittingWorkingList {

// Tries the largest count first and takes the first that fits. With the sizes 16, 30 and 12 and a
// space of 120, 3 sessions need 133 for all rows, but 2 rows and the "+1 more" line need 115, so
// the answer is 2. A negative maximum counts as 0.
int rows(const Sessions& sessions, const WorkingListOptions& options, QSizeF space) {
    const int most = std::min(int(sessions.size()), std::max(0, options.max));
    for (int n = most; n > 0; --n)
        if (WidgetWorkingList::height(sessions, n, options, space.width()) <= space.height()) return n;
    return 0;
}

void paint(QPainter& painter, const QRectF& rect, const Sessions& sessions, const WorkingListOptions& options,
           const WidgetContext& context, WidgetLink& links) {
    painter.save();
    // A count of 0 is returned without a height check, so header and last line may be taller than
    // the space; the clip keeps them inside.
    painter.setClipRect(rect);
    WidgetWorkingList::paint(painter, rect, sessions, rows(sessions, options, rect.size()), options, context, links);
    painter.restore();
}

}  // namespace WidgetFittingWorkingList

}  // namespace corvwidgets
