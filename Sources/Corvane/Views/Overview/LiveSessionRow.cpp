#include "Corvane/Views/Overview/LiveSessionRow.h"

#include <QMouseEvent>
#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "Ludrel/Util/Text.h"

namespace corvane {

namespace {
constexpr double kPadX = 14, kSessionGlyph = 26, kColumnGap = 12, kTokensW = 60, kWhenW = 78;
QFont sessionTitleFont() { return Fonts::font(13, Weight::semibold); }
QFont placeFont() { return Fonts::font(11, Weight::regular, FontDesign::monospaced); }
QFont stateFont() { return Fonts::font(11, Weight::medium); }
QFont monoFont() { return Fonts::font(11, Weight::regular, FontDesign::monospaced); }
QFont whenFont() { return Fonts::font(11); }
}  // namespace

// Takes `now` as an argument instead of reading the clock, so a caller can format a whole list
// against the same moment.
LiveSessionRow::Info LiveSessionRow::info(const ludrel::SessionSummary& s, const OverviewModel::RowStatus& status,
                                          double launchedAt, double now) {
    Info i;
    i.id = s.id();
    i.agent = s.agent();
    i.title = QString::fromStdString(ludrel::TextClean::oneLine(s.title, 200));
    i.place = QString::fromStdString(s.projectName());
    // The branch is optional; without one the place is the project name alone, with no trailing
    // dot.
    if (s.gitBranch) i.place += QStringLiteral(" · ") + QString::fromStdString(std::string(*s.gitBranch));
    i.state = status.state;
    i.liveTime = OverviewModel::liveTime(status, launchedAt, now);
    i.subagents = OverviewModel::subagentText(status.subagents);
    i.tokens = Fmt::tokens(s.tokens.total());
    i.when = Fmt::relative(s.updatedAt, now);
    return i;
}

LiveSessionRow::LiveSessionRow(Info info, std::function<void(const std::string&)> open, QWidget* parent)
    : QWidget(parent), info_(std::move(info)), open_(std::move(open)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(height));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    ScrollActivity::hoverHighlight(this, [this](bool on) {
        hover_ = on;
        update();
    });
}

void LiveSessionRow::setInfo(Info info) {
    // The field by field comparison lets a caller push fresh values on every refresh without a
    // repaint for rows that stayed the same.
    if (info == info_) return;
    info_ = std::move(info);
    update();
}

QSize LiveSessionRow::sizeHint() const { return QSize(600, int(height)); }

void LiveSessionRow::mouseReleaseEvent(QMouseEvent* e) {
    // The bounds check lets the user cancel by dragging off the row before letting go. The id is
    // read at click time, so a row that was given another session opens the one it shows now.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && open_) open_(info_.id);
}

void LiveSessionRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Paint::fillRounded(p, r, 12, (hover_ ? t.elevated : t.surface).in(a), t.border.in(a), 0.5, 0.25);

    const double cy = height / 2;
    // The mark's space is reserved even when there is no agent, so the text starts at 14 + 26 + 12
    // = 52 in every row.
    double x = kPadX;
    if (info_.agent) AgentGlyph::paint(p, QRectF(x, cy - kSessionGlyph / 2, kSessionGlyph, kSessionGlyph), *info_.agent, a);
    x += kSessionGlyph + kColumnGap;

    // From the right: when, tokens, then the status group.
    double right = width() - kPadX;
    // Both columns have fixed widths so that they line up down a list. In a row 600 wide, `when`
    // spans 508 to 586 and the tokens 448 to 508, which leaves `right` at 436.
    Paint::text(p, QRectF(right - kWhenW, 0, kWhenW, height), info_.when, whenFont(), t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
    right -= kWhenW;
    Paint::text(p, QRectF(right - kTokensW, 0, kTokensW, height), info_.tokens, monoFont(), t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
    right -= kTokensW + kColumnGap;
    // The status group is placed right to left, so on screen it reads dot, state word, time,
    // subagents. An idle session skips it, and the title gains the room.
    if (info_.state != ludrel::LiveState::idle) {
        const ChipLookParams chip{"person.2.fill", info_.subagents.value_or(QString()), t.accent.in(a), true, false};
        if (info_.subagents) {
            const QSizeF cs = ChipLook::size(chip);
            ChipLook::paint(p, QRectF(right - cs.width(), cy - cs.height() / 2, cs.width(), cs.height()), chip, t, a);
            right -= cs.width() + 5;
        }
        if (info_.liveTime) {
            const double w = Paint::textWidth(*info_.liveTime, monoFont());
            Paint::text(p, QRectF(right - w, 0, w, height), *info_.liveTime, monoFont(), t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
            right -= w + 5;
        }
        const QString word = OverviewModel::stateWord(info_.state);
        const double w = Paint::textWidth(word, stateFont());
        Paint::text(p, QRectF(right - w, 0, w, height), word, stateFont(), t.text2.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
        right -= w + 5;
        const double frame = 6 * LiveDotLook::frameRatio;
        LiveDotLook::paint(p, QRectF(right - frame, cy - frame / 2, frame, frame), info_.state, 6);
        right -= frame + kColumnGap;
    }
    // In a narrow row the right side can pass `x`; the clamp keeps the width from going negative.
    const double textW = std::max(0.0, right - x);
    const double th = Paint::lineHeight(sessionTitleFont()), ph = Paint::lineHeight(placeFont());
    const double top = cy - (th + 2 + ph) / 2;
    Paint::text(p, QRectF(x, top, textW, th), info_.title, sessionTitleFont(), t.text.in(a));
    Paint::text(p, QRectF(x, top + th + 2, textW, ph), info_.place, placeFont(), t.muted.in(a));
}

}  // namespace corvane
