/*
 * Paints the day's usage totals, as a compact layout for the small family and a wider one for the
 * others. paint draws the shared usage frame, stops at the empty state when the snapshot has no
 * totals for today, and otherwise hands the frame's box to small or medium. Both take their list
 * of numbers from figures and their text drawing from text. The medium layout adds a footer for
 * the week and a bar whose segments are computed by shares and coloured by sharesBar.
 */
#include "CorvWidgetsUI/InsightWidgetViews/TodayWidgetView.h"

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corvwidgets::TodayWidgetView {

namespace {

constexpr std::string_view kSymbol = "sun.max";

using Totals = WidgetSnapshot::Totals;

struct Figure {
    QString value, label;
};

// The small layout leaves tokens out because it draws that total large in the middle. Prompts and
// active time are always present and cost only when known, so small gets two or three figures and
// medium three or four.
std::vector<Figure> figures(const Totals& today, bool medium) {
    std::vector<Figure> out;
    if (medium) out.push_back({WidgetFormat::tokens(today.tokens), QStringLiteral("tokens")});
    if (today.cost) out.push_back({WidgetFormat::money(*today.cost), medium ? QStringLiteral("API-equivalent") : QStringLiteral("cost")});
    out.push_back({QString::number(today.prompts), today.prompts == 1 ? QStringLiteral("prompt") : QStringLiteral("prompts")});
    out.push_back({WidgetFormat::duration(double(today.activeSeconds)), QStringLiteral("active")});
    return out;
}

void text(QPainter& p, const QRectF& r, const QFont& font, const QColor& color, const QString& t, int align = Qt::AlignLeft) {
    p.setFont(font);
    p.setPen(color);
    // Text is cut to the rectangle's width, so a caller that wants it whole must pass at least its
    // full advance.
    p.drawText(r, align | Qt::AlignVCenter, QFontMetricsF(font).elidedText(t, Qt::ElideRight, r.width()));
}

void small(QPainter& p, const QRectF& box, const Totals& today, int64_t working, const QString& day, const WidgetInk& ink) {
    const QFont title = WidgetInk::font(12.5, corvane::Weight::semibold), date = WidgetInk::font(10);
    const QFontMetricsF tm(title), dm(date);
    // The title's right limit; a badge moves it left by its own width and 5, so a long title is
    // cut before the badge.
    double right = box.right();
    if (working >= 1) {
        const QSizeF badge = InsightPieces::workingBadgeSize("", working);
        InsightPieces::workingBadge(p, QPointF(right - badge.width(), box.top() + (tm.height() - badge.height()) / 2), "", working);
        right -= badge.width() + 5;
    }
    text(p, QRectF(box.left(), box.top(), right - box.left(), tm.height()), title, ink.primary(), QStringLiteral("Today"));
    text(p, QRectF(box.left(), box.top() + tm.height(), box.width(), dm.height()), date, ink.secondary(), day);

    const auto row = figures(today, false);
    double rowHeight = 0;
    for (const auto& f : row) rowHeight = std::max(rowHeight, InsightPieces::figureSize(f.value, f.label, 12.5).height());
    double x = box.left();
    for (const auto& f : row)
        x += InsightPieces::figure(p, QPointF(x, box.bottom() - rowHeight), f.value, f.label, 12.5, ink).width() + 12;

    // The total between the two, shrinking to 0.6 of its size before it is cut.
    QFont big = WidgetInk::rounded(26, corvane::Weight::bold);
    const QString tokens = WidgetFormat::tokens(today.tokens);
    const double wide = QFontMetricsF(big).horizontalAdvance(tokens);
    // With a box 120 wide, a text of 150 gives the factor 0.8 and size 20.8. A text of 240 would
    // need 0.5, is held at 0.6, size 15.6, and is then elided by text.
    if (wide > box.width()) big.setPointSizeF(26 * std::max(0.6, box.width() / wide));
    const QFont caption = WidgetInk::font(9.5);
    // Measured after the shrink, so the centring below uses the height of the font really drawn.
    const double bigH = QFontMetricsF(big).height(), capH = QFontMetricsF(caption).height();
    const double top = box.top() + tm.height() + dm.height(), bottom = box.bottom() - rowHeight;
    // Centres the total and its caption between the date and the figures; when that space is too
    // short, the total starts 4 below the date.
    const double y = top + std::max(4.0, (bottom - top - bigH - capH) / 2);
    text(p, QRectF(box.left(), y, box.width(), bigH), big, ink.primary(), tokens);
    text(p, QRectF(box.left(), y + bigH, box.width(), capH), caption, ink.secondary(), QStringLiteral("tokens"));
}

void sharesBar(QPainter& p, const QRectF& bar, const std::vector<WidgetSnapshot::Tile>& tiles, const WidgetInk& ink) {
    p.save();
    QPainterPath capsule;
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    // The segments are plain rectangles. The clip gives the bar its round ends and cuts off what
    // the minimum segment width in shares pushes past the right edge.
    p.setClipPath(capsule, Qt::IntersectClip);
    for (const Share& s : shares(tiles, bar.width())) {
        // The ids were copied from these same tiles, so the search always finds one and tile can
        // be dereferenced.
        const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.id == s.id; });
        p.fillRect(QRectF(bar.left() + s.x, bar.top(), s.width, bar.height()), gradient(tile->palette, ink.dark).front());
    }
    p.restore();
}

