/*
 * Builds the Overview screen once and then fills it from the model's snapshot. The constructor
 * creates every section in page order; refresh() writes the texts, hides sections that have
 * nothing to show and hands lists to setRows(), setTiles() and setLimits(), which reuse their
 * widgets where they can. User actions go the other way, through callbacks into the model, so the
 * snapshot stays the one source of what is shown.
 */
#include "Corvane/Views/Overview/OverviewView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Probe/DevProbe.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/AdaptiveGrid.h"
#include "Corvane/Views/Components/BigStat.h"
#include "Corvane/Views/Components/RoleLabel.h"
#include "Corvane/Views/Components/ScreenColumn.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/Surface.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Overview/AgentTile.h"
#include "Corvane/Views/Overview/LimitCard.h"
#include "Corvane/Views/Overview/LiveSessionRow.h"
#include "Corvane/Views/Overview/OverviewActivityChart.h"

namespace corvane {

namespace {

// A section: its header over its content, 10 points apart.
QWidget* section(SectionHeader* header, QLayout* content) {
    // Made without a parent: adding the box to the page's layout gives it one, and with that an
    // owner.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(header);
    column->addLayout(content);
    return box;
}

QVBoxLayout* rowList(int spacing) {
    auto* list = new QVBoxLayout;
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(spacing);
    return list;
}

}  // namespace

OverviewView::OverviewView(OverviewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("screen:Overview"));
    const auto page = ScreenColumn::install(this, maxWidth, 22);
    scroll_ = page.scroll;
    auto* rows = page.rows;

    // Header: the greeting and status line, the date, the figure cards.
    auto* header = new QVBoxLayout;
    header->setSpacing(16);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    greeting_ = new RoleLabel({}, Fonts::font(28, Weight::bold, FontDesign::rounded));
    status_ = new RoleLabel({}, Fonts::font(13), RoleLabel::Role::muted);
    titles->addWidget(greeting_);
    titles->addWidget(status_);
    top->addLayout(titles, 1);
    date_ = new RoleLabel({}, Fonts::font(12), RoleLabel::Role::muted);
    top->addWidget(date_, 0, Qt::AlignTop);
    header->addLayout(top);
    auto* statsRow = new QHBoxLayout;
    statsRow->setSpacing(14);
    const std::pair<const char*, const char*> specs[] = {{"Active today", "waveform.path.ecg"},
                                                         {"Tokens today", "number"},
                                                         {"API-equivalent today", "dollarsign.circle"},
                                                         {"Prompts today", "text.bubble"}};
    // The order of the specs fixes the meaning of each index: refresh() writes active time to 0,
    // tokens to 1, cost to 2 and prompts to 3, and hides 2 when costs are off. Reordering the
    // cards means changing it there too.
    for (int i = 0; i < 4; ++i) {
        stats_[i] = new BigStat(QString::fromUtf8(specs[i].first), specs[i].second);
        statsRow->addWidget(stats_[i]);
    }
    // The figures count every prompt, the sub line only the sessions a person started.
    tip(stats_[3], QStringLiteral("Sessions started by scripts (claude -p, codex exec, SDKs) are not counted as "
                                  "sessions; their prompts are"));
    header->addLayout(statsRow);
    rows->addLayout(header);

    // Usage limits.
    limitsHeader_ = new SectionHeader(QStringLiteral("Usage limits"), "gauge.with.needle", QString());
    limitsGrid_ = new AdaptiveGrid(330, 14);
    auto* limitsHolder = new QVBoxLayout;
    auto* limitsGridBox = new QWidget;
    limitsGridBox->setLayout(limitsGrid_);
    limitsHolder->addWidget(limitsGridBox);
    limitsBox_ = section(limitsHeader_, limitsHolder);
    rows->addWidget(limitsBox_);

