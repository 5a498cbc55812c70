#include "Corvane/Views/Agent/DashboardHero.h"

#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Store/LimitsConsentText.h"
#include "Corvane/Store/PublishedPages.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/HexColor.h"
#include "Corvane/Theme/StatusInk.h"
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

std::vector<StatPillParams> DashboardHero::pills(const DashboardModel::Snapshot& snap, int64_t shown, bool programmatic) {
    const auto& st = snap.data.stats;
    std::vector<StatPillParams> out;
    if (snap.data.working >= 1) {
        const bool spark = snap.agent && ludrel::agentTraits(*snap.agent).look.runningSpark;
        out.push_back({"circle.fill", QString::number(snap.data.working), "working", {},
                       spark ? ClaudeSpark::color() : StatusInk::running(), spark});
    }
    out.push_back({"rectangle.stack", QString::number(shown), "of " + QString::number(snap.data.total) + " shown", {}, {}, false,
                   programmatic ? "Includes " + QString::number(st.programmatic) + " from the SDK, subagents and workflows"
                                : QString()});
    const int64_t named = st.named + (programmatic ? st.programmaticNamed : 0);
    if (named >= 1) out.push_back({"tag", QString::number(named), "named", {}, {}, false});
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

QString DashboardHero::resetText(const DashboardModel::LimitBar& bar, double now) {
    if (!bar.resetsAt) return {};
    return "resets in " + Fmt::countdown(bar.resetsAt, now);
}

void DashboardHero::refresh() {
    const auto& snap = model_.snapshot();
    const bool mascot = snap.agent && ludrel::agentTraits(*snap.agent).look.mascot;
    if (mascot && !mascot_) {
        mascot_ = new ClaudeMascot(style_.mascotSize, this);
        mascot_->setAttribute(Qt::WA_TransparentForMouseEvents);
        mascot_->setGeometry(int(style_.mascotLeft), int(style_.mascotTop), int(style_.mascotSize), int(style_.mascotSize));
        mascot_->lower();
        mascot_->show();
    } else if (!mascot && mascot_) {
        delete mascot_;
        mascot_ = nullptr;
    }
    auto next = pills(snap, int64_t(snap.data.visible.size()), model_.choices().includeProgrammatic());
    bool same = next.size() == pillLooks_.size();
    for (size_t i = 0; same && i < next.size(); ++i)
        same = next[i].value == pillLooks_[i].value && next[i].caption == pillLooks_[i].caption && next[i].extras == pillLooks_[i].extras &&
               next[i].icon == pillLooks_[i].icon && next[i].tip == pillLooks_[i].tip;
    if (!same) {
        for (auto* p : pills_) p->deleteLater();
        pills_.clear();
        pillLooks_ = std::move(next);
        for (const auto& look : pillLooks_) {
            auto* pill = new StatPill(look, this);
            pill->show();
            pills_.push_back(pill);
        }
    }
    place(width(), true);
    updateGeometry();
    update();
}

QRectF DashboardHero::publishedRect() const {
    if (!model_.snapshot().publishesPages) return {};
    const QString text = "Published · " + QString::number(model_.snapshot().pageCount);
    const double w = Paint::textWidth(text, Fonts::font(Metrics::Type::label, Weight::semibold)) + 2 * style_.publishedPadX;
    return QRectF(width() - w, style_.publishedTop, w, style_.publishedHeight);
}

QRectF DashboardHero::limitsRect(double top, double width) const {
    const auto& limits = model_.snapshot().limits;
    if (limits.bars.empty() && !limits.askConsent && !limits.error) return {};
    const double w = limits.askConsent || limits.bars.empty() ? std::min(width, style_.consentWidth)
                                                              : 2 * style_.limitsPad + style_.column * double(limits.bars.size()) +
                                                                    style_.columnGap * double(limits.bars.size() - 1);
    const double named = limits.account && !limits.bars.empty() ? style_.accountHeight + style_.accountGap : 0;
    return QRectF(0, top, w, limits.askConsent ? style_.consentHeight : style_.limitHeight + named);
}

double DashboardHero::place(double width, bool apply) const {
    std::vector<QSizeF> sizes;
    for (auto* p : pills_) sizes.emplace_back(p->sizeHint());
    const double pillTop = mascot_ ? style_.mascotPillTop : style_.pillTop;
    const auto rects = FlowLayout::place(sizes, QRectF(0, pillTop, std::max(100.0, width), 1e6), style_.pillGap);
    double bottom = pillTop;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (apply) pills_[i]->setGeometry(rects[i].toAlignedRect());
        bottom = std::max(bottom, rects[i].bottom());
    }
    pillsBottom_ = bottom;
    if (model_.snapshot().data.note) bottom += style_.noteGap + style_.noteHeight;
    const QRectF lim = limitsRect(bottom + style_.spacing, width);
    if (!lim.isEmpty()) bottom = lim.bottom();
    return bottom;
}

int DashboardHero::heightForWidth(int width) const { return int(std::ceil(place(width, false))); }

void DashboardHero::resizeEvent(QResizeEvent*) { place(width(), true); }

void DashboardHero::mouseMoveEvent(QMouseEvent* event) {
    // The Published capsule is painted, not a widget: the hero's own tip follows the pointer onto it.
    const bool onPublished = publishedRect().contains(event->position());
    if (onPublished != onPublished_) {
        onPublished_ = onPublished;
        tip(this, onPublished ? publishedTip() : QString());
    }
}

