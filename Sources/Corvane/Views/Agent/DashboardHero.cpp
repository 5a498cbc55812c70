#include "Corvane/Views/Agent/DashboardHero.h"

#include <QMouseEvent>
#include <QPainter>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/HexColor.h"
#include "Corvane/Views/Agent/SessionCardContent.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/FlowRow.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

namespace {
constexpr double kPillTop = 60, kSpacing = 14, kLimitHeight = 64, kColumn = 150;
}

DashboardHero::DashboardHero(DashboardModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("dashboardHero");
    refresh();
}

std::vector<StatPillSpec> DashboardHero::pills(const DashboardModel::Snapshot& snap, int64_t shown, bool programmatic) {
    const auto& st = snap.data.stats;
    std::vector<StatPillSpec> out;
    if (snap.data.working >= 1) {
        const bool spark = ludrel::agentTraits(snap.agent).look.runningSpark;
        out.push_back({"circle.fill", QString::number(snap.data.working), "working", {},
                       spark ? ClaudeSpark::color() : hexColor("#34C759"), spark});
    }
    out.push_back({"rectangle.stack", QString::number(shown), "of " + QString::number(snap.data.total) + " shown", {}, {}, false});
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
    if (snap.data.showCost && st.cost > 0) out.push_back({"dollarsign", Fmt::money(st.cost), "API-equivalent", {}, {}, false});
    return out;
}

QString DashboardHero::resetText(const DashboardModel::LimitBar& bar, double now) {
    if (!bar.resetsAt) return {};
    return "resets in " + Fmt::countdown(bar.resetsAt, now);
}

void DashboardHero::refresh() {
    const auto& snap = model_.snapshot();
    auto next = pills(snap, int64_t(snap.data.visible.size()), model_.choices().includeProgrammatic());
    bool same = next.size() == pillLooks_.size();
    for (size_t i = 0; same && i < next.size(); ++i)
        same = next[i].value == pillLooks_[i].value && next[i].caption == pillLooks_[i].caption && next[i].extras == pillLooks_[i].extras &&
               next[i].icon == pillLooks_[i].icon;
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
    const double w = Paint::textWidth(text, Fonts::font(Metrics::Type::label, Weight::semibold)) + 22;
    return QRectF(width() - w, 8, w, 30);
}

QRectF DashboardHero::limitsRect(double top, double width) const {
    const auto& limits = model_.snapshot().limits;
    if (limits.bars.empty() && !limits.askConsent && !limits.error) return {};
    const double w = limits.askConsent || limits.bars.empty() ? std::min(width, 420.0)
                                                              : 24 + kColumn * double(limits.bars.size()) + 14 * double(limits.bars.size() - 1);
    return QRectF(0, top, w, limits.askConsent ? 84 : kLimitHeight);
}

double DashboardHero::place(double width, bool apply) const {
    std::vector<QSizeF> sizes;
    for (auto* p : pills_) sizes.emplace_back(p->sizeHint());
    const auto rects = FlowGeometry::place(sizes, QRectF(0, kPillTop, std::max(100.0, width), 1e6), 8);
    double bottom = kPillTop;
    for (size_t i = 0; i < rects.size(); ++i) {
        if (apply) pills_[i]->setGeometry(rects[i].toAlignedRect());
        bottom = std::max(bottom, rects[i].bottom());
    }
    pillsBottom_ = bottom;
    if (model_.snapshot().data.note) bottom += 8 + 16;
    const QRectF lim = limitsRect(bottom + kSpacing, width);
    if (!lim.isEmpty()) bottom = lim.bottom();
    return bottom;
}

int DashboardHero::heightForWidth(int width) const { return int(std::ceil(place(width, false))); }

void DashboardHero::resizeEvent(QResizeEvent*) { place(width(), true); }

void DashboardHero::mouseReleaseEvent(QMouseEvent* event) {
    const auto& limits = model_.snapshot().limits;
    if (publishedRect().contains(event->position())) {
        model_.showPublishedPages();
        return;
    }
    const QRectF lim = limitsRect(height() - (limits.askConsent ? 84 : kLimitHeight), width());
    if (limits.askConsent && lim.contains(event->position())) model_.allowLoginRead();
}

void DashboardHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const auto& snap = model_.snapshot();
    AgentGlyph::paint(p, QRectF(0, 2, 46, 46), snap.agent, a);
    const QString name = snap.name ? QString::fromStdString(*snap.name) : QString::fromStdString(std::string(ludrel::rawValue(snap.agent)));
    Paint::text(p, QRectF(60, 0, width() - 60, 30), name, Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont), t.text.in(a));
    QString line = QString::fromStdString(snap.vendor);
    if (!snap.tagline.empty()) line += (line.isEmpty() ? "" : " · ") + QString::fromStdString(snap.tagline);
    Paint::text(p, QRectF(60, 30, width() - 60, 18), line, Fonts::font(Metrics::Type::callout), t.muted.in(a));
    if (const QRectF pub = publishedRect(); !pub.isEmpty()) {
        Paint::fillRounded(p, pub, 10, Paint::alpha(t.accent.in(a), 0.88));
        Paint::text(p, pub.adjusted(11, 0, -11, 0), "Published · " + QString::number(snap.pageCount),
                    Fonts::font(Metrics::Type::label, Weight::semibold), t.onAccent.in(a), Qt::AlignCenter);
    }
    double y = pillsBottom_;
    if (snap.data.note) {
        Paint::text(p, QRectF(0, y + 8, width(), 16), QString::fromStdString(*snap.data.note), Fonts::font(Metrics::Type::subheadline), t.muted.in(a));
        y += 24;
    }
    const auto& limits = snap.limits;
    const QRectF lim = limitsRect(y + kSpacing, width());
    if (lim.isEmpty()) return;
    GlassCard::paint(p, lim, t, a, {14, false, false, false});
    const QRectF inner = lim.adjusted(12, 12, -12, -12);
    if (limits.askConsent) {
        Paint::text(p, QRectF(inner.left(), inner.top(), inner.width(), 18), "See Claude Code's limits here",
                    Fonts::font(Metrics::Type::label, Weight::semibold), t.text.in(a));
        Paint::text(p, QRectF(inner.left(), inner.top() + 20, inner.width(), 16),
                    "Tovarin reads Claude Code's login (its credentials file or the Secret Service) only with your leave.",
                    Fonts::font(Metrics::Type::footnote), t.muted.in(a));
        Paint::text(p, QRectF(inner.left(), inner.top() + 40, inner.width(), 16), "Click to allow",
                    Fonts::font(Metrics::Type::subheadline, Weight::semibold), t.accent.in(a));
        return;
    }
    if (limits.bars.empty() && limits.error) {
        Paint::text(p, inner, *limits.error, Fonts::font(Metrics::Type::subheadline), t.warning.in(a));
        return;
    }
    // Old readings are dimmed and say how old they are, so they are not taken for current ones.
    if (limits.stale) p.setOpacity(0.55);
    double x = inner.left();
    for (const auto& bar : limits.bars) {
        Paint::text(p, QRectF(x, inner.top(), kColumn, 15), bar.label, Fonts::font(Metrics::Type::subheadline, Weight::semibold), t.text2.in(a));
        Paint::text(p, QRectF(x, inner.top(), kColumn, 15), Fmt::percent(bar.usedPercent), Fonts::font(Metrics::Type::subheadline, Weight::semibold),
                    t.text.in(a), Qt::AlignRight | Qt::AlignVCenter);
        UsageBarLook::paint(p, QRectF(x, inner.top() + 20, kColumn, 10), t, a, bar.usedPercent, 6, bar.pace, 2);
        QString below = resetText(bar, snap.data.now);
        if (limits.stale && limits.readAt) below = "read " + Fmt::relative(limits.readAt, snap.data.now);
        else if (limits.error) below = *limits.error;
        Paint::text(p, QRectF(x, inner.top() + 34, kColumn, 14), below, Fonts::font(Metrics::Type::caption), t.muted.in(a));
        x += kColumn + 14;
    }
    p.setOpacity(1);
}

}  // namespace corvane
