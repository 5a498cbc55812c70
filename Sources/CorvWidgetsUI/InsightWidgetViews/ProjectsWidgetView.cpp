/*
 * Paints a list of projects as rows of text over a share bar, below a header and, in the large
 * size, above a summary line. paint opens the shared usage frame, leaves early with a message when
 * there is nothing to list, and reserves the footer from the bottom up before it asks rowsShown
 * how many rows fit in between. The rows follow the order of the snapshot, and their bars share
 * one scale, the highest token count in the whole list. rowHeight predicts what row draws, so the
 * two have to change together.
 */
#include "CorvWidgetsUI/InsightWidgetViews/ProjectsWidgetView.h"

#include "CorvWidgetsUI/InsightWidgetViews/InsightPieces.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetEmpty.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvwidgets::ProjectsWidgetView {

namespace {

constexpr std::string_view kSymbol = "folder";
constexpr double kBar = 4;

using Project = WidgetSnapshot::Project;

QFont nameFont(bool compact) { return WidgetInk::mono(compact ? 11 : 11.5, corvane::Weight::semibold); }

// The text line, a gap of 4 and the bar, just as row stacks them.
double rowHeight(bool compact) { return QFontMetricsF(nameFont(compact)).height() + 4 + kBar; }

void shareBar(QPainter& p, const QRectF& track, double fraction, const WidgetSnapshot::Palette& palette, const WidgetInk& ink) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = track.height() / 2;
    p.setBrush(ink.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 18));
    p.drawRoundedRect(track, r, r);
    // Even a share of 0 fills a width equal to the bar's thickness, so it shows as a round dot.
    const QRectF fill(track.topLeft(), QSizeF(shareWidth(fraction, track.width(), track.height()), track.height()));
    // The gradient spans the filled part and not the track, so a short bar still runs through all
    // the colours.
    QLinearGradient g(fill.topLeft(), fill.topRight());
    const auto colors = gradient(palette, ink.dark);
    // Spreads the stops evenly, three colours at 0, 0.5 and 1. A single colour goes to 0, because
    // the division would be 0 by 0.
    for (std::size_t i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1), colors[i]);
    p.setBrush(g);
    // Cuts the fill back when the track is narrower than the minimum fill.
    p.drawRoundedRect(fill.intersected(track), r, r);
    p.restore();
}

