/*
 * Shows an agent's header: mark, name and tagline, stat pills, an optional note and a card with
 * its usage limits. `refresh` brings the child widgets (mascot, pills, published button) in line
 * with the model's snapshot and then calls `place`, the one source of all positions. `paintEvent`
 * draws the rest from the placement stored there, and mouse clicks are tested against the same
 * stored card rectangle. `heightForWidth` runs `place` without applying it, so measuring and
 * drawing cannot drift apart.
 */
#include "Corvane/Views/Agent/DashboardHero.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Corvane/Store/LimitsConsentText.h"
#include "Corvane/Store/PublishedPages.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/StatusInk.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Agent/PublishedButton.h"
#include "Corvane/Views/Agent/SessionCardContent.h"
#include "Corvane/Views/Components/AccountLineLook.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/ClaudeMascot.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/FlowLayout.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

DashboardHero::DashboardHero(DashboardModel& model, QWidget* parent, DashboardHeroStyle style)
    : QWidget(parent), model_(model), style_(style) {
    setObjectName("dashboardHero");
    setMouseTracking(true);
    refresh();
}

// Makes the looks of the pills in display order, leaving out figures that are zero, apart from the
// shown and project counts. Each look needs a symbol of its own, because `refresh` tells the pills
// apart by it.
std::vector<StatPillParams> DashboardHero::pills(const DashboardModel::Snapshot& snap, int64_t shown, bool programmatic) {
    const auto& st = snap.data.stats;
    std::vector<StatPillParams> out;
    if (snap.data.working >= 1) {
        const bool spark = snap.agent && ludrel::agentTraits(*snap.agent).look.runningSpark;
        out.push_back({"circle.fill", QString::number(snap.data.working), "working", {},
                       spark ? ClaudeSpark::color() : StatusInk::running(), spark});
    }
    // With the SDK filter off the total leaves the scripted sessions out: the pill says how many it
    // hides, so that "0 of 0 shown" never stands over a note of two sessions hidden.
    std::vector<std::pair<QString, QString>> hidden;
    if (!programmatic && st.programmatic >= 1) hidden.push_back({QString::number(st.programmatic), "scripted hidden"});
    // With 12 sessions shown of a total of 40 and 2 scripted ones filtered out, this reads "12 of
    // 40 shown" plus "2 scripted hidden". With the filter on, that number moves to the tooltip.
    out.push_back({"rectangle.stack", QString::number(shown), "of " + QString::number(snap.data.total) + " shown", hidden, {}, false,
                   programmatic ? "Includes " + QString::number(st.programmatic) + " from the SDK, subagents and workflows"
                                : QString()});
    // The two counts do not overlap, so they add up: 5 named and 2 scripted named give 7 when
    // scripted sessions are included.
    const int64_t named = st.named + (programmatic ? st.programmaticNamed : 0);
    if (named >= 1) out.push_back({"tag", QString::number(named), "named", {}, {}, false});
    // Projects have a separate overall count instead of a sum, since adding would count a project
    // twice when it has sessions of both kinds.
    const int64_t projects = programmatic ? st.projectsAll : st.projects;
    out.push_back({"folder", QString::number(projects), projects == 1 ? "project" : "projects", {}, {}, false});
    if (st.activeAllMs >= 1)
        out.push_back({"clock", Fmt::hours(st.activeAllMs), "active", {{Fmt::hours(st.active24Ms), "24h"}}, {}, false});
    if (const int64_t total = SessionCardContent::tokenTotal(st.tokensAll); total >= 1)
        out.push_back({"text.word.spacing", Fmt::tokens(total), "tokens",
                       {{Fmt::tokens(SessionCardContent::tokenTotal(st.tokens24)), "24h"},
                        {Fmt::tokens(SessionCardContent::tokenTotal(st.tokens7)), "7d"}},
                       {}, false});
    if (snap.data.showCost && st.cost > 0)
        out.push_back({"dollarsign", Fmt::money(st.cost), "API-equivalent", {}, {}, false,
                       "Estimated from token counts at API list prices (recorded cost when the agent stores it). "
                       "Subscription plans are not billed per token."});
    return out;
}

QString DashboardHero::publishedTip() {
    return "Everything published to " + PublishedPages::siteName() + ", and the account to sign in with to open each";
}

