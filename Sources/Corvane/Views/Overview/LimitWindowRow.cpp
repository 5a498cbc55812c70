/*
 * Paints one limit window as three stacked bands: a line with icon, label, percentage and pace,
 * the usage bar, and a line with the projection and the bottom text. Painting also records where
 * the pace note and the word "local" landed, and mouse moves test the pointer against those areas
 * to choose a tip. The bar's position comes from barTop() in both places, so the tip's target
 * stays on the drawn marker.
 */
#include "Corvane/Views/Overview/LimitWindowRow.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

namespace corvane {

namespace {
constexpr double kLineGap = 5, kInset = 2;
QFont windowLabelFont() { return Fonts::font(12, Weight::semibold); }
QFont localFont() { return Fonts::font(9.5, Weight::medium); }
QFont percentFont() { return Fonts::font(13, Weight::bold, FontDesign::rounded); }
QFont paceFont() { return Fonts::font(10.5, Weight::bold, FontDesign::rounded); }
QFont bottomFont() { return Fonts::font(10.5); }
QFont projectionFont() { return Fonts::font(10.5, Weight::medium); }
// The percentage has the largest font of the top line, so its height serves for the whole line.
double topHeight() { return Paint::lineHeight(percentFont()); }
}  // namespace

QString LimitWindowRow::paceTip(bool ahead) {
    return ahead ? QStringLiteral("Ahead of a steady pace — you're burning faster than the window allows")
                 : QStringLiteral("Behind a steady pace — you have headroom");
}

LimitWindowRow::LimitWindowRow(WindowRowInfo info, bool compact, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), compact_(compact) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed once, here; setInfo repaints without a new layout.
    setFixedHeight(sizeHint().height());
    // Without tracking, move events would come only while a button is held, and the tips would not
    // follow a plain hover.
    setMouseTracking(true);
}

void LimitWindowRow::setInfo(WindowRowInfo info) {
    if (info == info_) return;
    info_ = std::move(info);
    update();
}

double LimitWindowRow::barTop() const { return topHeight() + kLineGap; }

QSize LimitWindowRow::sizeHint() const {
    // Top line, gap, bar with its inset above and below, gap, bottom line. With line heights of 16
    // and 13 and a bar of 6 that is 16 + 5 + 6 + 4 + 5 + 13 = 49.
    const double h = topHeight() + kLineGap + barHeight() + 2 * kInset + kLineGap + Paint::lineHeight(bottomFont());
    return QSize(240, int(std::ceil(h)));
}

void LimitWindowRow::mouseMoveEvent(QMouseEvent* e) {
    const QPointF pos = e->position();
    QString text;
    // The areas come from the last paint. An empty pace note is ruled out first.
    if (!info_.paceNote.isEmpty() && paceRect_.contains(pos)) {
        text = paceTip(info_.ahead);
    } else if (localRect_.contains(pos)) {
        // The section's caption says the figures are live from each vendor; this one is not.
        text = QStringLiteral("Worked out on this computer from the agent's own files, not read from the vendor");
    } else if (auto x = UsageBarLook::markerX(info_.marker, width(), kInset)) {
        const double top = barTop();
        // The marker is thin, so the pointer may miss it by the style's slop sideways and by 3
        // pixels up or down. With the bar area starting at 21 and a bar of 6, heights 18 to 34
        // count.
        if (std::abs(pos.x() - *x) <= UsageBarStyle{}.tickHitSlop && pos.y() >= top - 3 && pos.y() <= top + barHeight() + 2 * kInset + 3)
            text = QStringLiteral("Where a steady pace would be now");
    }
    // Called with an empty text too, since the pointer may just have left a part that had a tip.
    tip(this, text);
}

void LimitWindowRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const double th = topHeight();
    double x = 0;
    Symbols::draw(p, QRectF(x, 0, 12, th), info_.icon, 10.5, Weight::semibold, t.accent.in(a));
    x += 12 + 6;
    // The top line is filled from the right, and the label gets what remains. At width 240 a pace
    // note 30 wide leaves 204, and a percentage 28 wide leaves 168, so the label may run from 18
    // to 168.
    double right = width();
    // Cleared at each paint, so a note that has gone leaves no area behind that still answers the
    // pointer.
    paceRect_ = {};
    if (!info_.paceNote.isEmpty()) {
        const double w = Paint::textWidth(info_.paceNote, paceFont());
        paceRect_ = QRectF(right - w, 0, w, th);
        Paint::text(p, paceRect_, info_.paceNote, paceFont(), (info_.ahead ? t.warning : t.success).in(a),
                    Qt::AlignRight | Qt::AlignVCenter, false);
        right -= w + 6;
    }
    const QColor percentColor = info_.level == WindowRowInfo::Level::danger    ? t.danger.in(a)
                                : info_.level == WindowRowInfo::Level::warning ? t.warning.in(a)
                                                                               : t.text.in(a);
    const double pw = Paint::textWidth(info_.percent, percentFont());
    Paint::text(p, QRectF(right - pw, 0, pw, th), info_.percent, percentFont(), percentColor, Qt::AlignRight | Qt::AlignVCenter, false);
    right -= pw + 8;
    // A long label is held to the free space, and the lower bound of zero keeps the width from
    // going negative in a very narrow row.
    const double lw = std::min(Paint::textWidth(info_.label, windowLabelFont()), std::max(0.0, right - x));
    Paint::text(p, QRectF(x, 0, lw, th), info_.label, windowLabelFont(), t.text.in(a));
    localRect_ = {};
    // The word is dropped when no room is left after the label. With a label 40 wide it would
    // start at 18 + 40 + 6 = 64.
    if (info_.local && x + lw + 6 < right) {
        const QString word = QStringLiteral("local");
        // The hover area ends with the word, while the text below may use all the room up to the
        // percentage.
        localRect_ = QRectF(x + lw + 6, 0, std::min(Paint::textWidth(word, localFont()), right - x - lw - 6), th);
        Paint::text(p, QRectF(x + lw + 6, 0, right - x - lw - 6, th), word, localFont(), t.muted.in(a));
    }

    const double barH = barHeight();
    UsageBarLook::paint(p, QRectF(0, barTop(), width(), barH + 2 * kInset), t, a, info_.usedPercent, barH, info_.marker, kInset);

    const double by = barTop() + barH + 2 * kInset + kLineGap, bh = Paint::lineHeight(bottomFont());
    double bottomRight = width();
    if (info_.projection != WindowRowInfo::Projection::none) {
        const bool out = info_.projection == WindowRowInfo::Projection::runsOut;
        const QString text = out ? QStringLiteral("Runs out before reset") : QStringLiteral("Safe at current pace");
        const double w = Paint::textWidth(text, projectionFont());
        Paint::text(p, QRectF(bottomRight - w, by, w, bh), text, projectionFont(), (out ? t.danger : t.success).in(a),
                    Qt::AlignRight | Qt::AlignVCenter, false);
        // The bottom text gets the width left of the projection, less a gap of 8, or the full
        // width when there is none.
        bottomRight -= w + 8;
    }
    Paint::text(p, QRectF(0, by, std::max(0.0, bottomRight), bh), info_.bottom, bottomFont(), t.muted.in(a));
}

}  // namespace corvane
