#pragma once
// The Overview screen: a greeting and today's figures, every account's live limits, the sessions
// working now and waiting, the last 30 days' activity, one tile per installed agent, the favourites
// and the recent sessions, in one scrolling column painted from the model's snapshot.

#include <QWidget>
#include <map>
#include <vector>

#include "Corvane/Store/OverviewModel.h"

class QScrollArea;
class QVBoxLayout;

namespace corvane {

class AdaptiveGrid;
class AgentTile;
class BigStat;
class LimitCard;
class LiveSessionRow;
class OverviewActivityChart;
class RoleLabel;
class SectionHeader;
class TextSegments;

class OverviewView final : public QWidget {
public:
    static constexpr int maxWidth = 1400;

    explicit OverviewView(OverviewModel& model, QWidget* parent = nullptr);
    void refresh();

    // Parts, for tests.
    const RoleLabel& greeting() const { return *greeting_; }
    const RoleLabel& status() const { return *status_; }
    int statCount() const;
    const BigStat& stat(int index) const { return *stats_[index]; }
    OverviewActivityChart& chart() const { return *chart_; }
    QWidget* limitsSection() const { return limitsBox_; }
    QWidget* workingSection() const { return workingBox_; }
    QWidget* favoritesSection() const { return favoritesBox_; }
    const SectionHeader& workingHeader() const { return *workingHeader_; }
    const SectionHeader& favoritesHeader() const { return *favoritesHeader_; }
    const SectionHeader& limitsHeader() const { return *limitsHeader_; }
    const std::vector<LiveSessionRow*>& rows(int section) const { return rows_[section]; }  // 0 working, 1 favourites, 2 recent
    const std::vector<AgentTile*>& tiles() const { return tiles_; }
    const std::vector<LimitCard*>& limitCards() const { return limitCards_; }

private:
    void setRows(int section, QVBoxLayout* list, const std::vector<const ludrel::SessionSummary*>& sessions);
    void setTiles();
    void setLimits();

    OverviewModel& model_;
    QScrollArea* scroll_;
    RoleLabel* greeting_;
    RoleLabel* status_;
    RoleLabel* date_;
    BigStat* stats_[4];
    QWidget* limitsBox_;
    SectionHeader* limitsHeader_;
    AdaptiveGrid* limitsGrid_;
    std::vector<LimitCard*> limitCards_;
    QWidget* workingBox_;
    SectionHeader* workingHeader_;
    QVBoxLayout* workingList_;
    TextSegments* metric_;
    OverviewActivityChart* chart_;
    AdaptiveGrid* tilesGrid_;
    QWidget* tilesBox_;
    std::vector<AgentTile*> tiles_;
    QWidget* favoritesBox_;
    SectionHeader* favoritesHeader_;
    QVBoxLayout* favoritesList_;
    QVBoxLayout* recentList_;
    std::vector<LiveSessionRow*> rows_[3];
};

}  // namespace corvane
