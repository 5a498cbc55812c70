#pragma once
// "Models": a ring of the leading models' token shares with a legend of share and cost.

#include <QWidget>
#include <vector>

#include "Ludrel/Usage/UsageEngine.h"

namespace corvane {

class SectionHeader;

class UsageModelsCard final : public QWidget {
public:
    static constexpr size_t shownModels = 7;
    static constexpr double donut = 150, holeRatio = 0.62;

    explicit UsageModelsCard(QWidget* parent = nullptr);
    void setModels(std::vector<ludrel::UsageEngine::Ranked> models);
    // A model's share of all the list's tokens, in percent (the total counts as at least 1).
    static double share(const std::vector<ludrel::UsageEngine::Ranked>& models, size_t index);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SectionHeader* header_;
    std::vector<ludrel::UsageEngine::Ranked> models_;
};

}  // namespace corvane