void medium(QPainter& p, const QRectF& box, const WidgetSnapshot& s, int64_t working, const QString& day, const WidgetInk& ink) {
    const auto palette = InsightPieces::appPalette(s);
    double y = box.top() + InsightPieces::header(p, box, kSymbol, QStringLiteral("Today"), day, palette, ink) + 10;
    const auto row = figures(*s.today, true);
    // The medium row holds at least three figures, so the division is by 3 or 4.
    const double share = box.width() / double(row.size());
    for (std::size_t i = 0; i < row.size(); ++i)
        InsightPieces::figure(p, QPointF(box.left() + double(i) * share, y), row[i].value, row[i].label, 20, ink);

    const QFont footer = WidgetInk::rounded(10.5, corvane::Weight::regular);
    const QFont bold = WidgetInk::rounded(10.5, corvane::Weight::semibold);
    const double fh = QFontMetricsF(footer).height();
    double bottom = box.bottom() - fh;
    double x = box.left();
    // Writes one run of the footer and moves x on by its width and 6, so the calls must come in
    // reading order. The extra 1 in the box keeps rounding from eliding the text.
    auto piece = [&](const QString& t, const QFont& f, const QColor& c) {
        const double w = QFontMetricsF(f).horizontalAdvance(t);
        text(p, QRectF(x, bottom, w + 1, fh), f, c, t);
        x += w + 6;
    };
    if (const auto week = s.week()) {
        piece(QStringLiteral("Last 7 days"), footer, ink.secondary());
        piece(WidgetFormat::tokens(week->tokens), bold, ink.primary());
        if (week->cost) piece(WidgetFormat::money(*week->cost), bold, ink.primary());
    }
    if (working >= 1) {
        // Placed back from the right edge, independent of x: the label ends at the edge, and the
        // dot, 6 wide, ends 6 before the label.
        const QString label = QString::number(working) + QStringLiteral(" working");
        const double w = QFontMetricsF(footer).horizontalAdvance(label);
        text(p, QRectF(box.right() - w, bottom, w + 1, fh), footer, ink.secondary(), label);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Tone::running());
        p.drawEllipse(QRectF(box.right() - w - 6 - 6, bottom + fh / 2 - 3, 6, 6));
        p.restore();
    }
    // With no tokens in any tile there would be no segments, so the bar is left out. Otherwise it
    // is 6 tall and ends 10 above the footer.
    if (s.tiles && std::any_of(s.tiles->begin(), s.tiles->end(), [](const auto& t) { return t.tokens7d > 0; }))
        sharesBar(p, QRectF(box.left(), bottom - 10 - 6, box.width(), 6), *s.tiles, ink);
}

}  // namespace

int64_t workingCount(const WidgetSnapshot* snapshot) {
    if (!snapshot) return 0;
    // Everything but an open session counts, so one that is waiting is included along with those
    // running.
    return std::count_if(snapshot->working.begin(), snapshot->working.end(), [](const auto& session) {
        return session.state != WidgetSnapshot::Session::State::open;
    });
}

QString dayText(double now, const ludrel::Calendar& calendar, const QLocale& locale) {
    const auto c = calendar.civil(now);
    const QDate date(int(c.year), c.month, c.day);
    // The locale's short date tells whether the day goes before the month.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    // A short format such as "dd/MM/yyyy" has the day first and gives "Tue 4 Mar"; "M/d/yy" gives
    // "Tue, Mar 4". A format that starts with the year and then the month also takes the second
    // form.
    const bool dayFirst = format.indexOf(QLatin1Char('d')) < format.indexOf(QLatin1Char('M'));
    return locale.toString(date, dayFirst ? QStringLiteral("ddd d MMM") : QStringLiteral("ddd, MMM d"));
}

// Lays the tiles out from the largest to the smallest with gaps of 2, which come off the width
// before it is divided. For a width of 100 and totals of 60, 30 and 10, room is 96, the widths are
// 57.6, 28.8 and 9.6, and x is 0, 59.6 and 90.4, so the last segment ends at 100.
std::vector<Share> shares(const std::vector<WidgetSnapshot::Tile>& tiles, double width) {
    std::vector<const WidgetSnapshot::Tile*> shown;
    for (const auto& t : tiles)
        if (t.tokens7d >= 1) shown.push_back(&t);
    // Stable, so tiles with equal totals keep the snapshot's order.
    std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->tokens7d > b->tokens7d; });
    int64_t sum = 0;
    for (auto* t : shown) sum += t->tokens7d;
    const double total = std::max(1.0, double(sum));
    const double room = width - 2.0 * double(shown.empty() ? 0 : shown.size() - 1);
    std::vector<Share> out;
    double x = 0;
    for (auto* t : shown) {
        // A tiny share still gets a visible 2. The others are not narrowed for it, so the sum can
        // exceed `width`: 999 and 1 at a width of 100 end near 101.9.
        const double w = std::max(2.0, double(t->tokens7d) * room / total);
        out.push_back({t->id, x, w});
        x += w + 2;
    }
    return out;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links, const ludrel::Calendar& calendar) {
    // Comes before the check for totals because the empty state needs its ink and box too.
    const auto [ink, palette, box] = InsightPieces::usageFrame(painter, rect, snapshot, context, links);
    if (!snapshot || !snapshot->today) {
        WidgetEmpty::paint(painter, box, kSymbol, QStringLiteral("Open Tovarin to show today’s usage."), ink);
        return;
    }
    painter.save();
    const QString day = dayText(context.now, calendar);
    if (family == WidgetFamily::small)
        small(painter, box, *snapshot->today, workingCount(snapshot), day, ink);
    else
        medium(painter, box, *snapshot, workingCount(snapshot), day, ink);
    painter.restore();
}

}  // namespace corvwidgets::TodayWidgetView