void DashboardHero::mouseReleaseEvent(QMouseEvent* event) {
    const auto& limits = model_.snapshot().limits;
    if (publishedRect().contains(event->position())) {
        model_.showPublishedPages();
        return;
    }
    const QRectF lim = limitsRect(height() - style_.consentHeight, width());
    if (limits.askConsent && lim.contains(event->position())) model_.allowLoginRead();
}

void DashboardHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const auto& snap = model_.snapshot();
    if (!mascot_ && snap.agent)
        AgentGlyph::paint(p, QRectF(0, style_.glyphTop, style_.glyphSize, style_.glyphSize), *snap.agent, a);
    const double textLeft = mascot_ ? style_.mascotTextLeft : style_.textLeft;
    const QString name = snap.name    ? QString::fromStdString(*snap.name)
                         : snap.agent ? QString::fromStdString(std::string(ludrel::rawValue(*snap.agent)))
                                      : QString();
    Paint::text(p, QRectF(textLeft, 0, width() - textLeft, style_.nameHeight), name,
                Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont), t.text.in(a));
    QString line = QString::fromStdString(snap.vendor);
    if (!snap.tagline.empty()) line += (line.isEmpty() ? "" : " · ") + QString::fromStdString(snap.tagline);
    Paint::text(p, QRectF(textLeft, style_.nameHeight, width() - textLeft, style_.taglineHeight), line,
                Fonts::font(Metrics::Type::callout), t.muted.in(a));
    if (const QRectF pub = publishedRect(); !pub.isEmpty()) {
        Paint::fillRounded(p, pub, style_.publishedRadius, Paint::alpha(t.accent.in(a), style_.publishedShare));
        Paint::text(p, pub.adjusted(style_.publishedPadX, 0, -style_.publishedPadX, 0), "Published · " + QString::number(snap.pageCount),
                    Fonts::font(Metrics::Type::label, Weight::semibold), t.onAccent.in(a), Qt::AlignCenter);
    }
    double y = pillsBottom_;
    if (snap.data.note) {
        Paint::text(p, QRectF(0, y + style_.noteGap, width(), style_.noteHeight), QString::fromStdString(*snap.data.note),
                    Fonts::font(Metrics::Type::subheadline), t.muted.in(a));
        y += style_.noteGap + style_.noteHeight;
    }
    const auto& limits = snap.limits;
    const QRectF lim = limitsRect(y + style_.spacing, width());
    if (lim.isEmpty()) return;
    GlassCard::paint(p, lim, t, a, {style_.limitsRadius, false, false, false});
    const QRectF inner = lim.adjusted(style_.limitsPad, style_.limitsPad, -style_.limitsPad, -style_.limitsPad);
    if (limits.askConsent) {
        Paint::text(p, QRectF(inner.left(), inner.top(), inner.width(), style_.consentTitleHeight),
                    snap.agent ? LimitsConsentText::dashboardTitle(*snap.agent) : QString(),
                    Fonts::font(Metrics::Type::label, Weight::semibold), t.text.in(a));
        Paint::text(p, QRectF(inner.left(), inner.top() + style_.consentLineStep, inner.width(), style_.consentLineHeight),
                    snap.agent ? LimitsConsentText::dashboardLine(*snap.agent) : QString(),
                    Fonts::font(Metrics::Type::footnote), t.muted.in(a));
        Paint::text(p, QRectF(inner.left(), inner.top() + 2 * style_.consentLineStep, inner.width(), style_.consentLineHeight), "Click to allow",
                    Fonts::font(Metrics::Type::subheadline, Weight::semibold), t.accent.in(a));
        return;
    }
    if (limits.bars.empty() && limits.error) {
        Paint::text(p, inner, *limits.error, Fonts::font(Metrics::Type::subheadline), t.warning.in(a));
        return;
    }
    // Old readings are dimmed and say how old they are, so they are not taken for current ones.
    if (limits.stale) p.setOpacity(style_.staleOpacity);
    double top = inner.top();
    if (limits.account) {
        AccountLineLook{limits.account->color, limits.account->name, limits.account->detail}
            .paint(p, QRectF(inner.left(), top, inner.width(), style_.accountHeight), style_.accountSize, t, a);
        top += style_.accountHeight + style_.accountGap;
    }
    double x = inner.left();
    for (const auto& bar : limits.bars) {
        const QRectF head(x, top, style_.column, style_.barLabelHeight);
        Paint::text(p, head, bar.label, Fonts::font(Metrics::Type::subheadline, Weight::semibold), t.text2.in(a));
        Paint::text(p, head, Fmt::percent(bar.usedPercent), Fonts::font(Metrics::Type::subheadline, Weight::semibold), t.text.in(a),
                    Qt::AlignRight | Qt::AlignVCenter);
        UsageBarLook::paint(p, QRectF(x, top + style_.barTop, style_.column, style_.barTrackHeight), t, a, bar.usedPercent,
                            style_.barThickness, bar.pace, style_.barInset);
        QString below = resetText(bar, snap.data.now);
        if (limits.stale && limits.readAt) below = "read " + Fmt::relative(limits.readAt, snap.data.now);
        else if (limits.error) below = *limits.error;
        Paint::text(p, QRectF(x, top + style_.barNoteTop, style_.column, style_.barNoteHeight), below,
                    Fonts::font(Metrics::Type::caption), t.muted.in(a));
        x += style_.column + style_.columnGap;
    }
    p.setOpacity(1);
}

}  // namespace corvane
