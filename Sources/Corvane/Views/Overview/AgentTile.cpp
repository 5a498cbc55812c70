/*
 * Turns an overview tile into ready-made strings, then paints them on a glass card that opens the
 * agent on a click. info() does the choosing and formatting, so the painting only places text.
 * setInfo compares the whole value and repaints only on a difference. The hover flag is kept apart
 * from the value, so new figures don't disturb the highlight.
 */
#include "Corvane/Views/Overview/AgentTile.h"

#include <QMouseEvent>
#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

namespace {
constexpr double kTilePad = 14, kTileGlyph = 30, kTileGap = 12, kMiniGap = 16;
QFont countFont() { return Fonts::font(11, Weight::bold); }
QFont tileSubFont() { return Fonts::font(11); }
QFont tileValueFont() { return Fonts::font(13, Weight::bold, FontDesign::rounded); }
QFont tileLabelFont() { return Fonts::font(10); }
}  // namespace

AgentTile::Info AgentTile::info(const OverviewModel::Tile& tile, bool showCost, double now) {
    Info i;
    i.agent = tile.agent;
    i.name = tile.name;
    // A count of none beside the tokens of scripted runs would contradict them: it says what it counts.
    // Nothing in the store and nothing counted yet: a first run's scan is under way, not an idle agent.
    if (!tile.counted && tile.sessions == 0 && tile.scripted == 0) i.sessions = QStringLiteral("counting…");
    else if (tile.sessions == 0 && tile.scripted > 0) i.sessions = Fmt::plural(tile.scripted, "scripted session");
    else i.sessions = OverviewModel::sessions(tile.sessions);
    i.working = tile.working;
    // Not counted yet: a dash, not a zero that would read as a quiet week.
    i.tokens = tile.counted ? Fmt::tokens(tile.week.tokens.total()) : QString::fromUtf8(Fmt::kMissing);
    i.cost = tile.counted ? Fmt::money(tile.week.cost) : QString::fromUtf8(Fmt::kMissing);
    // The note explains the cost figure, so it stays empty while that figure is hidden.
    if (showCost && tile.week.unpriced)
        i.costNote = QStringLiteral("7d cost leaves out the tokens of models without a price");
    i.last = Fmt::relative(tile.lastActivity, now);
    i.showCost = showCost;
    return i;
}

bool AgentTile::spark(std::optional<ludrel::AgentID> agent) { return agent && ludrel::agentTraits(*agent).look.runningSpark; }

QColor AgentTile::workingColor(std::optional<ludrel::AgentID> agent) {
    return spark(agent) ? ClaudeSpark::color() : QColor(0x34, 0xC7, 0x59);
}

AgentTile::AgentTile(Info info, std::function<void(ludrel::AgentID)> open, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), open_(std::move(open)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(height));
    setCursor(Qt::PointingHandCursor);
    tip(this, info_.costNote);
    ScrollActivity::hoverHighlight(this, [this](bool on) {
        hover_ = on;
        update();
    });
}

void AgentTile::setInfo(Info info) {
    if (info == info_) return;
    info_ = std::move(info);
    // The tip is set on the widget, not painted, so it has to be renewed along with the value.
    tip(this, info_.costNote);
    update();
}

QSize AgentTile::sizeHint() const { return QSize(260, int(height)); }

void AgentTile::mouseReleaseEvent(QMouseEvent* e) {
    // The click counts on release and inside the tile, so dragging off before letting go cancels
    // it. A tile without an agent has nothing to open.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && open_ && info_.agent) open_(*info_.agent);
}

void AgentTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // Under the pointer the tile grows by one per cent about its centre.
    if (hover_) {
        // Scaling works about the origin, so the centre is moved there and back. Without this the
        // tile would grow towards the lower right.
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(1.01, 1.01);
        p.translate(-c);
    }
    GlassCardStyle style;
    style.radius = 16;
    style.hover = hover_;
    GlassCard::paint(p, QRectF(rect()).adjusted(1, 1, -1, -1), t, a, style);

    double y = kTilePad;
    if (info_.agent) AgentGlyph::paint(p, QRectF(kTilePad, y, kTileGlyph, kTileGlyph), *info_.agent, a);
    const double x = kTilePad + kTileGlyph + 8;
    // The right edge of the free space; what is drawn from the right moves it left, and the name
    // gets the rest. On a tile 260 wide it starts at 246, and a count 7 wide without the spark
    // takes it to 236 before the dot is placed.
    double right = width() - kTilePad;
    if (info_.working >= 1) {
        const QString n = QString::number(info_.working);
        const double w = Paint::textWidth(n, countFont());
        Paint::text(p, QRectF(right - w, y, w, kTileGlyph), n, countFont(), workingColor(info_.agent), Qt::AlignRight | Qt::AlignVCenter, false);
        right -= w + (spark(info_.agent) ? 5 : 3);
        const double frame = 5 * LiveDotLook::frameRatio;
        LiveDotLook::paint(p, QRectF(right - frame, y + kTileGlyph / 2 - frame / 2, frame, frame), ludrel::LiveState::running, 5);
        right -= frame + 6;
    }
    const QFont nameFont = Fonts::font(14, Weight::semibold, t.displayFont);
    const double nh = Paint::lineHeight(nameFont), sh = Paint::lineHeight(tileSubFont());
    // Name and session line, with one pixel between them, are centred as a pair on the glyph. With
    // heights 17 and 13 the pair is 31 high, so it starts at 14 + 15 - 15.5 = 13.5.
    const double top = y + kTileGlyph / 2 - (nh + 1 + sh) / 2;
    Paint::text(p, QRectF(x, top, right - x, nh), info_.name, nameFont, t.text.in(a));
    Paint::text(p, QRectF(x, top + nh + 1, right - x, sh), info_.sessions, tileSubFont(), t.muted.in(a));
    // From here y is the top of the figures: 14 + 30 + 12 = 56. The lambda below reads it by
    // reference.
    y += kTileGlyph + kTileGap;

    double mx = kTilePad;
    auto mini = [&](const QString& value, const QString& label) {
        // A column is as wide as the wider of its value and label, and the next starts 16 further
        // on. With 40 and 52 the first column begins at 14 and the second at 14 + 52 + 16 = 82. A
        // hidden cost leaves no gap, because mx moves only when a column is drawn.
        const double w = std::max(Paint::textWidth(value, tileValueFont()), Paint::textWidth(label, tileLabelFont()));
        const double vh = Paint::lineHeight(tileValueFont());
        Paint::text(p, QRectF(mx, y, w + 1, vh), value, tileValueFont(), t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter, false);
        Paint::text(p, QRectF(mx, y + vh + 2, w + 1, Paint::lineHeight(tileLabelFont())), label, tileLabelFont(), t.muted.in(a),
                    Qt::AlignLeft | Qt::AlignVCenter, false);
        mx += w + kMiniGap;
    };
    mini(info_.tokens, QStringLiteral("7d tokens"));
    if (info_.showCost) mini(info_.cost, QStringLiteral("7d cost"));
    mini(info_.last, QStringLiteral("last"));
}

}  // namespace corvane