// Empty without a reset time, which leaves the line under the bar blank.
QString DashboardHero::resetText(const DashboardModel::LimitBar& bar, double now) {
    if (!bar.resetsAt) return {};
    return "resets in " + Fmt::countdown(bar.resetsAt, now);
}

void DashboardHero::refresh() {
    const auto& snap = model_.snapshot();
    const bool mascot = snap.agent && ludrel::agentTraits(*snap.agent).look.mascot;
    // `mascot_` doubles as the flag for which mark is in use: `textLeft`, `place` and `paintEvent`
    // fall back to the painted glyph when it is null. It therefore has to be reset along with the
    // delete.
    if (mascot && !mascot_) {
        mascot_ = new ClaudeMascot(style_.mascotSize, this);
        // Clicks on the mascot go through to the header beneath it.
        mascot_->setAttribute(Qt::WA_TransparentForMouseEvents);
        mascot_->lower();
        mascot_->show();
    } else if (!mascot && mascot_) {
        delete mascot_;
        mascot_ = nullptr;
    }
    // A pill is known by its symbol: the one of each kind stays and is handed its new look, so its
    // figures roll; kinds that come or go add or drop their pill.
    auto next = pills(snap, int64_t(snap.data.visible.size()), model_.choices().includeProgrammatic());
    std::vector<StatPill*> kept;
    kept.reserve(next.size());
    for (const StatPillParams& look : next) {
        // Pills already taken over are null in the old list, so the pointer is checked first. If
        // the old pills are clock and tag and the new looks are tag and folder, tag is reused,
        // folder is made and clock is left for the delete below.
        auto it = std::find_if(pills_.begin(), pills_.end(), [&](StatPill* p) { return p && p->look().icon == look.icon; });
        if (it != pills_.end()) {
            (*it)->setLook(look);
            kept.push_back(*it);
            *it = nullptr;
        } else {
            auto* pill = new StatPill(look, this);
            pill->show();
            kept.push_back(pill);
        }
    }
    // What is still set here found no successor; deleting the null entries does nothing.
    for (StatPill* gone : pills_) delete gone;
    // The new list follows the order of the looks, which `place` relies on for the order on
    // screen. The looks are moved only now, after the loop has read them.
    pills_ = std::move(kept);
    pillLooks_ = std::move(next);
    if (snap.publishesPages && !published_) {
        published_ = new PublishedButton(this);
        tip(published_, publishedTip());
        connect(published_, &QAbstractButton::clicked, this, [this] { model_.showPublishedPages(); });
        published_->show();
    } else if (!snap.publishesPages && published_) {
        delete published_;
        published_ = nullptr;
    }
    // Set before placing, which reads the button's size hint.
    if (published_) published_->setCount(snap.pageCount);
    // Placed by hand because new content at an unchanged size brings no resize event.
    // `updateGeometry` then makes the parent ask for the height again, and `update` repaints the
    // texts drawn here.
    place(width(), true);
    updateGeometry();
    update();
}

// The name starts after the mascot with its side margins, or after the plain glyph. `limitsSize`
// uses the same edge to find the room left for the card.
double DashboardHero::textLeft() const {
    const DashboardHeroStyle& s = style_;
    const double mark = mascot_ ? s.mascotSize + s.mascotLeft + s.mascotRight : s.glyphSize;
    return mark + s.spacing;
}

// The card's size in its three forms: nothing to say (empty), a sentence (consent or an error
// without bars), or bars. The cases have to match the branches in `paintEvent`, which draws into
// this size.
QSizeF DashboardHero::limitsSize(double width) const {
    const auto& limits = model_.snapshot().limits;
    if (limits.bars.empty() && !limits.askConsent && !limits.error) return {};
    // If the row is narrower than the text's left edge, the spacing and 200 together, the spare
    // width is 0. The size then counts as empty and no card is placed.
    if (limits.askConsent || limits.bars.empty()) {
        // A sentence rather than bars: as wide as the row spares beside the name, at most its own width.
        const double spare = std::max(0.0, width - textLeft() - style_.spacing - 200);
        return {std::min(spare, style_.consentWidth), limits.askConsent ? style_.consentHeight : style_.limitHeight};
    }
    const double n = double(limits.bars.size());
    const double named = limits.account ? style_.accountHeight + style_.accountGap : 0;
    // Three bars take three columns and the two gaps between them, plus the padding on both sides.
    // An account line adds its height and gap, the same step `paintEvent` moves down by.
    return {2 * style_.limitsPad + style_.column * n + style_.columnGap * (n - 1), style_.limitHeight + named};
}