    // Working now.
    workingHeader_ = new SectionHeader(QStringLiteral("Working now"), "dot.radiowaves.left.and.right", QString());
    workingList_ = rowList(8);
    workingBox_ = section(workingHeader_, workingList_);
    rows->addWidget(workingBox_);

    // Last 30 days.
    auto* activity = new QWidget;
    auto* activityColumn = new QVBoxLayout(activity);
    activityColumn->setContentsMargins(0, 0, 0, 0);
    activityColumn->setSpacing(12);
    auto* activityHeader = new QHBoxLayout;
    activityHeader->addWidget(new SectionHeader(QStringLiteral("Last 30 days"), "chart.bar.fill"), 1);
    std::vector<TextSegments::Option> metrics;
    // Each option carries the metric's integer value as its key, which the handler below casts
    // back to the enum.
    for (auto m : {OverviewModel::ActivityMetric::tokens, OverviewModel::ActivityMetric::cost, OverviewModel::ActivityMetric::active})
        metrics.push_back({int(m), OverviewModel::metricTitle(m), std::nullopt});
    metric_ = new TextSegments(metrics, int(model_.snapshot().metric));
    // The choice goes to the model and not straight to the chart; refresh() then sets both the
    // control and the chart from the snapshot.
    connect(metric_, &TextSegments::selected, this,
            [this](const QVariant& v) { model_.setMetric(OverviewModel::ActivityMetric(v.toInt())); });
    activityHeader->addWidget(metric_);
    activityColumn->addLayout(activityHeader);
    chart_ = new OverviewActivityChart(model_);
    activityColumn->addWidget(chart_);
    rows->addWidget(new Surface(activity, 16, 16));

    // Your agents.
    tilesGrid_ = new AdaptiveGrid(250, 14);
    auto* tilesHolder = new QVBoxLayout;
    tilesBox_ = new QWidget;
    tilesBox_->setLayout(tilesGrid_);
    tilesHolder->addWidget(tilesBox_);
    rows->addWidget(section(new SectionHeader(QStringLiteral("Your agents"), "square.grid.2x2"), tilesHolder));

    // Favourites and recent sessions.
    favoritesHeader_ = new SectionHeader(QStringLiteral("Favorites"), "star", QString());
    favoritesList_ = rowList(6);
    favoritesBox_ = section(favoritesHeader_, favoritesList_);
    rows->addWidget(favoritesBox_);
    recentList_ = rowList(6);
    rows->addWidget(section(new SectionHeader(QStringLiteral("Recent sessions"), "clock.arrow.circlepath"), recentList_));
    rows->addStretch(1);

    // Tells the model when the screen becomes active or inactive.
    onScreenActivityChange(this, [this](bool active) { model_.setActive(active); });
    // Has to come last, since refresh() uses the widgets made above, starting with `chart_` in its
    // first check.
    refresh();
}

int OverviewView::statCount() const {
    int n = 0;
    // isVisibleTo() ignores whether the screen itself is showing, so the count is right on a
    // hidden page as well: 4 cards, or 3 with the cost card off.
    for (const BigStat* s : stats_) n += s->isVisibleTo(this) ? 1 : 0;
    return n;
}

