#pragma once
// The Usage screen: every token every installed agent used over a chosen period. A header with the
// period switch, four figure cards, the bar chart, the models and projects cards and the year heat
// map beside the weekday punch card, all painted from the model's snapshot.

#include <QWidget>

#include "Corvane/Store/UsageModel.h"

class QScrollArea;
class QGraphicsOpacityEffect;

namespace corvane {

class BigStat;
class HeatmapView;
class PunchcardView;
class SectionHeader;
class Spinner;
class TextSegments;
class UsageDailyChart;
class UsageModelsCard;
class UsageProjectsCard;

class UsageView final : public QWidget {
public:
    static constexpr int maxWidth = 1400;
    static constexpr double loadingOpacity = 0.55;

    explicit UsageView(UsageModel& model, QWidget* parent = nullptr);
    void refresh();

    // Parts, for tests.
    const BigStat& stat(int index) const { return *stats_[index]; }
    UsageDailyChart& chart() const { return *chart_; }
    HeatmapView& heatmap() const { return *heat_; }
    PunchcardView& punchcard() const { return *punch_; }
    UsageModelsCard& models() const { return *models_; }
    UsageProjectsCard& projects() const { return *projects_; }
    Spinner& spinner() const { return *spinner_; }
    double cardsOpacity() const;

private:
    UsageModel& model_;
    QScrollArea* scroll_;
    QWidget* cards_;
    QGraphicsOpacityEffect* dim_;
    Spinner* spinner_;
    TextSegments* range_;
    SectionHeader* chartTitle_;
    TextSegments* group_;
    TextSegments* metric_;
    BigStat* stats_[4];
    UsageDailyChart* chart_;
    UsageModelsCard* models_;
    UsageProjectsCard* projects_;
    HeatmapView* heat_;
    PunchcardView* punch_;
};

}  // namespace corvane
