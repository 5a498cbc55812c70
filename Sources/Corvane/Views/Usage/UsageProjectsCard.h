#pragma once
// "Top projects": the period's projects with their sessions, tokens and cost, each with a bar
// against the busiest one.

#include <QWidget>
#include <vector>

#include "Ludrel/Usage/UsageEngine.h"

namespace corvane {

class SectionHeader;

class UsageProjectsCard final : public QWidget {
public:
    explicit UsageProjectsCard(QWidget* parent = nullptr);
    void setProjects(std::vector<ludrel::UsageEngine::Ranked> projects);
    // "1 session", "2 sessions".
    static QString sessions(int64_t count);
    // What a project row says it counts: "3 sessions", or "2 scripted sessions" for a project only
    // programs worked in.
    static QString countText(const ludrel::UsageEngine::Ranked& project);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SectionHeader* header_;
    std::vector<ludrel::UsageEngine::Ranked> projects_;
};

}  // namespace corvane
