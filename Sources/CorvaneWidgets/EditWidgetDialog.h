#pragma once
// Edit Widget…: which agents or accounts a widget shows, in which order (check boxes, Move Up and
// Move Down), and for the sessions kind whether it shows the newest or the favourite sessions.
// Nothing chosen means every agent.

#include "CorvaneWidgets/AgentChoices.h"
#include "CorvaneWidgets/WidgetKinds.h"

#include <QDialog>

class QComboBox;
class QListWidget;

namespace corvwidgets::host {

class EditWidgetDialog final : public QDialog {
    Q_OBJECT
public:
    EditWidgetDialog(const WidgetKind& kind, const std::vector<AgentEntity>& offered,
                     const std::vector<std::string>& selection, WidgetSnapshot::CardsShown shown, QWidget* parent = nullptr);

    // The checked ids in the list's order.
    std::vector<std::string> selection() const;
    WidgetSnapshot::CardsShown shown() const;
    QListWidget* list() const { return list_; }

private:
    void move(int by);

    QListWidget* list_ = nullptr;
    QComboBox* show_ = nullptr;
};

}  // namespace corvwidgets::host
