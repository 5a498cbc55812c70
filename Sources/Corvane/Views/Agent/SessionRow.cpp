/*
 * Turns one session value and a rectangle into a painted line, and answers pointer questions about
 * that same line without keeping any state. The fixed columns are placed first, from the right
 * edge inwards, and the title block gets what remains between the live mark and the leftmost
 * column. Painting and tooltip lookup both go through the same layout function, so a tip matches
 * the drawn text only when both are given the same value, rectangle and style. The value's session
 * pointer is dereferenced unchecked, so it must be set.
 */
#include "Corvane/Views/Agent/SessionRow.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Components/AccountDot.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/StripKit.h"
#include "Ludrel/Util/Text.h"

namespace corvane::SessionRow {

namespace {

// Measuring, painting and the tooltip share this one string, so the test for a cut title is made
// on exactly the text that is drawn.
QString titleOf(const ludrel::SessionSummary& s) { return QString::fromStdString(ludrel::TextClean::oneLine(s.title, 300)); }

// The columns right of the title block, placed from the right with their texts, and the left edge of
// the leftmost.
struct Columns {
    QRectF age, cost, tokens, prompts, model, account;
    QString ageText, costText, tokensText, promptsText, modelText;
    double left = 0;
};

// Walks a cursor leftwards: each take() claims a width ending at the cursor, then steps over one
// gap. With the cursor at 960, an 80 wide age column spans 880 to 960 and the next one ends at
// 868. The order of the calls is therefore the order of the columns from right to left, and a
// column that is skipped lets those after it move right.
Columns columnsOf(const SessionCardValue& v, const QRectF& rect, const DashboardRowStyle& st) {
    const ludrel::SessionSummary& s = *v.session;
    Columns c;
    double col = rect.right() - st.padRight - st.star - st.gap;
    auto take = [&](double w) {
        col -= w;
        const QRectF r(col, rect.top(), w, rect.height());
        col -= st.gap;
        return r;
    };
    c.ageText = Fmt::relative(s.updatedAt, v.now);
    c.age = take(st.ageWidth);
    if (v.showCost) {
        // A missing cost still takes its column and shows the placeholder; only showCost removes
        // the column itself.
        c.costText = v.meta && v.meta->cost ? Fmt::money(*v.meta->cost) : QString(Fmt::kMissing);
        c.cost = take(st.costWidth);
    }
    const int64_t tokens = SessionCardContent::tokenTotal(s.tokens);
    c.tokensText = tokens > 0 ? Fmt::tokens(tokens) : QString(Fmt::kMissing);
    c.tokens = take(st.tokensWidth);
    c.promptsText = Fmt::plural(s.promptCount, "prompt");
    c.prompts = take(st.promptsWidth);
    if (auto m = s.primaryModel()) {
        c.modelText = Fmt::model(QString::fromStdString(*m));
        c.model = take(Paint::textWidth(c.modelText, st.modelFont) + 1);
    }
    if (v.account) {
        const double w = std::min(st.accountMaxWidth, st.accountDot + st.accountDotGap + Paint::textWidth(v.account->name, st.accountFont) + 1);
        c.account = take(w);
    }
    // The last take() stepped one gap too far, so adding it back gives the left edge of the
    // leftmost column.
    c.left = col + st.gap;
    return c;
}

}  // namespace

// Uses the same right padding and star width that columnsOf() sets aside, so the star and the age
// column stay one gap apart.
QRectF starRect(const QRectF& rect, const DashboardRowStyle& style) {
    return QRectF(rect.right() - style.padRight - style.star, rect.center().y() - style.star / 2, style.star, style.star);
}

// The steps that advance x here must stay equal to those in paint(), which places the selection
// and live marks by the same padding and widths.
Layout layout(const SessionCardValue& v, const QRectF& rect, const DashboardRowStyle& st) {
    const ludrel::SessionSummary& s = *v.session;
    Layout out;
    double x = rect.left() + st.padLeft;
    if (v.selecting) x += st.selectColumn;
    x += st.liveFrame + st.gap;
    const Columns c = columnsOf(v, rect, st);
    // The title block ends a gap before the first column.
    const double width = std::max(st.titleMinWidth, c.left - st.gap - x);
    out.title = QRectF(x, rect.top() + st.titleTop, width, st.titleHeight);
    out.titleCut = Paint::textWidth(titleOf(s), st.titleFont) > width;

    // The deleted mark keeps its width; the folder and the branch share the rest, the branch taking
    // at most its share of it while the folder needs more room than there is.
    const QRectF detail(x, out.title.bottom() + st.detailGap, width, st.detailHeight);
    // Zero stands for "no mark" below: it leaves removedRect null, which paint() and tipAt() test.
    const double removedW = s.isRemoved() ? std::min(detail.width(), st.detailSymbol + st.detailSymbolGap +
                                                                         Paint::textWidth(kRemovedText, st.detailFont) + 1)
                                          : 0;
    out.folder = QString::fromStdString(s.cwdShort());
    if (s.gitBranch) out.branch = QStringLiteral("⎇ ") + QString::fromStdString(ludrel::TextClean::oneLine(*s.gitBranch, 120));
    const double spacing = st.detailSpacing;
    double room = std::max(0.0, detail.width() - (removedW > 0 ? removedW + spacing : 0));
    const double folderNeeds = Paint::textWidth(out.folder, st.detailFont) + 1;
    double branchW = 0;
    if (!out.branch.isEmpty()) {
        const double needs = Paint::textWidth(out.branch, st.detailFont) + 1;
        // Take a room of 300, a spacing of 8 and a share of 0.4. A folder needing 250 and a branch
        // needing 200 do not fit, so the branch gets max(120, 42) = 120 and the folder 172. A
        // folder needing only 50 beside a branch needing 400 leaves the branch max(120, 242) =
        // 242, and the folder keeps its full 50.
        branchW = folderNeeds + spacing + needs <= room ? needs
                                                        : std::min(needs, std::max(room * st.branchShare, room - folderNeeds - spacing));
        room = std::max(0.0, room - branchW - spacing);
    }
    double cursor = detail.left();
    // Narrowed to the text's own width, so the branch follows a short folder directly instead of
    // starting at a fixed column.
    out.folderRect = QRectF(cursor, detail.top(), std::min(folderNeeds, room), detail.height());
    cursor = out.folderRect.right() + spacing;
    if (branchW > 0) {
        out.branchRect = QRectF(cursor, detail.top(), branchW, detail.height());
        cursor = out.branchRect.right() + spacing;
    }
    if (removedW > 0) out.removedRect = QRectF(cursor, detail.top(), removedW, detail.height());
    return out;
}

void paint(QPainter& p, const SessionCardValue& v, const QRectF& rect, bool hovered, bool focused, const DashboardRowStyle& st,
           const QWidget* owner) {
    const ludrel::SessionSummary& s = *v.session;
    const AgentTheme& t = themeOf(owner);
    const Appearance a = appearanceOf(owner);
    // Symbols are rendered as images, so they need the device's pixel ratio to stay sharp on high
    // density screens.
    const double scale = p.device()->devicePixelRatioF();
    p.setRenderHint(QPainter::Antialiasing);
    GlassCard::paint(p, rect, t, a, {st.radius, hovered, v.isSelected, false});
    double x = rect.left() + st.padLeft;
    if (v.selecting) {
        const QImage mark = Ink::symbol(v.isSelected ? "checkmark.circle.fill" : "circle", st.selectMark, Weight::regular, scale);
        Ink::stencil(p, mark, QPointF(x, rect.center().y() - st.selectMark / 2), v.isSelected ? t.accent.in(a) : t.muted.in(a));
        x += st.selectColumn;
    }
    const QRectF live(x, rect.center().y() - st.liveFrame / 2, st.liveFrame, st.liveFrame);
    if (v.live != ludrel::LiveState::idle) {
        LiveDotLook::paint(p, live, v.live, st.liveDot);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(t.border.in(a));
        p.drawEllipse(QRectF(live.center().x() - st.idleDot / 2, live.center().y() - st.idleDot / 2, st.idleDot, st.idleDot));
    }

    // layout() computes these columns again for itself; the same three arguments keep the title
    // clear of the columns painted here.
    const Columns c = columnsOf(v, rect, st);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    Paint::text(p, c.age, c.ageText, st.promptsFont, t.muted.in(a), right);
    if (v.showCost) Paint::text(p, c.cost, c.costText, st.columnFont, t.text2.in(a), right);
    Paint::text(p, c.tokens, c.tokensText, st.columnFont, t.text2.in(a), right);
    Paint::text(p, c.prompts, c.promptsText, st.promptsFont, t.muted.in(a), right);
    if (!c.modelText.isEmpty()) Paint::text(p, c.model, c.modelText, st.modelFont, t.accent.in(a), right);
    if (v.account) {
        // Undoes the sum made in columnsOf(): at the full 120, a dot of 6 and a gap of 5 leave 109
        // for the name, which is elided beyond that.
        const double nameW = c.account.width() - st.accountDot - st.accountDotGap;
        AccountDot::paint(p, QRectF(c.account.left(), c.account.center().y() - st.accountDot / 2, st.accountDot, st.accountDot), v.account->color);
        const QRectF name(c.account.left() + st.accountDot + st.accountDotGap, c.account.top(), nameW, c.account.height());
        Paint::text(p, name, QFontMetricsF(st.accountFont).elidedText(v.account->name, Qt::ElideRight, nameW), st.accountFont, t.text2.in(a),
                    Qt::AlignLeft | Qt::AlignVCenter);
    }

    const Layout l = layout(v, rect, st);
    const bool custom = s.titleSource == ludrel::TitleSource::custom;
    Paint::text(p, l.title, titleOf(s), st.titleFont, custom ? t.accent.in(a) : t.text.in(a));
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const QFontMetricsF detail(st.detailFont);
    Paint::text(p, l.folderRect, detail.elidedText(l.folder, Qt::ElideLeft, l.folderRect.width()), st.detailFont, t.muted.in(a), left);
    if (!l.branch.isEmpty())
        Paint::text(p, l.branchRect, detail.elidedText(l.branch, Qt::ElideRight, l.branchRect.width()), st.detailFont, t.success.in(a), left);
    if (!l.removedRect.isNull()) {
        const QColor warning = t.warning.in(a);
        const QImage mark = Ink::symbol("archivebox", st.detailSymbol, Weight::regular, scale);
        Ink::stencil(p, mark, QPointF(l.removedRect.left(), l.removedRect.center().y() - st.detailSymbol / 2), warning);
        const double textLeft = st.detailSymbol + st.detailSymbolGap;
        const QRectF text = l.removedRect.adjusted(textLeft, 0, 0, 0);
        Paint::text(p, text, detail.elidedText(kRemovedText, Qt::ElideRight, text.width()), st.detailFont, warning, left);
    }

    // The star's room is reserved even while it is hidden, so hovering moves nothing else in the
    // line.
    if (v.favorite || hovered) {
        const QImage star = Ink::symbol(v.favorite ? "star.fill" : "star", st.star, Weight::regular, scale);
        Ink::stencil(p, star, starRect(rect, st).topLeft(), v.favorite ? t.accent.in(a) : t.muted.in(a));
    }
    if (focused) {
        // The ring the focus ring draws around controls, inside the line's own rectangle.
        p.setPen(QPen(Paint::alpha(t.accent.in(a), 0.75), 2.5));
        // Without this the ring would be filled with whatever brush was set last, covering the
        // text already painted. The inset of 1.25 is half the pen's width, which puts the stroke's
        // outer edge on the rectangle's border.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(1.25, 1.25, -1.25, -1.25), st.radius, st.radius);
    }
}

// Lays the line out afresh on each call, so no rectangles from an earlier paint can go stale.
QString tipAt(const SessionCardValue& v, const QRectF& rect, const QPointF& at, const DashboardRowStyle& style,
              const std::optional<std::string>& agentName) {
    const Layout l = layout(v, rect, style);
    if (l.titleCut && l.title.contains(at)) return titleOf(*v.session);
    if (!l.removedRect.isNull() && l.removedRect.contains(at)) return removedHelp(*v.session, agentName);
    return {};
}

}  // namespace corvane::SessionRow
