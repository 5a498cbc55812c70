#pragma once
// Edit Widget…: which agents or accounts a widget shows, in which order (check boxes, Move Up and
// Move Down), and for the sessions kind whether it shows the newest or the favourite sessions.
// Nothing chosen means every agent. Drawn in the app's palette, type, buttons and menus, in the
// appearance of the placed widgets (`dark`).

#include "CorvaneWidgets/AgentChoices.h"
#include "CorvaneWidgets/WidgetKinds.h"

#include <QDialog>

class QListWidget;

namespace corvane {
class DropdownPickerBase;
}

namespace corvwidgets::host {

class EditWidgetDialog final : public QDialog {
    Q_OBJECT
public:
    EditWidgetDialog(const WidgetKind& kind, const std::vector<AgentEntity>& offered,
                     const std::vector<std::string>& selection, WidgetSnapshot::CardsShown shown, bool dark = false,
                     QWidget* parent = nullptr);

    // The checked ids in the list's order.
    std::vector<std::string> selection() const;
    WidgetSnapshot::CardsShown shown() const;
    QListWidget* list() const { return list_; }
    // The newest-or-favourites picker; none for the other kinds.
    corvane::DropdownPickerBase* showPicker() const { return showPicker_; }

private:
    void move(int by);

    QListWidget* list_ = nullptr;
    corvane::DropdownPickerBase* showPicker_ = nullptr;
    WidgetSnapshot::CardsShown shown_;
};

}  // namespace corvwidgets::host