void OverviewView::refresh() {
    HangDetector::count("OverviewView.body");
    // Moving the pointer over the chart would otherwise rebuild the bars and walk all the lists
    // for every day it crosses.
    if (chart_->reportingHover()) {  // only the hovered day moved: the chart's columns and its card
        chart_->hoverMoved();
        return;
    }
    const OverviewModel::Snapshot& s = model_.snapshot();
    // Stands in while there are no figures. It is a named local because `today` and `week` are
    // references that may refer to it until the end of this method.
    const ludrel::UsageEngine::Totals none;
    const auto& today = s.figures ? s.figures->today : none;
    const auto& week = s.figures ? s.figures->week : none;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(s.now));
    greeting_->setText(OverviewModel::greeting(at.time().hour()));
    // A set, so that an agent counts once however many sessions it runs: three working sessions,
    // two of them from the same agent, give 3 sessions and 2 agents.
    std::set<ludrel::AgentID> workingAgents;
    for (const auto& session : s.working) workingAgents.insert(session.agent());
    status_->setText(OverviewModel::statusLine(s.working.size(), workingAgents.size(), size_t(s.installedCount)));
    date_->setText(QLocale().toString(at.date(), QLocale::LongFormat));
    const QString thisWeek = QStringLiteral(" this week");
    if (s.figures) {
        stats_[0]->setValue(Fmt::duration(double(today.activeSeconds)), Fmt::duration(double(week.activeSeconds)) + thisWeek);
        stats_[1]->setValue(Fmt::tokens(today.tokens.total()), Fmt::tokens(week.tokens.total()) + thisWeek);
        // The sign marks the sum as a lower bound when part of it has no price. Today and the week
        // carry separate flags, so one can have the sign without the other.
        const auto cost = [](double usd, bool unpriced) { return (unpriced ? QStringLiteral("≥ ") : QString()) + Fmt::money(usd); };
        stats_[2]->setValue(cost(today.cost, today.unpriced), cost(week.cost, week.unpriced) + thisWeek);
        stats_[3]->setValue(QString::number(today.prompts), OverviewModel::sessions(today.sessions));
    } else {
        // Not counted yet: a dash, not a zero that would read as a quiet day.
        for (BigStat* stat : stats_) stat->setValue(QStringLiteral("—"), QStringLiteral("counting…"));
    }
    // The card is hidden, not removed, so its index holds and its value is already current when
    // costs are turned on again.
    stats_[2]->setVisible(s.showCost);

    setLimits();

    // Working sessions come first, then the open ones, in a single list. The pointers lead into
    // the snapshot and are used only within this call, so nothing is copied.
    std::vector<const ludrel::SessionSummary*> live;
    for (const auto& session : s.working) live.push_back(&session);
    for (const auto& session : s.open) live.push_back(&session);
    // Hides the header along with the rows, as both sit in the same box.
    workingBox_->setVisible(!live.empty());
    workingHeader_->setTrailing(OverviewModel::workingCaption(s.working.size(), s.open.size()));
    setRows(0, workingList_, live);

    // Brings the control in line with the model, also when the metric was changed from somewhere
    // other than this control.
    metric_->setSelection(int(s.metric));
    chart_->refresh();
    setTiles();

    std::vector<const ludrel::SessionSummary*> favorites;
    // The list stops at `favoritesShown`, while the caption below is given the full number of
    // favourites.
    for (size_t i = 0; i < s.favorites.size() && i < OverviewModel::favoritesShown; ++i) favorites.push_back(&s.favorites[i]);
    favoritesBox_->setVisible(!favorites.empty());
    favoritesHeader_->setTrailing(OverviewModel::favoritesCaption(s.favorites.size()));
    setRows(1, favoritesList_, favorites);

    std::vector<const ludrel::SessionSummary*> recent;
    // Without figures the list stays empty and any earlier rows are removed, but the section's
    // header remains.
    if (s.figures) recent = s.figures->recent;
    setRows(2, recentList_, recent);
}

