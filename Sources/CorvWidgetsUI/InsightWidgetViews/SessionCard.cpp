/*
 * Turns one session's snapshot card into a painted card in two sizes, and measures the full size
 * beforehand. The caller tries height with a chip budget until the result fits, then calls paint
 * with that same budget; both build their row through chips and chipFlow and share the head and
 * label helpers, so the measured and the painted layout agree. chips decides what survives a tight
 * budget and placeWithBranch whether the branch is drawn. The small card has a fixed layout of its
 * own and uses neither chips nor height. Nothing is kept between calls.
 */
#include "CorvWidgetsUI/InsightWidgetViews/SessionCard.h"

#include "CorvaneTheme/Symbols.h"
#include "CorvWidgetsUI/Kit/WidgetColors.h"
#include "CorvWidgetsUI/Kit/WidgetFormat.h"
#include "CorvWidgetsUI/Kit/WidgetGlyph.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvwidgets::SessionCard {

namespace {

using Card = WidgetSnapshot::Card;
using InsightPieces::Chip;
using State = WidgetSnapshot::Session::State;

// Passed both when a chip is measured and when it is painted; with two different sizes the chips
// would no longer match their flow positions.
constexpr double kChipSize = 10;

QString s(const std::string& text) { return QString::fromStdString(text); }

// The agent id with each word's first letter in upper case, as the glyph's fallback letter's name.
QString glyphName(const std::string& agent) {
    // Lower-casing first leaves only word starts in upper case. A character that is neither a
    // letter nor a digit starts a new word, so "claude-code" gives "Claude-Code", while "GPT4all"
    // gives "Gpt4all".
    QString name = s(agent).toLower();
    bool start = true;
    for (QChar& c : name) {
        if (start && c.isLetter()) c = c.toUpper();
        start = !c.isLetterOrNumber();
    }
    return name;
}

QFont titleFont(double size) { return WidgetInk::mono(size, corvane::Weight::bold); }
QFont placeFont() { return WidgetInk::mono(10); }

QColor titleColor(const Card& card, const WidgetInk& ink) {
    return card.named ? accentColor(card.palette, ink.dark) : ink.primary();
}

// The state mark and the favourite star; returns the width drawn (measures only without a painter).
double stateMark(QPainter* p, QPointF rightCentre, const Card& card) {
    // The width comes first because the marks are placed back from the right edge. A starred
    // running Claude session takes 10 + 5 + 9.5 = 24.5, a starred card without a state 9.5, a card
    // with neither 0.
    double width = 0;
    const bool star = card.favorite;
    const double starSide = 9.5;
    if (star) width += starSide;
    double mark = 0;
    if (card.state) mark = *card.state == State::running && card.agent == "claude" ? 10 : 7;
    if (mark > 0 && star) width += 5;
    width += mark;
    if (!p) return width;
    double x = rightCentre.x() - width;
    const double y = rightCentre.y();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (card.state) {
        if (*card.state == State::running && card.agent == "claude") {
            InsightPieces::spark(*p, QPointF(x + mark / 2, y), mark, InsightPieces::claudeColor());
        } else {
            const QColor tone = *card.state == State::running ? Tone::running()
                                : *card.state == State::waiting ? Tone::waiting() : Tone::open();
            p->setPen(Qt::NoPen);
            p->setBrush(tone);
            p->drawEllipse(QRectF(x, y - mark / 2, mark, mark));
        }
        // The same 5 that was counted in width, so the star's right edge lands on rightCentre.x().
        x += mark + (star ? 5 : 0);
    }
    if (star)
        corvane::Symbols::draw(*p, QRectF(x, y - starSide / 2, starSide, starSide), "star.fill", starSide,
                               corvane::Weight::regular, Tone::waiting());
    p->restore();
    return width;
}

// A symbol and a one-line text at `left`, centred on `mid`; returns its width.
double label(QPainter& p, double left, double mid, std::string_view icon, const QString& text, double width,
             Qt::TextElideMode elide, const WidgetInk& ink) {
    const QFontMetricsF m(placeFont());
    // The icon's 9 and the gap of 3 are the 12 that labelWidth adds, so a label given exactly its
    // labelWidth keeps its whole text.
    const double textWidth = std::max(0.0, width - 9 - 3);
    const QString shown = m.elidedText(text, elide, textWidth);
    corvane::Symbols::draw(p, QRectF(left, mid - 4.5, 9, 9), icon, 9, corvane::Weight::regular, ink.secondary());
    p.setFont(placeFont());
    p.setPen(ink.secondary());
    p.drawText(QRectF(left + 12, mid - m.height() / 2, textWidth + 1, m.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Uses the text after eliding, so paint can place the branch right behind what was really
    // drawn.
    return 12 + m.horizontalAdvance(shown);
}

double labelWidth(const QString& text) { return 12 + QFontMetricsF(placeFont()).horizontalAdvance(text); }

// At least as tall as the 16 glyph, even when the title font is shorter.
double headHeight() { return std::max(16.0, QFontMetricsF(titleFont(13)).height()); }

InsightPieces::Flow chipFlow(const std::vector<Chip>& row, double width) {
    std::vector<QSizeF> sizes;
    for (const auto& c : row) sizes.push_back(InsightPieces::chipSize(c, kChipSize));
    return InsightPieces::flow(sizes, width, 4, 4);
}

}  // namespace

int64_t ageDays(double created, double now, const ludrel::Calendar& calendar) {
    // Both moments become civil dates before they are subtracted, so midnights are counted and not
    // spans of 24 hours: created at 23:50 and viewed at 00:10 the next day gives 1. Days of 23 or
    // 25 hours do not disturb it.
    const auto a = calendar.civil(calendar.startOfDay(created)), b = calendar.civil(calendar.startOfDay(now));
    const int64_t days = QDate(int(a.year), a.month, a.day).daysTo(QDate(int(b.year), b.month, b.day));
    return std::max<int64_t>(0, days);
}

// Candidates are collected in display order, each with a priority where 0 is kept first; the best
// maxChips are marked and copied out in their original order. With every figure present, a budget
// of 4 keeps priorities 0 to 3 and the row reads account, last, model, tokens. A budget of 6 adds
// cost and active time: account, last, active, model, tokens, cost.
std::vector<Chip> chips(const Card& card, double now, int maxChips, bool dark, const ludrel::Calendar& calendar,
                        const QLocale& locale) {
    std::vector<std::pair<int, Chip>> candidates;
    auto add = [&](int keep, const char* id, std::string icon, QString text, std::optional<QColor> tint = std::nullopt) {
        candidates.push_back({keep, Chip{QString::fromLatin1(id), std::move(icon), std::move(text), tint}});
    };
    if (card.accountName) add(1, "acct", "person.crop.circle", s(*card.accountName));
    // Added without a condition, as the prompt count is, so a positive budget always yields at
    // least one chip.
    add(0, "last", "clock", WidgetFormat::relative(card.updated, now));
    if (card.created) {
        const auto c = calendar.civil(*card.created);
        add(9, "day", "calendar", locale.toString(QDate(int(c.year), c.month, c.day), QStringLiteral("d MMM yyyy")));
        const int64_t age = ageDays(*card.created, now, calendar);
        add(10, "age", "", age == 1 ? QStringLiteral("1 day old") : QString::number(age) + QStringLiteral(" days old"));
    }
    if (card.spanSeconds > 0) add(6, "span", "hourglass", WidgetFormat::duration(double(card.spanSeconds)));
    if (card.activeSeconds > 0)
        add(5, "active", "waveform.path.ecg", QStringLiteral("active ") + WidgetFormat::duration(double(card.activeSeconds)));
    if (card.model) add(2, "model", "cpu", s(*card.model), accentColor(card.palette, dark));
    if (card.tokens > 0) add(3, "tokens", "text.word.spacing", WidgetFormat::tokens(card.tokens));
    // A cost below 0.01 gets no chip and uses up none of the budget, which passes to the next
    // priority.
    if (card.cost && *card.cost >= 0.01) add(4, "cost", "dollarsign.circle", WidgetFormat::money(*card.cost));
    add(7, "prompts", "bubble.left", InsightPieces::counted(card.prompts, "prompt"));
    if (card.artifacts > 0) add(8, "arts", "shippingbox", QString::number(card.artifacts));

    // Indices are sorted instead of the chips, so candidates stays in display order for the last
    // loop.
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return candidates[a].first < candidates[b].first; });
    std::vector<bool> kept(candidates.size(), false);
    // A negative maxChips is raised to 0 before the cast, which would otherwise turn it into a
    // huge count and keep every chip.
    for (std::size_t i = 0; i < order.size() && i < std::size_t(std::max(0, maxChips)); ++i) kept[order[i]] = true;
    std::vector<Chip> out;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (kept[i]) out.push_back(candidates[i].second);
    return out;
}

