/*
 * Paints a list of published pages, each row a tinted symbol tile beside a title and, outside the
 * small size, a line of details. paint sets the link of the whole widget and the backdrop first,
 * so both empty states have them too, then fits as many rows as the height allows. Each row drawn
 * also registers its own link over the same rectangle. rowHeight and row both work out the height
 * of the text block and must stay in step.
 */
#include "CorvWidgetsUI/InsightWidgetViews/PublishedWidgetView.h"

#include "CorvaneTheme/Symbols.h"
#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetBackdrop.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>
#include <algorithm>

namespace corvwidgets::PublishedWidgetView {

namespace {

constexpr std::string_view kSymbol = "globe";
const char* const kScreen = "tovarin://published";

QFont titleFont(bool compact) { return WidgetInk::font(compact ? 10.5 : 11.5, corvane::Weight::semibold); }
QFont detailFont() { return WidgetInk::font(9.5); }
double tileSide(bool compact) { return compact ? 18 : 24; }

// The taller of tile and text sets the height, since row centres both on the middle of the row.
double rowHeight(bool compact) {
    const double text = QFontMetricsF(titleFont(compact)).height() + (compact ? 0 : 1 + QFontMetricsF(detailFont()).height());
    return std::max(tileSide(compact), text);
}

void row(QPainter& p, const QRectF& r, const WidgetSnapshot::Page& page, double now, const QColor& accent, bool compact,
         const WidgetInk& ink) {
    const double side = tileSide(compact), radius = compact ? 5 : 6.5;
    const QRectF tile(r.left(), r.center().y() - side / 2, side, side);
    QColor wash = accent;
    wash.setAlphaF(0.16);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(tile, radius, radius);
    const double symbol = compact ? 9 : 11;
    // Shrinks the tile to the symbol's square, by (18 - 9) / 2 = 4.5 on each side in the small
    // size and (24 - 11) / 2 = 6.5 in the others.
    corvane::Symbols::draw(p, tile.adjusted((side - symbol) / 2, (side - symbol) / 2, -(side - symbol) / 2, -(side - symbol) / 2),
                           page.symbol, symbol, corvane::Weight::semibold, accent);
    const double x = tile.right() + (compact ? 6 : 8), width = std::max(0.0, r.right() - x);
    const QFontMetricsF tm(titleFont(compact)), dm(detailFont());
    const double textHeight = tm.height() + (compact ? 0 : 1 + dm.height());
    const double top = r.center().y() - textHeight / 2;
    p.setFont(titleFont(compact));
    p.setPen(ink.primary());
    p.drawText(QRectF(x, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(QString::fromStdString(page.title), Qt::ElideRight, width));
    if (!compact) {
        p.setFont(detailFont());
        p.setPen(ink.secondary());
        // With neither account nor time the text is empty, but its line stays reserved, so all
        // rows keep the same height.
        p.drawText(QRectF(x, top + tm.height() + 1, width, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(detail(page, now), Qt::ElideRight, width));
    }
    p.restore();
}

}  // namespace

// Encodes the whole address, so characters such as "?" and "&" in it cannot end the query value:
// "a?b=1&c" becomes "a%3Fb%3D1%26c". The encoded form is plain ASCII, so reading it as Latin-1
// loses nothing.
QString pageLink(const std::string& url) {
    return QStringLiteral("tovarin://published?url=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(url)));
}

QString detail(const WidgetSnapshot::Page& page, double now) {
    // Joining a list puts the separator only between parts that exist; one part stands alone and
    // none gives an empty string.
    QStringList parts;
    if (page.account) parts << QString::fromStdString(*page.account);
    if (page.at) parts << WidgetFormat::relative(page.at, now);
    return parts.join(QStringLiteral(" · "));
}

// For 3 pages, height 60, rows of 24 and spacing 9, three rows need 90 and two need 57, so the
// result is 2. One row is returned without being measured, and also for 0 pages, which paint has
// handled before the call.
int rowsShown(int pages, double height, double rowHeight, double spacing) {
    for (int k = std::min(pages, 10); k > 1; --k)
        if (k * rowHeight + (k - 1) * spacing <= height) return k;
    return 1;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links) {
    const WidgetInk ink{context.dark};
    links.setWidgetUrl(QString::fromLatin1(kScreen));
    // claudePalette takes a reference, so a null snapshot has to be caught here and gets the
    // fallback colours.
    const WidgetSnapshot::Palette palette = snapshot ? InsightPieces::claudePalette(*snapshot) : InsightPieces::corvFallback();
    WidgetBackdrop::paint(painter, rect, palette, context.dark);
    const QRectF box = rect.adjusted(kContentMargin, kContentMargin, -kContentMargin, -kContentMargin);
    // An absent list asks the user to open the application; a list that is there but empty gets
    // the explanation below.
    if (!snapshot || !snapshot->published) {
        WidgetEmpty::paint(painter, box, kSymbol, QStringLiteral("Open Tovarin to show your published pages."), ink);
        return;
    }
    const auto& pages = *snapshot->published;
    if (pages.empty()) {
        WidgetEmpty::paint(painter, box, kSymbol,
                           QStringLiteral("Pages Claude Code publishes to claude.ai show up here."), ink);
        return;
    }
    const bool compact = family == WidgetFamily::small;
    // The number in the header counts every page, including those that have no row.
    double y = box.top() + InsightPieces::header(painter, box, "arrow.up.forward.square",
                                                 compact ? QStringLiteral("Published") : QStringLiteral("Published pages"),
                                                 QString::number(pages.size()), palette, ink);
    y += compact ? 8 : 10;
    const double h = rowHeight(compact), spacing = compact ? 7 : 9;
    const int rows = rowsShown(int(pages.size()), box.bottom() - y, h, spacing);
    const QColor accent = accentColor(palette, context.dark);
    for (int i = 0; i < rows; ++i) {
        const QRectF r(box.left(), y + i * (h + spacing), box.width(), h);
        row(painter, r, pages[std::size_t(i)], context.now, accent, compact, ink);
        // Uses the rectangle the row was drawn in, so the link covers the full width of the row
        // but not the spacing between rows.
        links.add(r, pageLink(pages[std::size_t(i)].url));
    }
}

}  // namespace corvwidgets::PublishedWidgetView