// Computes the layout for a width. Only with `apply` does it move the child widgets and store the
// result, so `heightForWidth` can try other widths without disturbing what is on screen.
DashboardHero::Placement DashboardHero::place(double width, bool apply) const {
    const DashboardHeroStyle& s = style_;
    Placement out;
    const double markH = mascot_ ? s.mascotSize + 2 * s.mascotTopBottom : s.glyphSize;
    const double textH = s.nameHeight + s.nameGap + s.taglineHeight;
    const QSizeF lim = limitsSize(width);
    // The tallest of the three sets the row and the others are centred in it: with heights of 64,
    // 50 and 80 the row is 80, the mark starts at 8 and the text at 15.
    out.rowHeight = std::max({markH, textH, lim.height()});
    out.markTop = (out.rowHeight - markH) / 2;
    out.textTop = (out.rowHeight - textH) / 2;
    // Aligned to the right edge. Without a card the rectangle stays empty, and `paintEvent` goes
    // by that.
    if (!lim.isEmpty()) out.limits = QRectF(width - lim.width(), (out.rowHeight - lim.height()) / 2, lim.width(), lim.height());
    if (apply && mascot_)
        mascot_->setGeometry(int(s.mascotLeft), int(std::round(out.markTop + s.mascotTopBottom - s.mascotLift)), int(s.mascotSize),
                             int(s.mascotSize));
    std::vector<QSizeF> sizes;
    for (auto* p : pills_) sizes.emplace_back(p->sizeHint());
    // The button flows as the last item after the pills, so below an index past the pills means
    // the button.
    if (published_) sizes.emplace_back(published_->sizeHint());
    const double pillTop = out.rowHeight + s.spacing;
    // The height of 1e6 leaves the flow practically free to wrap downwards, and the floor of 100
    // keeps it from working with a tiny or zero width.
    const auto rects = FlowLayout::place(sizes, QRectF(0, pillTop, std::max(100.0, width), 1e6), s.pillGap);
    double bottom = pillTop;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (apply) {
            QWidget* w = i < pills_.size() ? static_cast<QWidget*>(pills_[i]) : published_;
            w->setGeometry(rects[i].toAlignedRect());
        }
        bottom = std::max(bottom, rects[i].bottom());
    }
    if (model_.snapshot().data.note) {
        // The note goes below the lowest pill and pushes the bottom, and with it the reported
        // height, further down.
        out.noteTop = bottom + s.spacing;
        bottom = out.noteTop + s.noteHeight;
    }
    out.bottom = bottom;
    if (apply) {
        // Stored together, so the card that is drawn and the area that reacts to clicks are the
        // same.
        shown_ = out;
        limitsRect_ = out.limits;
    }
    return out;
}

int DashboardHero::heightForWidth(int width) const { return int(std::ceil(place(width, false).bottom)); }

void DashboardHero::resizeEvent(QResizeEvent*) { place(width(), true); }

void DashboardHero::mouseReleaseEvent(QMouseEvent* event) {
    // The card reacts only while it asks for consent; with bars or an error a click on it does
    // nothing.
    if (model_.snapshot().limits.askConsent && limitsRect_.contains(event->position())) model_.allowLoginRead();
}

void DashboardHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const auto& snap = model_.snapshot();
    const DashboardHeroStyle& s = style_;
    const Placement& at = shown_;
    // The mascot is a child widget and paints itself, so the glyph is drawn only in its absence.
    if (!mascot_ && snap.agent) AgentGlyph::paint(p, QRectF(0, at.markTop, s.glyphSize, s.glyphSize), *snap.agent, a);
    const double left = textLeft();
    // The text ends one spacing before the card, or at the right edge when there is none.
    const double textRight = at.limits.isEmpty() ? width() : at.limits.left() - s.spacing;
    // Falls back from the snapshot's name to the agent's raw value, and to nothing when both are
    // unset.
    const QString name = snap.name    ? QString::fromStdString(*snap.name)
                         : snap.agent ? QString::fromStdString(std::string(ludrel::rawValue(*snap.agent)))
                                      : QString();
    Paint::text(p, QRectF(left, at.textTop, textRight - left, s.nameHeight), name,
                Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont), t.text.in(a));
    QString line = QString::fromStdString(snap.vendor);
    // The dot only stands between two texts: without a vendor the line is the tagline alone.
    if (!snap.tagline.empty()) line += (line.isEmpty() ? "" : " · ") + QString::fromStdString(snap.tagline);
    Paint::text(p, QRectF(left, at.textTop + s.nameHeight + s.nameGap, textRight - left, s.taglineHeight), line,
                Fonts::font(Metrics::Type::callout), t.muted.in(a));
    if (snap.data.note) {
        const QFont noteFont = Fonts::font(Metrics::Type::footnote);
        Symbols::draw(p, QRectF(0, at.noteTop, s.noteSymbol, s.noteHeight), "info.circle", s.noteSymbol, Weight::regular, t.muted.in(a));
        const double x = s.noteSymbol + s.noteSymbolGap;
        Paint::text(p, QRectF(x, at.noteTop, width() - x, s.noteHeight), QString::fromStdString(*snap.data.note), noteFont, t.muted.in(a));
    }
    const auto& limits = snap.limits;
    const QRectF lim = at.limits;
    if (lim.isEmpty()) return;
    GlassCard::paint(p, lim, t, a, {s.limitsRadius, false, false, false});
    const QRectF inner = lim.adjusted(s.limitsPad, s.limitsPad, -s.limitsPad, -s.limitsPad);
    // Consent comes before bars and errors, as in `limitsSize`, which gave the card its consent
    // height.
    if (limits.askConsent) {
        Paint::text(p, QRectF(inner.left(), inner.top(), inner.width(), s.consentTitleHeight),
                    snap.agent ? LimitsConsentText::dashboardTitle(*snap.agent) : QString(),
                    Fonts::font(Metrics::Type::label, Weight::semibold), t.text.in(a));
        Paint::text(p, QRectF(inner.left(), inner.top() + s.consentLineStep, inner.width(), s.consentLineHeight),
                    snap.agent ? LimitsConsentText::dashboardLine(*snap.agent) : QString(),
                    Fonts::font(Metrics::Type::footnote), t.muted.in(a));
        Paint::text(p, QRectF(inner.left(), inner.top() + 2 * s.consentLineStep, inner.width(), s.consentLineHeight), "Click to allow",
                    Fonts::font(Metrics::Type::subheadline, Weight::semibold), t.accent.in(a));
        return;
    }
    // Without bars the error fills the card; with bars it goes in the line under each of them.
    if (limits.bars.empty() && limits.error) {
        Paint::text(p, inner, *limits.error, Fonts::font(Metrics::Type::subheadline), t.warning.in(a));
        return;
    }
    // Old readings are dimmed and say how old they are, so they are not taken for current ones.
    if (limits.stale) p.setOpacity(s.staleOpacity);
    double top = inner.top();
    if (limits.account) {
        AccountLineLook{limits.account->color, limits.account->name, limits.account->detail}
            .paint(p, QRectF(inner.left(), top, inner.width(), s.accountHeight), s.accountSize, t, a);
        top += s.accountHeight + s.accountGap;
    }
    double x = inner.left();
    for (const auto& bar : limits.bars) {
        // Label and percentage share this rectangle, the percentage aligned to its right end.
        const QRectF head(x, top, s.column, s.barLabelHeight);
        Paint::text(p, head, bar.label, Fonts::font(Metrics::Type::footnote, Weight::semibold), t.text2.in(a));
        Paint::text(p, head, Fmt::percent(bar.usedPercent), Fonts::font(Metrics::Type::callout, Weight::bold, FontDesign::rounded),
                    t.text.in(a), Qt::AlignRight | Qt::AlignVCenter);
        UsageBarLook::paint(p, QRectF(x, top + s.barTop, s.column, s.barTrackHeight), t, a, bar.usedPercent, s.barThickness, bar.pace,
                            s.barInset);
        // One line for three messages: a stale reading with a known time shows its age, otherwise
        // an error is shown, and only without either does the reset countdown remain.
        QString below = resetText(bar, snap.data.now);
        if (limits.stale && limits.readAt) below = "read " + Fmt::relative(limits.readAt, snap.data.now);
        else if (limits.error) below = *limits.error;
        Paint::text(p, QRectF(x, top + s.barNoteTop, s.column, s.barNoteHeight), below, Fonts::font(Metrics::Type::caption2),
                    t.muted.in(a));
        // The same step that `limitsSize` counted, so the last column ends at the card's right
        // padding.
        x += s.column + s.columnGap;
    }
    p.setOpacity(1);
}

}  // namespace corvane
