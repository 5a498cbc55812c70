#pragma once
// An agent's screen: its mark, name and session count over its sessions as cards in the lazy grid.
// It paints from its model's snapshot and calls the model for what the user does; whoever builds it
// calls `refresh` when the model reports a change.

#include <QWidget>
#include <memory>

namespace corvane {

class AgentScreenModel;
class LazyList;

class AgentScreenView final : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the view.
    explicit AgentScreenView(AgentScreenModel& model, QWidget* parent = nullptr);
    ~AgentScreenView() override;

    // Reads the model again: the header repaints and the list takes the current sessions.
    void refresh();
    LazyList* list() const { return list_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Cards;
    AgentScreenModel& model_;
    std::unique_ptr<Cards> cards_;
    LazyList* list_;
};

}  // namespace corvane
