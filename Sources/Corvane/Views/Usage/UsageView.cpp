/*
 * Builds the whole screen once and afterwards only pushes new values into it. Control runs in a
 * loop through the model: a switch reports a choice, its handler passes that to the model, and
 * refresh later reads the model's snapshot and hands each card its part. The handlers never touch
 * the cards themselves, and within this class only the constructor calls refresh, so the owner has
 * to call it when the model changes. The model is held by reference and must outlive the view.
 */
#include "Corvane/Views/Usage/UsageView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/BigStat.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/RoleLabel.h"
#include "Corvane/Views/Components/ScreenColumn.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/Surface.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Usage/HeatmapView.h"
#include "Corvane/Views/Usage/PunchcardView.h"
#include "Corvane/Views/Usage/SplitRow.h"
#include "Corvane/Views/Usage/UsageDailyChart.h"
#include "Corvane/Views/Usage/UsageModelsCard.h"
#include "Corvane/Views/Usage/UsageProjectsCard.h"

namespace corvane {

namespace {

// The chart, models, projects, heat map and punch card boxes all go through here, so they share
// the same two Surface arguments; the stat tiles do not.
QWidget* surface(QWidget* content) { return new Surface(content, 16, 16); }

}  // namespace

// The child widgets are made without a parent and get one as they are placed in a layout or
// wrapped. The member pointers do not own them; the widget tree does.
UsageView::UsageView(UsageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    const auto page = ScreenColumn::install(this, maxWidth, 20);
    scroll_ = page.scroll;
    auto* rows = page.rows;

    // Header: title and line, the spinner while loading, the period switch.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new RoleLabel(QStringLiteral("Usage"), Fonts::font(26, Weight::bold, FontDesign::rounded)));
    titles->addWidget(new RoleLabel(QStringLiteral("Every token across every agent — computed locally from session history. "
                                                   "Costs are API-list-price equivalents."),
                                    Fonts::font(12), RoleLabel::Role::muted));
    header->addLayout(titles, 1);
    spinner_ = new Spinner(Spinner::Size::small);
    header->addWidget(spinner_);
    header->addSpacing(6);
    std::vector<TextSegments::Option> ranges;
    // An option's id is the enum value as an int. The handler below casts it back and refresh
    // selects by the same int, so all three have to agree on the enum.
    for (auto r : UsageModel::ranges) ranges.push_back({int(r), UsageModel::title(r), std::nullopt});
    range_ = new TextSegments(ranges, int(model_.snapshot().range));
    connect(range_, &TextSegments::selected, this,
            [this](const QVariant& v) { model_.setRange(UsageModel::RangeOption(v.toInt())); });
    header->addWidget(range_);
    rows->addLayout(header);

    // The cards, dimmed together while the chosen period is being computed.
    cards_ = new QWidget;
    // One effect on the common container fades everything inside it at once, with no opacity to
    // keep per card. The container owns the effect once it is set, so dim_ is valid only as long
    // as cards_ is, and giving cards_ another effect would delete this one.
    dim_ = new QGraphicsOpacityEffect(cards_);
    dim_->setOpacity(1);
    cards_->setGraphicsEffect(dim_);
    auto* cardRows = new QVBoxLayout(cards_);
    cardRows->setContentsMargins(0, 0, 0, 0);
    cardRows->setSpacing(20);

    auto* statsRow = new QHBoxLayout;
    statsRow->setSpacing(14);
    // The order is fixed by refresh, which writes to stats_ by index: 0 tokens, 1 cost, 2 active
    // time, 3 month. A new tile needs an entry here, the loop bound, the size of stats_ and a line
    // in refresh to change together.
    const std::pair<const char*, const char*> statSpecs[] = {
        {"Tokens", "number"}, {"API-equivalent", "dollarsign.circle"}, {"Active time", "waveform.path.ecg"}, {"This month", "calendar"}};
    for (int i = 0; i < 4; ++i) {
        stats_[i] = new BigStat(QString::fromUtf8(statSpecs[i].first), statSpecs[i].second);
        statsRow->addWidget(stats_[i]);
    }
    cardRows->addLayout(statsRow);

    // The chart card: its title row with the two switches, then the bars.
    auto* chartBox = new QWidget;
    auto* chartColumn = new QVBoxLayout(chartBox);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(12);
    auto* chartHeader = new QHBoxLayout;
    chartTitle_ = new SectionHeader(QStringLiteral("Daily tokens"), "chart.bar.fill");
    chartHeader->addWidget(chartTitle_, 1);
    // Built like the period switch: enum values as ids, with the current choice taken from the
    // snapshot.
    group_ = new TextSegments({{int(UsageModel::GroupBy::agent), QStringLiteral("By agent"), std::nullopt},
                               {int(UsageModel::GroupBy::model), QStringLiteral("By model"), std::nullopt}},
                              int(model_.snapshot().group));
    connect(group_, &TextSegments::selected, this, [this](const QVariant& v) { model_.setGroupBy(UsageModel::GroupBy(v.toInt())); });
    metric_ = new TextSegments({{int(UsageModel::Metric::tokens), QStringLiteral("Tokens"), std::nullopt},
                                {int(UsageModel::Metric::cost), QStringLiteral("Cost"), std::nullopt}},
                               int(model_.snapshot().metric));
    connect(metric_, &TextSegments::selected, this, [this](const QVariant& v) { model_.setMetric(UsageModel::Metric(v.toInt())); });
    chartHeader->addWidget(group_);
    chartHeader->addWidget(metric_);
    chartColumn->addLayout(chartHeader);
    // The chart gets the model itself, unlike the cards below, which are handed their data in
    // refresh.
    chart_ = new UsageDailyChart(model_);
    chartColumn->addWidget(chart_);
    cardRows->addWidget(surface(chartBox));

    models_ = new UsageModelsCard;
    projects_ = new UsageProjectsCard;
    cardRows->addWidget(new SplitRow(surface(models_), surface(projects_), 0.5));
    heat_ = new HeatmapView;
    punch_ = new PunchcardView;
    cardRows->addWidget(new SplitRow(surface(heat_), surface(punch_), 0.6));
    cardRows->addStretch(1);

    rows->addWidget(cards_);
    rows->addStretch(1);
    // The model is told whether this screen is active through the callback, so it depends on the
    // view for that state.
    onScreenActivityChange(this, [this](bool active) { model_.setActive(active); });
    // Has to come last: refresh dereferences the chart, the stats, the switches, the cards, the
    // spinner and the effect, all of which must exist by now.
    refresh();
}

double UsageView::cardsOpacity() const { return dim_->opacity(); }

// Can be called at any time after construction and as often as needed, since it sets every value
// anew from the snapshot and keeps nothing between calls.
void UsageView::refresh() {
    // Tested before anything else, so a moving pointer does not copy lists and repaint every card;
    // a hover report leaves the other values as they were.
    if (chart_->reportingHover()) {  // only the hovered bar moved: the chart's columns and its card
        chart_->hoverMoved();
        return;
    }
    const UsageModel::Snapshot& s = model_.snapshot();
    // The snapshot must already point at data here, including for the call from the constructor;
    // there is no check for null.
    const auto& d = *s.shown;
    const auto& t = d.totals;
    const QLocale locale;
    // The sign marks the amount as a lower bound when the unpriced flag is set. The monthly pace
    // below is written without it.
    const auto costText = [](double usd, bool unpriced) { return (unpriced ? QStringLiteral("≥ ") : QString()) + Fmt::money(usd); };
    stats_[0]->setValue(Fmt::tokens(t.tokens.total()), Fmt::tokens(t.tokens.output) + QStringLiteral(" generated"));
    stats_[1]->setValue(costText(t.cost, t.unpriced), Fmt::count(t.requests, locale) + QStringLiteral(" model calls"));
    // Counts grouped as the model calls beside them are, so that one card never reads "24764" by "42,260".
    const auto counted = [&](int64_t n, const char* noun) {
        // Only exactly 1 is singular, so zero reads "0 prompts". The plural is a bare "s", which
        // limits the nouns that can be passed.
        return Fmt::count(n, locale) + QLatin1Char(' ') + QLatin1String(noun) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    stats_[2]->setValue(Fmt::duration(double(t.activeSeconds)), counted(t.prompts, "prompt") + QStringLiteral(" · ") + counted(t.sessions, "session"));
    stats_[3]->setValue(costText(d.month.cost, d.month.unpriced), QStringLiteral("on pace for ") + Fmt::money(s.monthPace));
    // The switches are set from the snapshot, so they show what the model holds and not merely
    // what was last clicked.
    range_->setSelection(int(s.range));
    group_->setSelection(int(s.group));
    metric_->setSelection(int(s.metric));
    // Only the 24 hour range is called hourly: h24 with the cost metric gives "Hourly cost", any
    // other range "Daily cost".
    chartTitle_->setTitle(QString(s.range == UsageModel::RangeOption::h24 ? "Hourly " : "Daily ") +
                          (s.metric == UsageModel::Metric::tokens ? QStringLiteral("tokens") : QStringLiteral("cost")));
    chart_->refresh();
    // The snapshot is const and the setters take their lists by value, so these two cards paint
    // from copies of their own between refreshes.
    models_->setModels(d.models);
    projects_->setProjects(d.projects);
    heat_->setGrid(d.heat);
    punch_->setGrid(d.punch);
    spinner_->setVisible(s.loading);
    // Follows the same flag as the spinner: 0.55 while loading, then back to full.
    dim_->setOpacity(s.loading ? loadingOpacity : 1.0);
}

}  // namespace corvane