// Also true without a branch, so paint tests for the branch itself as well.
bool placeWithBranch(const Card& card, double width) {
    if (!card.branch || card.branch->empty()) return true;
    // The 8 is the gap paint leaves between the two labels; change both together.
    return labelWidth(s(card.path)) + 8 + labelWidth(s(*card.branch)) <= width;
}

// Adds up the steps paint takes down the card: head, 6, label line, then 6 and the flow if there
// are chips. A change to paint's spacing belongs here too. `width` must be that of the rectangle
// painted later, because the chips wrap by it.
double height(const Card& card, double now, int maxChips, double width, bool dark) {
    const auto row = chips(card, now, maxChips, dark);
    const double place = QFontMetricsF(placeFont()).height();
    return headHeight() + 6 + place + (row.empty() ? 0 : 6 + chipFlow(row, width).size.height());
}

void paint(QPainter& painter, const QRectF& rect, const Card& card, double now, int maxChips, const WidgetInk& ink) {
    painter.save();
    const double head = headHeight(), mid = rect.top() + head / 2;
    WidgetGlyph::paint(painter, QPointF(rect.left(), mid - 8), 16, card.agent, glyphName(card.agent).toStdString(),
                       card.palette, ink.dark);
    // Measured with a null painter first, so the title can be cut 4 before the mark instead of
    // running under it.
    const double state = stateMark(nullptr, {}, card);
    stateMark(&painter, QPointF(rect.right(), mid), card);
    const double x = rect.left() + 16 + 6, titleWidth = std::max(0.0, rect.right() - state - 4 - x);
    const QFont title = titleFont(13);
    painter.setFont(title);
    painter.setPen(titleColor(card, ink));
    painter.drawText(QRectF(x, rect.top(), titleWidth, head), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(s(card.title), Qt::ElideRight, titleWidth));

    double y = rect.top() + head + 6;
    const double place = QFontMetricsF(placeFont()).height();
    const bool branch = card.branch && !card.branch->empty() && placeWithBranch(card, rect.width());
    if (branch) {
        // Both labels get their natural width and no eliding, because placeWithBranch has already
        // found room for them.
        const double w = label(painter, rect.left(), y + place / 2, "folder", s(card.path), labelWidth(s(card.path)), Qt::ElideNone, ink);
        label(painter, rect.left() + w + 8, y + place / 2, "arrow.triangle.branch", s(*card.branch),
              labelWidth(s(*card.branch)), Qt::ElideNone, ink);
    } else {
        label(painter, rect.left(), y + place / 2, "folder", s(card.path), rect.width(), Qt::ElideMiddle, ink);
    }
    y += place;
    const auto row = chips(card, now, maxChips, ink.dark);
    if (!row.empty()) {
        y += 6;
        const auto f = chipFlow(row, rect.width());
        for (std::size_t i = 0; i < row.size(); ++i)
            InsightPieces::chip(painter, QPointF(rect.left(), y) + f.positions[i], row[i], kChipSize, ink);
    }
    painter.restore();
}

