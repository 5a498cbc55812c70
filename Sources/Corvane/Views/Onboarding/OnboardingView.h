#pragma once
// The first-run onboarding, shown as the main window's sheet: the step marks, the current step
// (welcome: the mark, the name, what Tovarin does and the agents it found, revealed one by one; setup:
// the live-limits consent, the login item, notifications and Claude Code's history) and the footer
// (Back on the setup step, Continue). Escape goes back, Return goes on; Continue on the setup step
// finishes. Choices go to the flow only; nothing takes effect before the finish.

#include <QWidget>

#include "Corvane/Store/OnboardingModel.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;

namespace corvane {

class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    // `animate`: the agents appear one after another (a scripted run shows them at once).
    OnboardingView(OnboardingModel& model, bool animate, QWidget* parent = nullptr);

    void refresh();
    // Shows the flow's step.
    void showStep();

    // What tests read and press.
    QString stepTitle() const;  // the current step's heading
    int revealed() const { return revealed_; }
    QStringList foundNames() const;  // the found agents shown so far
    QStringList setupRows() const;   // the setup rows' titles
    QString retentionText() const;   // the retention card's texts, joined by "\n"
    void pressContinue();
    void pressBack();
    QWidget* stepMarks() const { return marks_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The appearance changed: the labels take its colours.
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildWelcome();
    QWidget* buildSetup();
    // The setup step's cards: the switches (live limits when an agent's need the user's leave, login,
    // notifications) and how long the agent with the retention setting keeps its sessions.
    QWidget* buildChoices(QWidget* page);
    QWidget* buildRetention(QWidget* page, ludrel::AgentID agent);
    void reveal();

    OnboardingModel& model_;
    bool animate_;
    QWidget* marks_;
    QScrollArea* body_;  // the current step, scrolling in a short window
    QWidget* page_ = nullptr;
    QWidget* back_;
    QWidget* continue_;
    QTimer* revealTimer_;
    int revealed_ = 0;
    OnboardingModel::Snapshot shown_;
};

}  // namespace corvane