// Fills one of the three session lists: `section` 0 is working now, 1 favourites, 2 recent. Each
// keeps its own rows in `rows_`, so `section` and `list` must always be passed as the same pair.
void OverviewView::setRows(int section, QVBoxLayout* list, const std::vector<const ludrel::SessionSummary*>& sessions) {
    const OverviewModel::Snapshot& s = model_.snapshot();
    auto& rows = rows_[section];
    // Rows are rebuilt only when their number changes. With an equal number they are reused by
    // position, so a row may move on to a different session; nothing may be tied to a row beyond
    // its Info.
    if (rows.size() != sessions.size()) {
        // Deleting a widget also takes it out of its layout, so only the vector needs clearing.
        for (LiveSessionRow* row : rows) delete row;
        rows.clear();
        for (size_t i = 0; i < sessions.size(); ++i) {
            // The row passes back the id it shows when clicked. Capturing an id here would go
            // stale once the row is reused.
            auto* row = new LiveSessionRow({}, [this](const std::string& id) { model_.openSession(id); });
            list->addWidget(row);
            rows.push_back(row);
        }
    }
    for (size_t i = 0; i < sessions.size(); ++i) {
        const auto& session = *sessions[i];
        auto st = s.status.find(session.id());
        // A session without a status entry gets a default RowStatus, so a missing entry still
        // produces a row.
        LiveSessionRow::Info info =
            LiveSessionRow::info(session, st == s.status.end() ? OverviewModel::RowStatus{} : st->second, s.launchedAt, s.now);
        // The theme is set again only when the agent differs or the row is new, which an empty id
        // reveals. This must run before setInfo(), which replaces the shown value being compared.
        if (rows[i]->shown().agent != info.agent || rows[i]->shown().id.empty())
            setThemeOverride(rows[i], &Themes::of(info.agent));
        rows[i]->setInfo(std::move(info));
    }
}

void OverviewView::setTiles() {
    const OverviewModel::Snapshot& s = model_.snapshot();
    // Works like setRows(): new tiles only when the number changes, otherwise the existing ones
    // take new values by position.
    if (tiles_.size() != s.tiles.size()) {
        for (AgentTile* tile : tiles_) delete tile;
        tiles_.clear();
        for (size_t i = 0; i < s.tiles.size(); ++i) {
            auto* tile = new AgentTile({}, [this](ludrel::AgentID agent) { model_.openAgent(agent); });
            tilesGrid_->addWidget(tile);
            tiles_.push_back(tile);
        }
    }
    for (size_t i = 0; i < s.tiles.size(); ++i) {
        AgentTile::Info info = AgentTile::info(s.tiles[i], s.showCost, s.now);
        // An empty name marks a tile that has not been filled yet, which needs its theme whatever
        // agent its empty Info holds. As with the rows, the check comes before setInfo().
        if (tiles_[i]->shown().agent != info.agent || tiles_[i]->shown().name.isEmpty())
            setThemeOverride(tiles_[i], &Themes::of(info.agent));
        tiles_[i]->setInfo(std::move(info));
    }
}

// Stricter than the rows and tiles: a card is kept only while the targets are the same and in the
// same order. Going from A, B to B, A rebuilds both cards although the number is equal.
void OverviewView::setLimits() {
    const OverviewModel::Snapshot& s = model_.snapshot();
    limitsBox_->setVisible(!s.limits.empty());
    limitsHeader_->setTrailing(QStringLiteral("live from each vendor · refreshed ") + Fmt::relative(s.limitsReadAt, s.now));
    // The size is compared first, and the loop runs only if it matched, so `limitCards_[i]` is
    // never read past its end.
    bool same = limitCards_.size() == s.limits.size();
    for (size_t i = 0; same && i < s.limits.size(); ++i) same = limitCards_[i]->shown().targetID == s.limits[i].targetID;
    if (!same) {
        for (LimitCard* card : limitCards_) delete card;
        limitCards_.clear();
        // One set of actions is shared by all cards; the id passed to the first tells the model
        // which target to retry.
        LimitCard::Actions actions{[this](const std::string& id) { model_.retryLimits(id); },
                                   [this] { model_.allowClaudeLogin(); }};
        for (const LimitCardInfo& info : s.limits) {
            auto* card = new LimitCard(info, false, actions);
            limitsGrid_->addWidget(card);
            limitCards_.push_back(card);
        }
        // New cards received their values in the constructor, so the update below is for kept
        // cards alone.
        return;
    }
    for (size_t i = 0; i < s.limits.size(); ++i) limitCards_[i]->setInfo(s.limits[i]);
}

}  // namespace corvane