// Works from both ends of the rectangle: glyph, title and project go down from the top, the
// figures are anchored to the bottom. The figures therefore stay in place whether the title takes
// one line or two.
void paintSmall(QPainter& painter, const QRectF& rect, const Card& card, double now, const WidgetInk& ink) {
    painter.save();
    WidgetGlyph::paint(painter, rect.topLeft(), 18, card.agent, glyphName(card.agent).toStdString(), card.palette, ink.dark);
    stateMark(&painter, QPointF(rect.right(), rect.top() + 9), card);
    double y = rect.top() + 18 + 5;
    const QFont title = titleFont(12.5);
    const QFontMetricsF tm(title);
    const QRectF titleBox = tm.boundingRect(QRectF(0, 0, rect.width(), 2 * tm.lineSpacing()), Qt::TextWordWrap, s(card.title));
    // A long title can measure taller than the two lines offered, so the height is capped and
    // drawText clips the rest.
    const double titleHeight = std::min(titleBox.height(), 2 * tm.lineSpacing());
    painter.setFont(title);
    painter.setPen(titleColor(card, ink));
    painter.drawText(QRectF(rect.left(), y, rect.width(), titleHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     s(card.title));
    y += titleHeight + 5;
    const QFont project = WidgetInk::mono(9.5);
    const QFontMetricsF pm(project);
    corvane::Symbols::draw(painter, QRectF(rect.left(), y + pm.height() / 2 - 4.5, 9, 9), "folder", 9,
                           corvane::Weight::regular, ink.secondary());
    painter.setFont(project);
    painter.setPen(ink.secondary());
    painter.drawText(QRectF(rect.left() + 12, y, rect.width() - 12, pm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     pm.elidedText(s(card.project()), Qt::ElideRight, rect.width() - 12));

    // Two rows of figures at the bottom.
    const double fh = InsightPieces::figureSize(QStringLiteral("0"), QStringLiteral("0"), 12).height();
    std::vector<std::pair<QString, QString>> upper{{WidgetFormat::relative(card.updated, now), QStringLiteral("last")},
                                                   {WidgetFormat::tokens(card.tokens), QStringLiteral("tokens")}};
    std::vector<std::pair<QString, QString>> lower;
    // Without a cost the prompt count moves to the left edge. Unlike in the chips, a cost below
    // 0.01 is shown here.
    if (card.cost) lower.push_back({WidgetFormat::money(*card.cost), QStringLiteral("cost")});
    lower.push_back({QString::number(card.prompts), card.prompts == 1 ? QStringLiteral("prompt") : QStringLiteral("prompts")});
    // Two rows of height fh and the 5 between them end exactly at the bottom edge.
    double rowY = rect.bottom() - 2 * fh - 5;
    for (const auto* row : {&upper, &lower}) {
        double x = rect.left();
        for (const auto& [value, caption] : *row)
            x += InsightPieces::figure(painter, QPointF(x, rowY), value, caption, 12, ink).width() + 12;
        rowY += fh + 5;
    }
    painter.restore();
}

}  // namespace corvwidgets::SessionCard