// Works from the right edge inwards: each text drawn moves right to the left, and the name and
// session count share what remains.
void row(QPainter& p, const QRectF& r, const Project& project, bool compact, int64_t maxTokens,
         const WidgetSnapshot::Palette& palette, const WidgetInk& ink) {
    const QFont name = nameFont(compact);
    const QFontMetricsF nm(name);
    const double h = nm.height();
    // A project without a cost shows its tokens in this place.
    const QString value = project.cost ? WidgetFormat::money(*project.cost) : WidgetFormat::tokens(project.tokens);
    double right = r.right();
    const double valueWidth = nm.horizontalAdvance(value);
    p.setFont(name);
    p.setPen(ink.primary());
    p.drawText(QRectF(right - valueWidth - 1, r.top(), valueWidth + 1, h), Qt::AlignRight | Qt::AlignVCenter, value);
    right -= valueWidth + 6;
    if (!compact) {
        const QFont tokens = WidgetInk::mono(10.5);
        const QString text = WidgetFormat::tokens(project.tokens);
        const double w = QFontMetricsF(tokens).horizontalAdvance(text);
        p.setFont(tokens);
        p.setPen(ink.secondary());
        p.drawText(QRectF(right - w - 1, r.top(), w + 1, h), Qt::AlignRight | Qt::AlignVCenter, text);
        right -= w + 6;
    }
    // Subtracting 4 - 6 adds 2. With the edge at 200 and a value 40 wide in a compact row, right
    // goes to 154 and then 156, which is 4 short of the value at 160.
    right -= 4 - 6;  // the spacer of at least 4 replaces the last gap
    const double room = std::max(0.0, right - r.left());
    const double nameWidth = std::min(nm.horizontalAdvance(QString::fromStdString(project.name)), room);
    p.setFont(name);
    p.setPen(ink.primary());
    p.drawText(QRectF(r.left(), r.top(), nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(QString::fromStdString(project.name), Qt::ElideRight, nameWidth));
    // The count appears only if more than 8 is left after its gap of 6. With a room of 100, a name
    // 90 wide leaves 10 and drops the count, while one 80 wide leaves 20 and gives the count 14.
    if (!compact && room - nameWidth > 6 + 8) {
        // The session count gives up its width first.
        const QFont count = WidgetInk::font(10);
        const double x = r.left() + nameWidth + 6;
        p.setFont(count);
        p.setPen(ink.secondary());
        p.drawText(QRectF(x, r.top(), room - nameWidth - 6, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(count).elidedText(InsightPieces::counted(project.sessions, "session"), Qt::ElideRight,
                                                   room - nameWidth - 6));
    }
    // The divisor is at least 1, so a list in which every project has 0 tokens gives a fraction of
    // 0 and not a division by zero.
    shareBar(p, QRectF(r.left(), r.top() + h + 4, r.width(), kBar),
             double(project.tokens) / double(std::max<int64_t>(maxTokens, 1)), palette, ink);
}

}  // namespace

double shareWidth(double fraction, double width, double thickness) {
    // The test for NaN comes first because clamp compares, and every comparison with NaN is false,
    // so NaN would pass through it. With width 200 and thickness 4, a fraction of 0.5 gives 100
    // and 0.01 gives 4 in place of 2.
    const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    return std::max(thickness, f * width);
}

// Counts down, with one gap fewer than rows. For 8 projects, height 120, rows of 20 and spacing 9,
// five rows need 136 and four need 107, so the result is 4. It also returns 1 for 0 projects, so
// the caller has to handle an empty list first.
int rowsShown(int projects, double height, double rowHeight, double spacing) {
    for (int k = std::min(projects, 8); k > 1; --k)
        if (k * rowHeight + (k - 1) * spacing <= height) return k;
    return 1;
}

Summary summary(const std::vector<Project>& projects) {
    int64_t sessions = 0, tokens = 0;
    double cost = 0;
    // Tells a sum of 0 from no cost at all: one project with a cost of 0 still yields a cost text.
    // Projects without a cost count towards sessions and tokens only.
    bool anyCost = false;
    for (const auto& p : projects) {
        sessions += p.sessions;
        tokens += p.tokens;
        if (p.cost) cost += *p.cost, anyCost = true;
    }
    Summary s{InsightPieces::counted(int64_t(projects.size()), "project") + QStringLiteral(" · ") +
                  InsightPieces::counted(sessions, "session"),
              WidgetFormat::tokens(tokens), std::nullopt};
    if (anyCost) s.cost = WidgetFormat::money(cost);
    return s;
}

void paint(QPainter& painter, const QRectF& rect, const WidgetSnapshot* snapshot, WidgetFamily family,
           const WidgetContext& context, WidgetLink& links) {
    const auto [ink, palette, box] = InsightPieces::usageFrame(painter, rect, snapshot, context, links);
    // Past this check the snapshot exists, so the frame's palette holds a value and can be
    // dereferenced below. An empty list and a list that is absent get different messages.
    if (!snapshot || !snapshot->projects || snapshot->projects->empty()) {
        WidgetEmpty::paint(painter, box, kSymbol,
                           snapshot && snapshot->projects ? QStringLiteral("No project activity in the last 30 days.")
                                                          : QStringLiteral("Open Tovarin to show your projects."),
                           ink);
        return;
    }
    const auto& projects = *snapshot->projects;
    const bool compact = family == WidgetFamily::small, large = family == WidgetFamily::large;
    painter.save();
    double y = box.top() + InsightPieces::header(painter, box, kSymbol,
                                                 compact ? QStringLiteral("Projects") : QStringLiteral("Top projects"),
                                                 compact ? std::nullopt : std::optional(QStringLiteral("last 30 days")),
                                                 palette, ink);
    y += compact ? 8 : 10;
    double bottom = box.bottom();
    const QFont footer = WidgetInk::rounded(10.5, corvane::Weight::regular);
    const double fh = QFontMetricsF(footer).height();
    // The footer is laid out from right to left, cost, tokens, then the counts, which are cut to
    // the space left. It has to come before the rows because it lowers bottom by its line, 10, the
    // divider of 1 and another 10.
    if (large) {
        bottom -= fh;
        const Summary s = summary(projects);
        painter.setFont(footer);
        painter.setPen(ink.secondary());
        double right = box.right();
        if (s.cost) {
            const QFont bold = WidgetInk::rounded(10.5, corvane::Weight::semibold);
            const double w = QFontMetricsF(bold).horizontalAdvance(*s.cost);
            painter.setFont(bold);
            painter.setPen(ink.primary());
            painter.drawText(QRectF(right - w - 1, bottom, w + 1, fh), Qt::AlignRight | Qt::AlignVCenter, *s.cost);
            right -= w + 6;
            painter.setFont(footer);
            painter.setPen(ink.secondary());
        }
        const double tw = QFontMetricsF(footer).horizontalAdvance(s.tokens);
        painter.drawText(QRectF(right - tw - 1, bottom, tw + 1, fh), Qt::AlignRight | Qt::AlignVCenter, s.tokens);
        right -= tw + 4;
        painter.drawText(QRectF(box.left(), bottom, std::max(0.0, right - box.left()), fh), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(footer).elidedText(s.counts, Qt::ElideRight, std::max(0.0, right - box.left())));
        bottom -= 10;
        QColor divider = ink.divider();
        divider.setAlphaF(divider.alphaF() * 0.5);
        painter.fillRect(QRectF(box.left(), bottom - 1, box.width(), 1), divider);
        bottom -= 1 + 10;
    }
    int64_t maxTokens = 0;
    // Goes over every project, not just the visible ones, so a busy project further down the list
    // still shortens the bars above it.
    for (const auto& p : projects) maxTokens = std::max(maxTokens, p.tokens);
    const double spacing = compact ? 7 : 9, h = rowHeight(compact);
    const int rows = rowsShown(int(projects.size()), bottom - y, h, spacing);
    for (int i = 0; i < rows; ++i)
        row(painter, QRectF(box.left(), y + i * (h + spacing), box.width(), h), projects[std::size_t(i)], compact, maxTokens,
            *palette, ink);
    painter.restore();
}

}  // namespace corvwidgets::ProjectsWidgetView
