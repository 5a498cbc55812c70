#pragma once
// The head of an agent's dashboard: the agent's mark, name and maker, its figures as pills that wrap,
// the Published button of an agent that publishes pages, the detection note, and up to two limit bars
// of the account the dashboard follows (or, for Claude Code before the user allowed it, the call-out
// that asks to read its login).

#include <QWidget>
#include <vector>

#include "Corvane/Store/DashboardModel.h"
#include "Corvane/Views/Components/StatPill.h"

namespace corvane {

class DashboardHero final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHero(DashboardModel& model, QWidget* parent = nullptr);
    void refresh();

    // The figures shown, for tests: value and caption of each pill in order.
    static std::vector<StatPillSpec> pills(const DashboardModel::Snapshot& snap, int64_t shown, bool includesProgrammatic);
    // "resets in 2h 15m", or empty without a reset time.
    static QString resetText(const DashboardModel::LimitBar& bar, double now);
    const std::vector<StatPillSpec>& shownPills() const { return pillLooks_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double place(double width, bool apply) const;
    QRectF limitsRect(double top, double width) const;
    QRectF publishedRect() const;
    DashboardModel& model_;
    std::vector<StatPillSpec> pillLooks_;
    std::vector<StatPill*> pills_;
    mutable double pillsBottom_ = 0;
};

}  // namespace corvane
