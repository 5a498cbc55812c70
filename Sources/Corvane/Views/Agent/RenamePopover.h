#pragma once
// The form that gives one session a new name, shown in the overlay layer's popover: the name field
// (starting with the session's own name), a line for the reader's refusal, and Cancel and Rename. The
// name is trimmed once, and that name is both written and offered as Claude Code's "/rename" command.

#include <QWidget>
#include <functional>

#include "Corvane/Store/DashboardModel.h"

class QLabel;

namespace corvane {

class GlassField;
class OverlayButton;

class RenamePopover final : public QWidget {
    Q_OBJECT
public:
    RenamePopover(DashboardModel& model, ludrel::SessionRef session, std::function<void()> close,
                  QWidget* parent = nullptr);

    // Renames with the field's text; on failure the reason stays in the form.
    void save();
    GlassField* field() const { return field_; }
    OverlayButton* renameButton() const { return rename_; }
    // The failure shown, empty when none.
    QString error() const;

private:
    void refreshButton();
    DashboardModel& model_;
    ludrel::SessionRef session_;
    std::function<void()> close_;
    GlassField* field_;
    QLabel* error_;
    OverlayButton* rename_;
};

}  // namespace corvane
