#pragma once
// The tray panel's content, 380 px wide: a header (the application's icon and name, the number of
// sessions working, the theme switch and the refresh button), the agent chips when there are two or
// more agents, a scrolling body with the followed agent's card and up to four running sessions, and a
// footer with Open Tovarin, Settings and Quit. Drawn in the followed agent's theme.
//
// It reads the model's snapshot in `refresh` and calls the model for what the user does.

#include <QWidget>
#include <functional>
#include <vector>

#include "Corvane/Store/MenuBarPanelModel.h"

class QScrollArea;
class QVBoxLayout;
class QAbstractButton;

namespace corvane {

class AgentPanel;
class AgentChip;

class MenuBarPanelView final : public QWidget {
public:
    // `limitCard` makes the card of the agent's limits (see AgentPanel::Actions).
    MenuBarPanelView(MenuBarPanelModel& model, std::function<QWidget*(const AccountsLimitCardInfo&, QWidget*)> limitCard,
                     QWidget* parent = nullptr);
    void refresh();
    // The most the whole panel may take (the placement's card height); none: no limit.
    void setMaxHeight(std::optional<int> height);
    QSize sizeHint() const override;

    // Parts, for tests.
    QAbstractButton* themeButton() const { return themeButton_; }
    QAbstractButton* refreshButton() const { return refreshButton_; }
    const std::vector<AgentChip*>& chips() const { return chips_; }
    const std::vector<QAbstractButton*>& rows() const { return rows_; }
    QAbstractButton* overflowButton() const { return overflow_; }
    QAbstractButton* footerButton(int index) const { return footer_[index]; }
    AgentPanel* agentPanel() const { return agentPanel_; }
    QScrollArea* body() const { return scroll_; }
    QString workingText() const;
    QString runningCaption() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildChips();
    void rebuildRunning();
    void fitBody();

    MenuBarPanelModel& model_;
    std::optional<MenuBarPanelModel::Snapshot> shown_;
    std::optional<int> maxHeight_;
    QWidget* header_;
    QWidget* workingBadge_;
    QAbstractButton* themeButton_;
    QAbstractButton* refreshButton_;
    QWidget* chipRow_;
    std::vector<AgentChip*> chips_;
    QScrollArea* scroll_;
    QWidget* bodyContent_;
    AgentPanel* agentPanel_;
    QWidget* running_;
    std::vector<QAbstractButton*> rows_;
    QAbstractButton* overflow_ = nullptr;
    QWidget* footerBox_;
    QAbstractButton* footer_[3];
};

}  // namespace corvane
