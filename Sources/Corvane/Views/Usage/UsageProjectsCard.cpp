/*
 * Draws one entry per project, a line of text above a bar, or a single message line when there are
 * none. setProjects stores the list and triggers both a new size request and a repaint; sizeHint
 * and paintEvent then lay out entries from the same constants, so a change to the spacing has to
 * suit both. Every project in the list gets an entry, in the order given, and the bars are scaled
 * against the largest token count found while painting.
 */
#include "Corvane/Views/Usage/UsageProjectsCard.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"

namespace corvane {

namespace {
constexpr double kEntryGap = 12, kLine = 16, kBar = 8, kInner = 4, kEntry = kLine + kInner + kBar, kProjectCostBox = 60;
}

UsageProjectsCard::UsageProjectsCard(QWidget* parent)
    : QWidget(parent), header_(new SectionHeader(QStringLiteral("Top projects"), "folder", std::nullopt, this)) {}

// The height depends on the number of projects, so the layout has to be told as well as the
// painting.
void UsageProjectsCard::setProjects(std::vector<ludrel::UsageEngine::Ranked> projects) {
    projects_ = std::move(projects);
    updateGeometry();
    update();
}

// Scripted sessions are named only when there are no others: a count of 0 with 2 scripted takes
// the first branch, while a count of 3 with 2 scripted reads "3 sessions".
QString UsageProjectsCard::countText(const ludrel::UsageEngine::Ranked& project) {
    // A project only scripts worked in: "0 sessions" beside its tokens would contradict them.
    if (project.count == 0 && project.scripted > 0) return Fmt::plural(project.scripted, QStringLiteral("scripted session"));
    return sessions(project.count);
}

QString UsageProjectsCard::sessions(int64_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

QSize UsageProjectsCard::sizeHint() const {
    const double n = double(projects_.size());
    // Three projects take 3 * 28 + 2 * 12 = 108. The empty list needs its own case, as the formula
    // would give -12 and leave no room for the message.
    const double body = projects_.empty() ? kLine : n * kEntry + (n - 1) * kEntryGap;
    return QSize(420, int(std::ceil(header_->sizeHint().height() + kEntryGap + body)));
}

void UsageProjectsCard::paintEvent(QPaintEvent*) {
    header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const double top = header_->sizeHint().height() + kEntryGap, w = width();
    if (projects_.empty()) {
        Paint::text(p, QRectF(0, top, w, kLine), QStringLiteral("No project activity in this range."), Fonts::font(12), t.muted.in(a));
        return;
    }
    // Starting at 1 keeps the division below defined when no project has tokens.
    int64_t reference = 1;
    for (const auto& r : projects_) reference = std::max(reference, r.tokens);
    const QFont name = Fonts::font(12, Weight::semibold, FontDesign::monospaced), small = Fonts::font(10.5),
                tokens = Fonts::font(11, Weight::regular, FontDesign::monospaced), cost = name;
    for (size_t i = 0; i < projects_.size(); ++i) {
        const auto& r = projects_[i];
        const double y = top + double(i) * (kEntry + kEntryGap);
        const QString tokenText = Fmt::tokens(r.tokens), count = countText(r);
        // A long name may take half the width at most, which leaves room for the count between it
        // and the right-aligned figures.
        const double tw = Paint::textWidth(tokenText, tokens), nw = std::min(Paint::textWidth(QString::fromStdString(r.name), name), w * 0.5);
        Paint::text(p, QRectF(0, y, nw, kLine), QString::fromStdString(r.name), name, t.text.in(a));
        // The count ends where the token text begins, 8 left of the cost box; on a narrow card its
        // width stops at zero rather than going negative.
        Paint::text(p, QRectF(nw + 6, y, std::max(0.0, w - nw - 6 - kProjectCostBox - tw - 8), kLine), count, small, t.muted.in(a));
        Paint::text(p, QRectF(w - kProjectCostBox - 8 - tw, y, tw, kLine), tokenText, tokens, t.text2.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
        Paint::text(p, QRectF(w - kProjectCostBox, y, kProjectCostBox, kLine), Fmt::money(r.cost), cost, t.text.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
        // The share bar: a capsule track with the theme's gradient filling the share, 2 points in.
        const QRectF track(0, y + kLine + kInner, w, kBar);
        p.setPen(Qt::NoPen);
        p.setBrush(Paint::alpha(t.muted.in(a), 0.15));
        p.drawRoundedRect(track, kBar / 2, kBar / 2);
        // With 200 tokens as the reference, a project with 50 gets 0.25.
        const double fraction = std::clamp(double(r.tokens) / double(reference), 0.0, 1.0);
        if (fraction > 0) {
            // On a 400 wide track that is (400 - 4) * 0.25 = 99. The minimum of 4 equals the
            // height, so a tiny share still shows as a round dot, while a zero share draws
            // nothing.
            const QRectF fill(track.left() + 2, track.top() + 2, std::max(4.0, (track.width() - 4) * fraction), 4);
            // The gradient spans the filled part, not the track, so a short bar runs through all
            // its colours too.
            p.setBrush(t.gradient(fill, a));
            p.drawRoundedRect(fill, 2, 2);
        }
    }
}

}  // namespace corvane
